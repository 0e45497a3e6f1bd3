/*
 * Spawns the soap bars for the different kinds of level and moves the knife with the pointer.
 * start() spawns the first bar; later ones come from update(), which watches the goTo flags in the
 * shared SingletonClass state. A spawn path sets up the interface, clears the table with
 * PrepareTableForNewBar() and then calls SpawnBar(). Pointer down records where the knife was
 * taken, drag moves it, and pointer up takes a finished layer's step and sends the knife home. In
 * smooth mode the handlers set targetpos and update() glides there; Slicing reads lerp and reports
 * back through layerDone and isLevelDone.
 */
#include "game/knife/TouchHandler.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/storage/paths.h"
#include "engine/support/log.h"
#include "engine/support/random.h"
#include "engine/ui/event_system.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/SingletonClass.h"
#include "game/bundles/AssetBundleManager.h"
#include "game/bundles/AssetBundlesManager.h"
#include "game/knife/Key.h"
#include "game/knife/Slicing.h"
#include "game/level/GameManager.h"
#include "game/settings/LocalizationManager.h"
#include "publisher_bridge/QVPManager.h"
#include "publisher_bridge/RemoteConfigHelper.h"

using Game::StoragePrefs;

namespace {

// glm::quat takes w first, so this is the identity rotation.
constexpr glm::quat kNoRotation{1.0f, 0.0f, 0.0f, 0.0f};

void set_active(const engine::Ref<engine::Object>& o, bool active) {
  if (o) o->set_active(active);
}

bool is_active(const engine::Ref<engine::Object>& o) { return o && o->active_in_hierarchy(); }

QVPManager* facade() { return QVPManager::Instance.get(); }

void show_native() {
  if (QVPManager* q = facade()) q->ShowNative("mainScreen");
}

void hide_native() {
  if (QVPManager* q = facade()) q->HideNative();
}

}  // namespace

// ---- the knife controller -----------------------------------------------------------------

TouchHandler::TouchHandler() {
  register_method("LayerDone", &TouchHandler::LayerDone);
  register_method("ResetPos", &TouchHandler::ResetPos);
  register_method("CheckButtons", &TouchHandler::CheckButtons);
  register_method("OnPointerDown", &TouchHandler::OnPointerDown);
  register_method("OnPointerUp", &TouchHandler::OnPointerUp);
  register_method("OpenGlitterLevel", &TouchHandler::OpenGlitterLevel);
  register_method("SetGlitterLevel", &TouchHandler::SetGlitterLevel);
  register_method("GlitterSet", &TouchHandler::GlitterSet);
}

// These names are the keys SpawnBar loads by, so the spelling must match the templates: number 7
// gives Soap7 here and Soap7_glitter for a glitter bar.
std::string TouchHandler::RegularBarName(int soap_number) { return "Soap" + std::to_string(soap_number); }
std::string TouchHandler::BonusBarName(int n) { return "Soap_bonus" + std::to_string(n); }
std::string TouchHandler::PeelingBarName(int n) { return "Soap_peel" + std::to_string(n); }
std::string TouchHandler::GlitterBarName(int n) { return "Soap" + std::to_string(n) + "_glitter"; }

// A number past the last bar or below 1 starts the series again at 1, and the new number is
// stored, not just returned.
int TouchHandler::CheckedSoapNumber() {
  int n = SingletonClass::soap_number();
  if (n > kLastSoapNumber || n < 1) {
    n = 1;
    SingletonClass::set_soap_number(1);
  }
  return n;
}

void TouchHandler::start() {
  if (!SingletonClass::instance) {
    engine::log::error("TouchHandler: the scene has no shared game state; no bar is spawned");
    return;
  }
  SingletonClass& s = *SingletonClass::instance;
  // update() moves toward targetpos from the first frame, so it must begin at the knife's own
  // place.
  if (s.SmoothKnife) targetpos = layerPos = transform().position();

  set_active(col1, false);
  set_active(col2, true);
  startPos = transform().position();
  // SELECTED_KNIFE counts from 1, children from 0: knife 1 is child 0. A number outside the
  // children switches on no model here.
  if (knife_model && s.SELECTED_KNIFE >= 1 && s.SELECTED_KNIFE <= knife_model->child_count())
    knife_model->child(s.SELECTED_KNIFE - 1)->set_active(true);
  s.ChangeKnife();

  if (txt_level) txt_level->set_text(LocalizationManager::localized("txt_level") + " " + std::to_string(SingletonClass::level_no()));

  if (StoragePrefs::GetInt("is_tut", 0) != 0) {
    set_active(tutorial_panel, false);
    set_active(tutorial_txt, false);
    isTutorial = false;
    hide_native();
  } else {
    set_active(tutorial_panel, true);
    set_active(tutorial_txt, false);
    isTutorial = true;
  }
  hideUI_btns = true;

  // The regular bar spawned below keeps the scene's background; the next one, from update(), takes
  // mats[1].
  backgrnd_mat_counter = 1;
  CheckButtons();

  if (s.goToBonusLevel) {
    // Keeps update() from acting on the goTo flags, among them goToBonusLevel, which is left set
    // here.
    wasLoadedInStart = true;
    set_active(btn_openSoapEditor, false);
    HandButtons();
    CheckButtons();
    KnifeStoreBadge();
    if (txt_level) txt_level->set_text(LocalizationManager::localized("txt_bonus_level"));
    s.goToNextLevel = false;
    s.layer_count = 0;
    PrepareTableForNewBar();
    // range_int leaves out its upper bound, so this is bonus bar 1 or 2.
    SpawnBar(BonusBarName(engine::Random::range_int(1, 3)), "DEBUG:: Native:: TouchHandler -> Start -> goToBonusLevel ... CALL SHOW NATIVE");
    SetBackground(mat_gold);
  } else if (s.goToPeelingLevel) {
    wasLoadedInStart = true;
    s.goToPeelingLevel = false;
    CheckButtons();
    if (txt_level) txt_level->set_text("Special Level");
    s.goToNextLevel = false;
    s.layer_count = 0;
    PrepareTableForNewBar();
    SpawnBar(PeelingBarName(engine::Random::range_int(1, 8)), "DEBUG:: Native:: TouchHandler -> Start -> goToPeelingLevel ... CALL SHOW NATIVE");
  } else {
    const int n = CheckedSoapNumber();
    PrepareTableForNewBar();
    if (engine::Object* bar = SpawnBar(RegularBarName(n), "DEBUG:: Native:: TouchHandler -> Start -> else ... CALL SHOW NATIVE")) {
      if (StoragePrefs::GetInt("is_leftHand", 0) == 1) LeftHandMirror(*bar);
      // collect_key stores 0 in is_key_present, so a key already taken does not come back when the
      // scene starts again with the same bar.
      if (StoragePrefs::GetInt("is_key_present", 0) == 1 && s.NEXT_KEY_NUMBER == n && s.KEYS_COLLECTED <= 2) PlaceKey(*bar);
    }
  }
}

void TouchHandler::update() {
  SingletonClass* sp = SingletonClass::instance.get();
  if (!sp) return;
  SingletonClass& s = *sp;

  if (!wasLoadedInStart) {
    // First chain: the soap editor's bar, then the optional kinds.
    if (s.goToSoapEditor) {
      ShowLevelObjects();
      s.goToSoapEditor = false;
      s.layer_count = 0;
      if (txt_level) txt_level->set_text("New Soap");
    } else if (s.goToMatch3Level) {
      s.goToMatch3Level = false;
      wasIconGiftBoxActiveSelf = icon_giftBox && icon_giftBox->parent() && icon_giftBox->parent()->active_self();
      engine::log::warning("TouchHandler: match-3 levels are not part of this game");
    } else if (s.goToGlitterLevel) {
      s.goToGlitterLevel = false;
      // Clears goToNextLevel as well, so the second chain does not replace the glitter bar in the
      // same frame.
      if (s.IsGlitterSimple()) OpenGlitterLevel();
    }

    // Second chain: the next bar.
    if (s.goToNextLevel) SpawnRegularFromSpawner();
    else if (s.goToPeelingLevel) SpawnPeelingFromSpawner();
    else if (s.goToBonusLevel) SpawnBonusFromSpawner();
  }

  if (s.SmoothKnife) {
    // Drags and the way home steer x and z; the height stays that of layerPos.
    targetpos.y = layerPos.y;
    glm::vec3 p = transform().position();
    // At 0.02 s a frame this covers 0.2 of the remaining way; the clamp stops a frame over 0.1 s
    // from overshooting.
    const float f = std::clamp(10.0f * engine::Time::delta_time(), 0.0f, 1.0f);
    p += (targetpos - p) * f;
    transform().set_position(p);
    // The steps shrink and may not land exactly on the target, so closer than 0.01 counts as home.
    // Until then Slicing keeps the blade from cutting.
    if (lerp && glm::distance(p, targetpos) < 0.01f) lerp = false;
  }
}

void TouchHandler::ShowLevelObjects() {
  set_active(knife_model, true);
  set_active(btn_setting, true);
  set_active(keysUi, true);
  set_active(progressPanel, true);
}

void TouchHandler::SpawnRegularFromSpawner() {
  SingletonClass& s = *SingletonClass::instance;
  ShowLevelObjects();
  HandButtons();

  const GameManagerObjects level_end = LevelEndObjects();
  set_active(level_end.soapEditorBtn, false);
  set_active(level_end.soapEditPanle, false);
  set_active(level_end.thingsToHide, true);
  const int ads = StoragePrefs::GetInt("soap_editor_ads", 3);
  const int level = SingletonClass::level_no();
  // With the default 3, the flag is on at level 3; level 4 moves the stored number to 7, and level
  // 8 moves it to 11. A jump past ads + 1 leaves the stored number as it is.
  s.showSoapEditorAds = ads == level;
  if (level == ads + 1) StoragePrefs::SetInt("soap_editor_ads", ads + 4);

  CheckButtons();
  KnifeStoreBadge();
  if (txt_level) txt_level->set_text(LocalizationManager::localized("txt_level") + " " + std::to_string(level));

  s.goToNextLevel = false;
  s.layer_count = 0;
  PrepareTableForNewBar();

  if (SingletonClass::soap_number() >= 31) s.MYSTERY_BOX_LIMIT = 10;
  const int n = CheckedSoapNumber();

  if (engine::Object* bar = SpawnBar(RegularBarName(n), "DEBUG:: Native:: TouchHandler -> Update -> goToNextLevel (Instantiate Regular Soaps) ... CALL SHOW NATIVE")) {
    if (StoragePrefs::GetInt("is_leftHand", 0) == 1) LeftHandMirror(*bar);
    if (s.NEXT_KEY_NUMBER == n) PlaceKey(*bar);
  }

  // The counter runs through 0 to 5: after start() it goes 1, 2, 3, 4, 5, then 6 becomes 0. An
  // index past mats leaves the background alone, but the counter still advances.
  if (backgrnd_mat_counter > 5 || backgrnd_mat_counter < 0) backgrnd_mat_counter = 0;
  if (backgrnd_mat_counter < static_cast<int>(mats.size())) SetBackground(mats[static_cast<std::size_t>(backgrnd_mat_counter)]);
  backgrnd_mat_counter += 1;
}

void TouchHandler::SpawnPeelingFromSpawner() {
  SingletonClass& s = *SingletonClass::instance;
  ShowLevelObjects();
  s.goToPeelingLevel = false;
  CheckButtons();
  if (txt_level) txt_level->set_text("Special Level");
  // A regular bar still asked for would replace this one on the next frame.
  s.goToNextLevel = false;
  s.layer_count = 0;
  PrepareTableForNewBar();
  SpawnBar(PeelingBarName(engine::Random::range_int(1, 8)), "DEBUG:: Native:: TouchHandler -> Update -> goToPeelingLevel (Instantiate Peeling Soap) ... CALL SHOW NATIVE");
  set_active(btn_openSoapEditor, false);
}

void TouchHandler::SpawnBonusFromSpawner() {
  SingletonClass& s = *SingletonClass::instance;
  ShowLevelObjects();
  s.goToBonusLevel = false;
  HandButtons();
  CheckButtons();
  KnifeStoreBadge();
  if (txt_level) txt_level->set_text(LocalizationManager::localized("txt_bonus_level"));
  s.goToNextLevel = false;
  s.layer_count = 0;
  PrepareTableForNewBar();
  SpawnBar(BonusBarName(engine::Random::range_int(1, 3)), "DEBUG:: Native:: TouchHandler -> Update -> goToBonusLevel (Instantiate Bonus Soap) ... CALL SHOW NATIVE");
  SetBackground(mat_gold);
  set_active(btn_openSoapEditor, false);
}

// Must run before SpawnBar, which overwrites currentSoap without destroying the bar it held.
// layer_count is not touched; callers that need the first layer set it to 0.
void TouchHandler::PrepareTableForNewBar() {
  SingletonClass& s = *SingletonClass::instance;
  if (s.currentSoap) engine::destroy(s.currentSoap.get());
  s.currentSoap.reset();
  // A key left on the previous bar goes with it.
  if (spawned_key) engine::destroy(spawned_key.get());
  spawned_key.reset();
  // Nothing of the previous bar reaches the new one: it starts on its first layer, with
  // every piece, outside the peeling mode, and no layer step of the old bar is pending.
  s.layerDone = false;
  s.layer_cut_count = 0;
  s.peelingMode = 0;
  s.SoapCompleted = false;
  if (Slicing* blade = find_blade()) {
    // A layer step waiting out its 0.75 s would otherwise add 1 to layer_count and move the new
    // bar past its first layer.
    blade->cancel_invoke("ChangeLevel");
    blade->cancel_invoke("AutoCutKnifeResetPos");
  }
}

// Tries the asset bundle, then the placeholder. When neither gives a bar, currentSoap is left
// empty and null comes back, so a caller that uses the bar must test it.
engine::Object* TouchHandler::SpawnBar(const std::string& name, const char* debugLine) {
  SingletonClass& s = *SingletonClass::instance;
  engine::Object* bar = nullptr;
  if (std::optional<BundleTemplate> t = AssetBundleManager::LoadAsset(name)) bar = t->instantiate(glm::vec3(0.0f), kNoRotation);
  if (!bar) {
    engine::log::error("TouchHandler: the bar \"" + name + "\" could not be loaded; the placeholder bar takes its place");
    if (engine::Resources::has_template(kPlaceholderBar))
      bar = engine::Resources::instantiate(kPlaceholderBar, glm::vec3(0.0f), kNoRotation);
    if (txt_level) txt_level->set_text(txt_level->text() + " (" + name + " missing)");
  }
  s.currentSoap = bar;
  AssetBundlesManager::FixMaterials();
  // A null debugLine skips the native panel along with the log line; the glitter path does that
  // and shows the panel from SetGlitterLevel instead.
  if (debugLine) {
    engine::log::info(debugLine);
    show_native();
  }
  return bar;
}

void TouchHandler::LeftHandMirror(engine::Object& bar) {
  engine::Object* end = bar.find_child("EndOfSoap");
  if (!end) return;
  glm::vec3 e = end->transform().local_euler_angles();
  end->transform().set_local_euler_angles({e.x, -e.y, e.z});
}

void TouchHandler::PlaceKey(engine::Object& bar) {
  engine::Object* at = bar.find_child("Plane2");
  // After the two known names the third child serves as a last resort, so a bar with other names
  // can still carry a key.
  if (!at) at = bar.find_child("Plane2(1)");
  if (!at && bar.child_count() > 2) at = bar.child(2);
  if (!at) {
    engine::log::warning("TouchHandler: the bar has no place for a key");
    return;
  }
  spawned_key = engine::Resources::instantiate("Key", at->transform().position(), kNoRotation);
}

void TouchHandler::SetBackground(const std::shared_ptr<engine::Material>& material) {
  if (!background || !material) return;
  if (auto* r = background->get_component<engine::Renderer>()) r->set_shared_material(material);
}

void TouchHandler::HandButtons() {
  const bool left = StoragePrefs::GetInt("is_leftHand", 0) == 1;
  set_active(btn_selectKnifeLeftHand, left);
  set_active(btn_selectKnife, !left);
}

void TouchHandler::KnifeStoreBadge() {
  SingletonClass& s = *SingletonClass::instance;
  // Both must hold: with KNIFE_COST at 500, a CURRENCY of 500 is enough, but not once
  // kRegularKnives knives are unlocked. The badge is the button's third child.
  const bool can_buy = s.CURRENCY >= s.KNIFE_COST && static_cast<int>(s.unlocked_knifes.size()) < kRegularKnives;
  for (auto* button : {btn_selectKnife.get(), btn_selectKnifeLeftHand.get()})
    if (button && button->child_count() > 2) button->child(2)->set_active(can_buy);
}

void TouchHandler::CheckButtons() {
  QVPManager* q = facade();
  const bool left = StoragePrefs::GetInt("is_leftHand", 0) == 1;
  const engine::Ref<engine::Object>& mine = left ? btn_moreAppsLeftHand : btn_moreApps;
  const engine::Ref<engine::Object>& other = left ? btn_moreApps : btn_moreAppsLeftHand;
  if (q && q->IsMoreAppsReady()) {
    set_active(mine, true);
    set_active(other, false);
  } else {
    set_active(mine, false);
  }
}

bool TouchHandler::IsBubbleTouched() const {
  engine::Camera* cam = engine::Camera::main();
  if (!cam) return false;
  const std::uint32_t mask = engine::Physics::get_mask({"bubbles"});
  if (mask == 0) return false;
  engine::Ray ray = cam->screen_point_to_ray(glm::vec2(engine::Input::mouse_position()));
  return engine::Physics::raycast(ray.origin, ray.direction, std::numeric_limits<float>::infinity(), mask);
}

// The game manager's own objects come first; the set held by this component serves when there is
// no manager.
TouchHandler::GameManagerObjects TouchHandler::LevelEndObjects() const {
  if (GameManager* gm = gameManager.get())
    return {gm->glitterBonusPanelSimple, gm->soapEditorBtn, gm->soapEditPanle, gm->thingsToHide};
  return gameManagerObjects;
}

bool TouchHandler::GlitterPanelActive() const { return is_active(LevelEndObjects().glitterBonusPanelSimple); }

bool TouchHandler::PointerOverUi() const {
  engine::EventSystem* es = engine::EventSystem::current();
  return es && es->hit_test(glm::vec2(engine::Input::mouse_position())) != nullptr;
}

bool TouchHandler::IsPointerOverUIObject() const { return PointerOverUi(); }

// In smooth mode the knife glides because update() does the moving; otherwise it jumps. The shared
// state must exist, which the pointer handlers check first.
void TouchHandler::GoHome() {
  SingletonClass& s = *SingletonClass::instance;
  if (s.SmoothKnife) targetpos = startPos;
  else transform().set_position(startPos);
}

void TouchHandler::on_pointer_down() {
  SingletonClass* sp = SingletonClass::instance.get();
  if (!sp) return;
  SingletonClass& s = *sp;
  if (IsBubbleTouched() || GlitterPanelActive() || PointerOverUi()) return;

  if (isTutorial) {
    set_active(tutorial_panel, false);
    set_active(tutorial_txt, false);
    touchPoint_ScreenPosition = glm::vec2(engine::Input::mouse_position());
    // A touch inside the native rectangle during the tutorial is marked so that drag and pointer
    // up leave the knife alone.
    if (NativeController::NativeController_Rect.contains(touchPoint_ScreenPosition)) {
      isNativeCampaignTouch = true;
    } else {
      isNativeCampaignTouch = false;
      hide_native();
    }
  }

  engine::Camera* cam = engine::Camera::main();
  if (!cam) return;
  const glm::vec3 r = s.SmoothKnife ? targetpos : transform().position();
  // screenPoint.z is the knife's depth from the camera. Pointer positions are turned into world
  // points at that depth during the whole drag.
  screenPoint = cam->world_to_screen_point(r);
  const glm::vec3 mouse = engine::Input::mouse_position();
  // Keeps the knife from jumping to the finger: with the knife at x = 2 and the pointer at 1.5,
  // the offset is 0.5, and a pointer at 1.2 asks for 1.7.
  offset = r - cam->screen_to_world_point({mouse.x, mouse.y, screenPoint.z});
  if (!s.SmoothKnife) temptargetpos = transform().position();
}

void TouchHandler::on_pointer_drag() {
  SingletonClass* sp = SingletonClass::instance.get();
  if (!sp) return;
  SingletonClass& s = *sp;
  if (IsBubbleTouched() || GlitterPanelActive()) return;
  // The finger takes over from a glide home, so the blade can cut again.
  if (s.SmoothKnife) lerp = false;
  if (isNativeCampaignTouch) return;
  if (s.isLevelDone) {
    GoHome();
    return;
  }
  if (PointerOverUi()) return;

  engine::Camera* cam = engine::Camera::main();
  if (!cam) return;
  const glm::vec3 mouse = engine::Input::mouse_position();
  const glm::vec3 w = cam->screen_to_world_point({mouse.x, mouse.y, screenPoint.z});
  const float z = w.z + offset.z;
  glm::vec3 p = transform().position();
  const glm::vec3 home_delta = p - startPos;
  const bool at_home = glm::dot(home_delta, home_delta) < kAtHomeSquared;
  float x;
  if (at_home) {
    x = w.x + offset.x;
  } else {
    set_active(btn_moreApps, false);
    set_active(btn_moreAppsLeftHand, false);
    set_active(btn_skipLevel, false);
    // Away from home the target is doubled: -0.5 becomes -1, so a short finger move makes a long
    // stroke. At home it is taken as it is.
    x = 2.0f * (w.x + offset.x);
  }

  if (s.SmoothKnife) {
    targetpos.x = x;
    targetpos.z = z;
  } else if (!at_home && s.knifeResistance) {
    // The knife moves by a share of the change in the pointer's target. With 32 and 0.02 s, f is
    // 0.64, so a target step of 1 moves it 0.64; with 3000, f is clamped to 1 and the knife keeps
    // up.
    const float f = std::clamp(s.knifeResistanceValue * engine::Time::delta_time(), 0.0f, 1.0f);
    p = glm::vec3(p.x + (x - temptargetpos.x) * f, p.y, p.z + (z - temptargetpos.z) * f);
    transform().set_position(p);
    // Storing the full target means the part held back is dropped, not made up in later frames.
    temptargetpos = glm::vec3(x, p.y, z);
  } else {
    transform().set_position({x, p.y, z});
  }
}

void TouchHandler::on_pointer_up() {
  SingletonClass* sp = SingletonClass::instance.get();
  if (!sp) return;
  SingletonClass& s = *sp;
  if (isNativeCampaignTouch || GlitterPanelActive()) return;
  // Slicing set the flag during the stroke; taking the step now keeps the bar from changing layer
  // in mid-stroke.
  if (s.layerDone) LayerDone();
  if (s.isLevelDone) {
    GoHome();
    return;
  }
  const glm::vec3 p = transform().position();
  const glm::vec3 home{startPos.x, p.y, startPos.z};
  if (s.SmoothKnife) {
    // Slicing stops cutting while lerp is set, so the way home cuts nothing.
    lerp = true;
    targetpos = home;
  } else {
    transform().set_position(home);
  }
}

void TouchHandler::LayerDone() {
  SingletonClass* s = SingletonClass::instance.get();
  if (!s) return;
  // Must be cleared, or Slicing would not notice the end of the next layer.
  s->layerDone = false;
  s->layer_cut_count = 0;
  s->layer_count += 1;
  if (s->currentSoap) s->currentSoap->send_message("ChangeLayer");
}

// Despite its name this does not move the knife; it restores the normal speed and ends the lag
// Slicing sets after a cut.
void TouchHandler::ResetPos() {
  SingletonClass* s = SingletonClass::instance.get();
  if (!s) return;
  s->tapToCutSpeed = 18;
  s->knifeResistanceValue = 3000;
}

void TouchHandler::OnPointerDown() {
  onDown = true;
  onUp = false;
  if (SingletonClass* s = SingletonClass::instance.get()) s->tapToCutSpeed = 18;
}

void TouchHandler::OnPointerUp() {
  onDown = false;
  onUp = true;
  if (SingletonClass* s = SingletonClass::instance.get()) s->tapToCutSpeed = 18;
}

void TouchHandler::OnColliderEnter(engine::Collider& col) {
  if (col.object().tag() == "box" && audioSource) audioSource->play();
}

// Joins the pointer's points on the near and far clip planes. Without a camera a default ray comes
// back; if both points coincide the direction is zero, so callers must expect that.
engine::Ray TouchHandler::GenerateMouseRay() const {
  engine::Camera* cam = engine::Camera::main();
  if (!cam) return engine::Ray{};
  const glm::vec3 mouse = engine::Input::mouse_position();
  const glm::vec3 near = cam->screen_to_world_point({mouse.x, mouse.y, cam->near_clip_plane()});
  const glm::vec3 far = cam->screen_to_world_point({mouse.x, mouse.y, cam->far_clip_plane()});
  const glm::vec3 d = far - near;
  const float length = glm::length(d);
  engine::Ray ray;
  ray.origin = near;
  ray.direction = length <= 1e-5f ? glm::vec3(0.0f) : d / length;
  return ray;
}

void TouchHandler::OpenGlitterLevel() {
  SingletonClass& s = *SingletonClass::instance;
  ShowLevelObjects();
  HandButtons();
  CheckButtons();
  KnifeStoreBadge();
  if (txt_level) txt_level->set_text(LocalizationManager::localized("txt_glitter_level"));
  s.goToNextLevel = false;
  s.layer_count = 0;
  PrepareTableForNewBar();
  // Draws 1 to 10. The name is kept because SetGlitterLevel reports it with the mission event.
  levelName = GlitterBarName(engine::Random::range_int(1, 11));
  engine::Object* bar = SpawnBar(levelName, nullptr);
  if (s.IsGlitterDesigned()) SetGlitterLevel();
  if (bar && StoragePrefs::GetInt("is_leftHand", 0) == 1) LeftHandMirror(*bar);
  // Must follow SpawnBar, as it reads the new bar from currentSoap.
  GlitterSet();
  set_active(btn_openSoapEditor, false);
}

void TouchHandler::SetGlitterLevel() {
  SingletonClass& s = *SingletonClass::instance;
  SingletonClass::set_level_noGlitterLevel(SingletonClass::level_noGlitterLevel() + 1);
  s.SendOptionalMissionEvent("optionalMissionStarted", levelName);
  show_native();
}

void TouchHandler::GlitterSet() {
  SingletonClass& s = *SingletonClass::instance;
  engine::Object* bar = s.currentSoap.get();
  if (!bar) return;
  engine::ParticleSystem* bar_particles = bar->get_component_in_children<engine::ParticleSystem>(true);
  if (!bar_particles) return;
  if (s.particleCollider && s.particleCollider->object().child_count() > 0)
    if (auto* effect = s.particleCollider->object().child(0)->get_component<engine::ParticleSystem>()) {
      engine::Color c = engine::colors::white;
      if (auto* r = bar_particles->object().get_component<engine::Renderer>())
        if (auto m = r->shared_material()) c = m->color();
      // Both ends are the same colour, so the effect's particles take the bar's colour without a
      // spread.
      effect->set_start_color(engine::MinMaxGradient(c, c));
    }
  if (col2 && col2->child_count() > 1) bar_particles->set_trigger_collider(0, col2->child(1));
}
