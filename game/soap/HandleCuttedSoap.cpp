/*
 * Drives one soap bar from its preparation through its layers to the level end. MyStart resets the
 * shared state in SingletonClass, counts the pieces and closes the knife off from the deeper
 * layers. ChangeLayer then reads layer_count and opens the next layer, or starts the level end
 * after the sixth; ChangeLevels is a second way to that end. Both go through the routine
 * ChangeLevel_LevelComplete, which reports the result, waits and hands over to the interstitial,
 * and which levelEndStarted_ limits to one run per prepared bar.
 */
#include "game/soap/HandleCuttedSoap.h"

#include <algorithm>
#include <string>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/render/renderer.h"
#include "engine/support/log.h"
#include "game/SingletonClass.h"
#include "game/knife/Slicing.h"
#include "game/knife/TouchHandler.h"
#include "game/level/GameManager.h"
#include "game/soap/Peeling.h"
#include "game/soap/physics_layers.h"
#include "game/windows/WindowManager.h"
#include "publisher_bridge/QVPManager.h"

using QVPAnalyticsNamespace::QVPAnalyticsCore;

// Static, so it carries over from bar to bar. While true, MyStart outside edit mode reports a
// mission even when the stored id already matches the level.
bool HandleCuttedSoap::_isFirstMissionReportInSession = true;
// While set, this is called in place of ContinueLevelEnd once the interstitial flow is over.
std::function<void(HandleCuttedSoap&)> HandleCuttedSoap::LevelEndContinue;

namespace {

void set_active(const engine::Ref<engine::Object>& o, bool active) {
  if (o) o->set_active(active);
}

// Only box colliders are switched; the pieces themselves stay as they are.
void switch_box_colliders_under(engine::Object* root, bool on) {
  if (!root) return;
  for (engine::BoxCollider* c : root->get_components_in_children<engine::BoxCollider>(true)) c->set_enabled(on);
}

void switch_colliders_of(engine::Object* o, bool on) {
  if (!o) return;
  for (engine::Collider* c : o->get_components<engine::Collider>()) c->set_enabled(on);
}

}  // namespace

// A missing layer counts as 0 pieces, so a bar may have fewer than six layers.
int soap_layer_child_count(const engine::Object* layer) { return layer ? layer->child_count() : 0; }

HandleCuttedSoap::HandleCuttedSoap() {
  register_method("MyStart", &HandleCuttedSoap::MyStart);
  register_method("ChangeLayer", &HandleCuttedSoap::ChangeLayer);
  register_method("ChangeLevels", &HandleCuttedSoap::ChangeLevels);
  register_method("CallChangeLevel", &HandleCuttedSoap::CallChangeLevel);
  // start_routine finds the routine by this string, so it must match the calls in ChangeLayer and
  // CallChangeLevel.
  register_routine("ChangeLevel_LevelComplete", &HandleCuttedSoap::ChangeLevel_LevelComplete);
  register_routine("ChangeLevel", &HandleCuttedSoap::ChangeLevel);
  register_method("SkipLevel", &HandleCuttedSoap::SkipLevel);
  register_method("Delay", &HandleCuttedSoap::Delay);
  register_method("EndSoapEditLevel", &HandleCuttedSoap::EndSoapEditLevel);
  register_method("EndBonusLevel", &HandleCuttedSoap::EndBonusLevel);
  register_method("EndPeelingevel", &HandleCuttedSoap::EndPeelingevel);
  register_method("EndGlitterLevel", &HandleCuttedSoap::EndGlitterLevel);
}

// These statics outlive a single bar, so listeners and the report flag would otherwise leak from
// one test into the next.
void HandleCuttedSoap::ResetForTests() {
  _isFirstMissionReportInSession = true;
  LevelEndContinue = nullptr;
  OnLevelCompleted.clear();
  OnLayersSet.clear();
  OnLayerChange.clear();
  LevelStarted.clear();
}

// k counts from 1; a number outside 1 to 6 gives null, as does a layer that is not set.
engine::Object* HandleCuttedSoap::layer(int k) const {
  switch (k) {
    case 1: return obj_layer1.get();
    case 2: return obj_layer2.get();
    case 3: return obj_layer3.get();
    case 4: return obj_layer4.get();
    case 5: return obj_layer5.get();
    case 6: return obj_layer6.get();
    default: return nullptr;
  }
}

engine::Object* HandleCuttedSoap::plane(int k) const {
  switch (k) {
    case 1: return plane1.get();
    case 2: return plane2.get();
    case 3: return plane3.get();
    case 4: return plane4.get();
    case 5: return plane5.get();
    case 6: return plane6.get();
    default: return nullptr;
  }
}

TouchHandler* HandleCuttedSoap::touch_handler() const { return knife ? knife->get_component<TouchHandler>() : nullptr; }

// The first direct child of the knife with a Slicing is the blade. Null means no knife or no such
// child, so callers test the result.
Slicing* HandleCuttedSoap::blade() const {
  if (!knife) return nullptr;
  for (int i = 0; i < knife->child_count(); ++i)
    if (auto* s = knife->child(i)->get_component<Slicing>()) return s;
  return nullptr;
}

void HandleCuttedSoap::awake() {
  // An animator set directly wins; the one on face_ only fills the gap.
  if (!smiley_anim && face_) smiley_anim = face_->get_component<engine::Animator>();
}

void HandleCuttedSoap::start() {
  SingletonClass* s = SingletonClass::instance.get();
  if (s && s->isSoapEditMode) {
    // The soap editor decorates the layers first and then calls MyStart.
    obj_layers = {obj_layer1, obj_layer2, obj_layer3, obj_layer4, obj_layer5, obj_layer6};
    return;
  }
  // Raised before MyStart, so listeners run before the shared counters are reset for this bar.
  LevelStarted.raise();
  MyStart();
}

void HandleCuttedSoap::find_scene_objects() {
  engine::Engine* e = engine::Engine::instance();
  if (!e) return;
  knife = e->find("KNIFE2");
  // While the first-run tutorial shows, the player's knife is hidden (and not found by name);
  // the tutorial's bars still belong to it.
  if (!knife)
    if (SingletonClass* s = SingletonClass::instance.get()) knife = s->knife_main;
  if (!knife) engine::log::warning("HandleCuttedSoap: the scene has no knife \"KNIFE2\"");
  confetti = e->find("Confetti");
  if (engine::Object* o = e->find("GameManager")) gameManager = o->get_component<GameManager>();
  if (engine::Object* o = e->find("WindowManager")) windowManager = o->get_component<WindowManager>();
  // The shared state fills in only what the search by name did not find.
  if (SingletonClass* s = SingletonClass::instance.get()) {
    if (!gameManager) gameManager = s->gameManager;
    if (!windowManager) windowManager = s->windowManager;
  }
  if (GameManager* gm = gameManager.get()) {
    MiniGameRoot = gm->MiniGame;
    gameOver_panel = gm->gameOver_panel;
    priceMachine = gm->priceMachine;
  }
}

void HandleCuttedSoap::switch_knife_colliders(bool on) {
  if (!knife) return;
  if (auto* c = knife->get_component<engine::BoxCollider>()) c->set_enabled(on);
  // Index 5 is the sixth child, so the knife needs more than five children before it is asked for.
  if (knife->child_count() > 5)
    if (auto* c = knife->child(5)->get_component<engine::BoxCollider>()) c->set_enabled(on);
  if (Slicing* b = blade()) {
    switch_colliders_of(b->sweeper_keeper.get(), on);
    switch_colliders_of(b->sweeper_striker.get(), on);
    if (auto* c = b->object().get_component<engine::BoxCollider>()) c->set_enabled(on);
  }
}

// The knife rides at height y: eased there with the smooth knife, else put there at once.
void HandleCuttedSoap::put_knife_at(float y) {
  if (!knife) return;
  SingletonClass* s = SingletonClass::instance.get();
  const glm::vec3 p = knife->transform().position();
  TouchHandler* th = touch_handler();
  if (s && s->SmoothKnife && th) {
    th->targetpos = glm::vec3(p.x, y, p.z);
  } else {
    knife->transform().set_position(glm::vec3(p.x, y, p.z));
  }
}

void HandleCuttedSoap::show_confetti() {
  if (confetti && confetti->child_count() > 0) confetti->child(0)->set_active(true);
}

// The order of the steps matters: the knife has to be found before its colliders, progress bars
// and height are set, and the layers have to be counted before the target and addValue are worked
// out. A second call prepares the same bar again.
void HandleCuttedSoap::MyStart() {
  SingletonClass* s = SingletonClass::instance.get();
  if (!s) {
    engine::log::error("HandleCuttedSoap: no shared game state; the bar is not prepared");
    return;
  }

  // 1. Mission report.
  if (s->isSoapEditMode) {
    QVPAnalyticsCore::SendCustomEvent("soapMakerStarted", nullptr);
  } else if (_isFirstMissionReportInSession ||
             (SingletonClass::LAST_MISSIONID_LEVEL() != SingletonClass::level_noOverall() && !s->isGlitterLevel)) {
    // Once the id is stored, a replay of the same level no longer meets the condition, so it sends
    // no second start in this session.
    SingletonClass::set_LAST_MISSIONID_LEVEL(SingletonClass::level_noOverall());
    _isFirstMissionReportInSession = false;
    // Started glitter levels are taken out of the number: 12 overall with 2 of them gives mission
    // 10.
    const int id = SingletonClass::level_noOverall() - SingletonClass::level_noGlitterLevelStarted();
    QVPAnalyticsCore::MissionStarted(id, std::to_string(id), std::nullopt, "", nullptr);
  }

  // A new bar starts on its first layer with all its pieces: nothing of the previous bar (a
  // finished peeling bar's mode, a layer step still pending on the blade, a count left by a
  // skipped level) carries over to it.
  if (!is_peeling_bar() && s->peelingMode == 1) s->peelingMode = 0;
  s->layerDone = false;
  s->layer_cut_count = 0;
  s->layer_count = 0;

  // 2. Bonus levels show only the plane of the current layer.
  if (s->isBonusLevel && !s->isSoapEditMode) {
    set_active(plane1, true);
    for (int k = 2; k <= kLayers; ++k)
      if (engine::Object* p = plane(k)) p->set_active(false);
  }

  // 3. Scene objects.
  find_scene_objects();
  if (Slicing* b = blade()) {
    b->cancel_invoke("ChangeLevel");
    b->cancel_invoke("AutoCutKnifeResetPos");
  }

  // 4. The knife cuts again.
  switch_knife_colliders(true);

  // 5. Layer counts: the first layer's extra child is its top gloss.
  s->layer1_childCount = static_cast<float>(std::max(0, soap_layer_child_count(layer(1)) - 1));
  s->layer2_childCount = static_cast<float>(soap_layer_child_count(layer(2)));
  s->layer3_childCount = static_cast<float>(soap_layer_child_count(layer(3)));
  s->layer4_childCount = static_cast<float>(soap_layer_child_count(layer(4)));
  s->layer5_childCount = static_cast<float>(soap_layer_child_count(layer(5)));
  s->layer6_childCount = static_cast<float>(soap_layer_child_count(layer(6)));

  // 6. Only the first two layers can be touched at first.
  for (int k = 3; k <= kLayers; ++k) switch_box_colliders_under(layer(k), false);

  // 7. Progress bars.
  if (Slicing* b = blade()) {
    if (b->img_progressBar_old) b->img_progressBar_old->set_fill_amount(0);
    if (b->img_progressBar_new) b->img_progressBar_new->set_fill_amount(0);
  }

  // 8. The first layer's target is its child count minus 5.
  s->curr_childCount = static_cast<int>(s->layer1_childCount - 1);
  // The sum turns one piece into its share of the whole bar: 100 pieces give an addValue of 0.01.
  // It must not divide when the sum is 0.
  const float sum = s->layer1_childCount + s->layer2_childCount + s->layer3_childCount + s->layer4_childCount +
                    s->layer5_childCount + s->layer6_childCount + s->layer7_childCount;
  // A bar without pieces (a peeling bar) has no cut steps.
  s->addValue = sum > 0 ? 1.0f / sum : 0.0f;

  // 9. Knife height.
  TouchHandler* th = touch_handler();
  if (knife && plane1) {
    const float y = plane1->transform().position().y;
    // The first layer takes the bare height of its plane; ChangeLayer adds kLayerKnifeLift for the
    // later ones.
    put_knife_at(y);
    if (s->SmoothKnife && th) th->layerPos.y = y;
  }

  // 10.
  if (s->autoNextLevel) autoClose = true;

  // 11. The layers below the first wait for their turn.
  for (int n = 12; n <= 16; ++n) engine::Physics::ignore_layer_collision(kKnifeLayer, n, true);

  // 12., 13.
  if (s->SmoothKnife && th) startPos = th->targetpos;
  else if (knife) startPos = knife->transform().position();
  s->isLevelDone = false;
  // A bar prepared (again) may end once more.
  levelEndStarted_ = false;
  levelEnded_ = false;

  // 14.
  OnLayersSet.raise(plane1.get());
}

// Opens the layer that follows the finished ones. layer_count is only read here, so the caller has
// to raise it first: 1 retires the first plane and opens layer 2, and 0 does nothing on a cutting
// bar. On a peeling bar the same number is an index into slice_layer that starts at 0.
void HandleCuttedSoap::ChangeLayer() {
  SingletonClass* s = SingletonClass::instance.get();
  if (!s) return;
  const int k = s->layer_count;
  TouchHandler* th = touch_handler();

  if (s->peelingMode == 1) {
    if (s->SmoothKnife && th) th->lerp = true;
    // A completed bar gets no further strip and raises no event.
    if (!s->SoapCompleted) {
      if (k >= 0 && k < static_cast<int>(slice_layer.size())) {
        if (engine::Object* strip = slice_layer[static_cast<std::size_t>(k)].get()) {
          strip->set_active(true);
          if (auto* peel = strip->get_component<Peeling>()) peel->set_enabled(true);
        }
      } else {
        // An index without a strip only logs; the event below is still raised.
        engine::log::warning("HandleCuttedSoap: no peel strip " + std::to_string(k));
      }
      OnLayerChange.raise(plane1.get());
    }
    return;
  }

  if (k >= 1 && k <= 5) {
    if (engine::Object* p = plane(k)) p->set_active(false);
    // MyStart hid planes 2 to 6 for bonus levels, so the next one has to be brought back here.
    if (s->isBonusLevel)
      if (engine::Object* p = plane(k + 1)) p->set_active(true);
    // Undoes one of the exclusions set in MyStart: k = 1 opens physics layer 12, k = 5 opens 16.
    engine::Physics::ignore_layer_collision(kKnifeLayer, 11 + k, false);
    // Two layers are made touchable at a time: k = 1 switches on 2 and 3, k = 4 switches on 5 and
    // 6. At k = 5 there is no seventh, and layer 6 is already on.
    if (k <= 4) {
      switch_box_colliders_under(layer(k + 1), true);
      switch_box_colliders_under(layer(k + 2), true);
    }
    const float counts[] = {s->layer2_childCount, s->layer3_childCount, s->layer4_childCount, s->layer5_childCount,
                            s->layer6_childCount};
    // The array starts at layer 2, so k = 1 picks layer2_childCount, the layer about to be cut.
    // Unlike the first layer, nothing is subtracted.
    s->curr_childCount = static_cast<int>(counts[k - 1]);
    engine::Object* next = plane(k + 1);
    if (knife && next) {
      const float y = next->transform().position().y;
      // The lift goes into the knife's own height only; layerPos.y below takes the plane's height
      // without it.
      put_knife_at(y + kLayerKnifeLift);
      if (s->SmoothKnife && th) th->layerPos.y = y;
    }
    // When the plane is not set, listeners receive null.
    OnLayerChange.raise(next);
  } else if (k == 6) {
    // After the sixth layer the knife returns to the handler's start position and the level end
    // begins.
    set_active(plane6, false);
    if (knife && th) {
      if (s->SmoothKnife) th->targetpos = th->startPos;
      else knife->transform().set_position(th->startPos);
    }
    if (smiley_anim) smiley_anim->set_bool("smiley", true);
    show_confetti();
    start_routine("ChangeLevel_LevelComplete");
  }
}

void HandleCuttedSoap::ChangeLevels() {
  // From here on update turns the bar toward target_rotx while the level end runs.
  finish = true;
  if (soapBody && finalSoapColor)
    if (auto* r = soapBody->get_component<engine::Renderer>()) r->set_material(finalSoapColor);
  // MyStart may have found no confetti, so it is looked up once more before it is shown.
  if (!confetti)
    if (engine::Engine* e = engine::Engine::instance()) confetti = e->find("Confetti");
  show_confetti();
  CallChangeLevel();
}

void HandleCuttedSoap::CallChangeLevel() {
  // While this flag is set, ChangeLayer shows no strip, so it must be off again before the next
  // peeling bar.
  if (SingletonClass* s = SingletonClass::instance.get()) s->SoapCompleted = false;
  start_routine("ChangeLevel_LevelComplete");
}

void HandleCuttedSoap::update() {
  if (!finish) return;
  const float t = engine::Time::delta_time() / rot_speed;
  time = t;
  // Each frame covers the share t of the angle still left: a frame of 0.02 s with rot_speed 0.5
  // gives t = 0.04, or 4 percent. A larger rot_speed therefore turns more slowly. The clamp keeps
  // a long frame from overshooting the target.
  rotx += (target_rotx - rotx) * std::clamp(t, 0.0f, 1.0f);
  transform().set_local_euler_angles(glm::vec3(rotx, 0.0f, 0.0f));
}

engine::Routine HandleCuttedSoap::ChangeLevel_LevelComplete() {
  // Tested and set before the wait, so a second start during those 3 seconds ends here. MyStart
  // clears both flags.
  if (levelEndStarted_ || levelEnded_) {
    engine::log::info("HandleCuttedSoap: the level end of this bar has already started; not again");
    co_return;
  }
  levelEndStarted_ = true;
  SingletonClass* s = SingletonClass::instance.get();
  if (s && s->isSoapEditMode) {
    QVPAnalyticsCore::SendCustomEvent("soapMakerCompleted", nullptr);
  } else if (s && s->isGlitterLevel) {
    // A glitter level reports as an optional mission and not as a completed one. Without shared
    // state the last branch is taken.
    s->SendOptionalMissionEvent("optionalLevelCompleted", "");
  } else {
    if (QVPManager* q = QVPManager::Instance.get()) q->HideNative();
    QVPAnalyticsCore::MissionComplete(nullptr);
  }
  // Raised before the wait, so listeners can react about 3 seconds before the interstitial is
  // asked for.
  OnLevelCompleted.raise();
  co_yield engine::WaitSeconds{3.0f};

  // The callback may run much later, so it captures a Ref by value; a plain this could dangle by
  // then.
  engine::Ref<HandleCuttedSoap> self(this);
  auto go_on = [self] {
    HandleCuttedSoap* bar = self.get();
    if (!bar) return;  // the bar went before the interstitial flow ended
    if (LevelEndContinue) LevelEndContinue(*bar);
    else bar->ContinueLevelEnd();
  };
  if (QVPManager* q = QVPManager::Instance.get()) {
    q->ShowInterstital("postLevel", go_on);
  } else {
    engine::log::warning("HandleCuttedSoap: no QVPManager for the post-level interstitial; the level end goes on");
    // go_on is the only way forward from here, so it is called directly when there is no manager
    // to call it.
    go_on();
  }
}
