/*
 * Answers each reported pop with a coin on the screen that flies to the coin counter. The world
 * position is projected through the main camera, the coin is created under this object, and
 * Bubble2DCoinController does the flying and the paying. On arrival its callback returns here to
 * wiggle the counter's icon and text.
 */
#include "game_features/bubbles/Coin2DSpawner.h"

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/render/camera.h"
#include "game_features/bubbles/Bubble2DCoinController.h"
#include "game_features/bubbles/BubbleController.h"

void Coin2DSpawner::awake() {
  if (!bubblesData) bubblesData = engine::Resources::load<BubblesData>(BubblesData::kAssetName);
  if (!bubblesData || !bubblesData->IsActive()) {
    engine::destroy(&object());
    return;
  }
  if (engine::Object* icon = targetIcon.get()) {
    targetIconAnimator = icon->get_component<engine::Animator>();
    // Read once, so coins fly to where the icon stood when this component awoke.
    const glm::vec3 p = icon->transform().position();
    targetIconPosition = {p.x, p.y, 0.0f};
  }
  if (engine::Object* text = targetText.get()) targetTextAnimator = text->get_component<engine::Animator>();
  popped_ = BubbleController::OnBubblePopped.subscribe([this](glm::vec3 at) { Spawn2DCoin(at); });
}

void Coin2DSpawner::on_destroy() { popped_.reset(); }

engine::Object* Coin2DSpawner::Spawn2DCoin(glm::vec3 worldPosition) {
  engine::Camera* cam = engine::Camera::main();
  // Without a camera the coin starts on its target, so it arrives at its first update and still
  // pays.
  const glm::vec3 screen = cam ? cam->world_to_screen_point(worldPosition) : targetIconPosition;
  engine::Object* coin = engine::Resources::instantiate(coinTemplate, &object());
  if (!coin) return nullptr;
  coin->transform().set_position({screen.x, screen.y, 0.0f});
  auto* flight = coin->get_component<Bubble2DCoinController>();
  // A template without the controller gets one here, since nothing else would move, pay or remove
  // the coin.
  if (!flight) flight = coin->add_component<Bubble2DCoinController>();
  // The callback runs later, so it holds a handle and checks it instead of keeping a bare this.
  engine::Ref<Coin2DSpawner> self = this;
  flight->Animate(glm::vec2(targetIconPosition), [self] {
    if (Coin2DSpawner* s = self.get()) s->AnimateTargets();
  });
  return coin;
}

void Coin2DSpawner::AnimateTargets() {
  // Icon and text are independent: either may be unset or lack an animator, and the other still
  // wiggles.
  if (engine::Animator* a = targetIconAnimator.get()) a->set_trigger(kWiggle);
  if (engine::Animator* a = targetTextAnimator.get()) a->set_trigger(kWiggle);
}
