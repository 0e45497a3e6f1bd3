/*
 * Turns progress on the bar into bubbles along two paths. A cut arrives with its piece, and OnCut
 * works out the progress itself; peeling arrives in two events, where OnPeel remembers the segment
 * and OnPeeled brings the fraction. Both paths ask IsReadyToShowBubble and then call SpawnBubble.
 * OnLayersSet has to come first for a bar: until then the checkpoint step is 0, and any progress
 * would count as passing one.
 */
#include "game_features/bubbles/BubblesSpawner.h"

#include <limits>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/physics/physics.h"
#include "engine/support/random.h"
#include "game/GameEvents.h"
#include "game/SingletonClass.h"
#include "game_features/bubbles/BubblePopper.h"

void BubblesSpawner::awake() {
  if (!bubblesData) bubblesData = engine::Resources::load<BubblesData>(BubblesData::kAssetName);
  const bool active = bubblesData && bubblesData->IsActive();
  if (!active) engine::destroy(&object());
  // The flag is static and outlives the scene, so it is written in both cases; otherwise an
  // earlier value could remain.
  SingletonClass::isBubblesFeatureActive = active;
  // Returning before the subscriptions matters: the handlers use bubblesData without a null check
  // and rely on being connected only when it is set.
  if (!active) return;
  if (!bubblePopper) bubblePopper = object().get_component<BubblePopper>();
  if (BubblePopper* popper = bubblePopper.get()) popper->Initialize(bubblesData);
  layersSet_ = game_events::cutted_soap::OnLayersSet.subscribe([this](engine::Object* p) { OnLayersSet(p); });
  layerChange_ = game_events::cutted_soap::OnLayerChange.subscribe([this](engine::Object* p) { OnLayerChange(p); });
  cut_ = game_events::slicing::OnCut.subscribe([this](engine::Object* p) { OnCut(p); });
  peel_ = game_events::slicing::OnPeel.subscribe([this](engine::Object* p) { OnPeel(p); });
  peeled_ = game_events::peeling::OnPeeled.subscribe([this](float f) { OnPeeled(f); });
}

void BubblesSpawner::on_destroy() {
  layersSet_.reset();
  layerChange_.reset();
  cut_.reset();
  peel_.reset();
  peeled_.reset();
}

void BubblesSpawner::OnLayersSet(engine::Object* plane) {
  activePlane = plane;
  currentLayer = 1;
  const SingletonClass* s = SingletonClass::instance.get();
  const int n = s && s->isSoapEditMode ? bubblesData->maxBubblesPerLayerCustom : bubblesData->maxBubblesPerLayerRegular;
  // No checkpoints at all for N of 0 or less: the next one is out of reach.
  spawnBubbleThreshold = n > 0 ? 100.0f / static_cast<float>(n) / 100.0f : std::numeric_limits<float>::infinity();
  currentTreshold = spawnBubbleThreshold;
}

void BubblesSpawner::OnLayerChange(engine::Object* plane) {
  // Progress starts again from zero on the new layer, so the next checkpoint goes back to the
  // first one.
  currentTreshold = spawnBubbleThreshold;
  activePlane = plane;
  currentLayer += 1;
}

void BubblesSpawner::OnCut(engine::Object* piece) {
  const SingletonClass* s = SingletonClass::instance.get();
  if (!s || !piece) return;
  const float progress =
      s->curr_childCount > 0 ? static_cast<float>(s->layer_cut_count) / static_cast<float>(s->curr_childCount) : 0.0f;
  // The order of the operands matters: the readiness test uses up a checkpoint, and SpawnBubble
  // runs only when that test succeeds. For example, 12 cuts of 40 give 0.3, which passes a
  // checkpoint at 0.2.
  const bool spawned = IsReadyToShowBubble(progress) && SpawnBubble(piece) != nullptr;
  // On a bonus level only coins are reported here, and the blade has left their payment to the
  // bubble: a coin that gives none is paid now.
  if (!spawned && s->isBonusLevel)
    if (SingletonClass* shared = SingletonClass::instance.get()) shared->UpdateCurrency(1);
}

void BubblesSpawner::OnPeel(engine::Object* segment) { peeledObject = segment; }

void BubblesSpawner::OnPeeled(float fraction) {
  engine::Object* segment = peeledObject.get();
  if (!segment) return;  // nothing peeled yet on this bar
  if (IsReadyToShowBubble(fraction)) SpawnBubble(segment);
}

bool BubblesSpawner::IsReadyToShowBubble(float progress) {
  // Tested before the bonus rule, so hidden layers give no bubbles on bonus levels either, and no
  // checkpoint is used up on them.
  if (currentLayer < static_cast<float>(bubblesData->showBubblesFromLayer)) return false;
  const SingletonClass* s = SingletonClass::instance.get();
  if (s && s->isBonusLevel) return true;
  if (progress >= currentTreshold) {
    // Advanced before the draw, so a lost draw is not repeated for the same checkpoint. One call
    // moves a single step: at progress 0.5 with a step of 0.2, the first call moves the mark from
    // 0.2 to 0.4, the next to 0.6, and further calls then wait.
    currentTreshold += spawnBubbleThreshold;
    return engine::Random::range_int(0, 2) == 1;
  }
  return false;
}

// Takes x and z from the piece but measures height from the active plane, so bubbles on one layer
// share a base: a plane at y = 2 and a height of 1.1 give y = 3.1. Without a plane, the piece's
// own y is the base.
glm::vec3 BubblesSpawner::GetPosition(const engine::Object& piece, glm::vec3 colliderCenter, float height) const {
  const glm::vec3 p = piece.transform().position();
  const engine::Object* plane = activePlane.get();
  const float base = plane ? plane->transform().position().y : p.y;
  return {p.x + colliderCenter.x, base + height, p.z + colliderCenter.z};
}

engine::Object* BubblesSpawner::SpawnBubble(engine::Object* piece) {
  // The centre of the piece's box collider; the bonus bars' coins carry a sphere instead.
  const engine::Collider* box = piece ? piece->get_component<engine::BoxCollider>() : nullptr;
  if (!box && piece) box = piece->get_component<engine::Collider>();
  // The null result is what tells OnCut to pay a bonus coin itself.
  if (!box) return nullptr;
  const float h = engine::Random::range_float(bubblesData->bubblesMinHeight, bubblesData->bubblesMaxHeight);
  const glm::vec3 at = GetPosition(*piece, box->center(), h);
  const float size = engine::Random::range_float(bubblesData->bubblesMinSize, bubblesData->bubblesMaxSize);
  engine::Object* bubble = engine::Resources::instantiate(bubbleTemplate, at, glm::quat(1, 0, 0, 0));
  if (!bubble) return nullptr;
  bubble->transform().set_local_scale(glm::vec3(size));
  // The true argument keeps the world placement, so the position and size chosen above do not
  // depend on the spawner's own transform.
  bubble->set_parent(&object(), true);
  return bubble;
}
