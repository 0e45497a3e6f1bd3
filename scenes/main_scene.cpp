/*
 * Assembles the whole playable scene in code: services, camera, table, interface, knife, level-end
 * controller, windows and shared state. Registration stores builders for the knife, key, flying
 * icons and placeholder bar under template names; build then instantiates some of them and joins
 * the components by filling their fields. The order matters, since each part is handed pointers to
 * parts made earlier: the interface comes before the knife, the knife before the level-end
 * controller, and SingletonClass is woken last. The knife, the window manager and the controller
 * are shared by many components, so one object made here reaches them all.
 */
#include "scenes/main_scene.h"
#include "scenes/service_content.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/anim/animator_controller.h"
#include "engine/audio/audio_source.h"
#include "engine/core/bundle.h"
#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/render/screen.h"
#include "engine/support/json.h"
#include "engine/support/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "game/SingletonClass.h"
#include "game/bundles/AssetBundlesManager.h"
#include "game/knife/Key.h"
#include "game/knife/PrizeCollection.h"
#include "game/knife/Slicing.h"
#include "game/knife/TouchHandler.h"
#include "game/level/ChestHost.h"
#include "game/level/GameManager.h"
#include "game/level/GameManagerContent.h"
#include "game/settings/HapticFeedbackController.h"
#include "game/settings/HapticFeedbackToggle.h"
#include "game/settings/LocalizationManager.h"
#include "game/settings/LocalizedText.h"
#include "game/settings/PrintUserId.h"
#include "game/settings/SettingPanel.h"
#include "game/soap/LayerChangeDetector.h"
#include "game/soap/SoapContent.h"
#include "game/soap/physics_layers.h"
#include "game/store/KnifePanelContent.h"
#include "game/store/KnifeSelection.h"
#include "game/ui/UINextButton.h"
#include "game/windows/ExitPopUp.h"
#include "game/windows/Tutorial.h"
#include "game/windows/WindowManager.h"
#include "game_features/bubbles/BubblePopper.h"
#include "game_features/bubbles/BubblesContent.h"
#include "game_features/bubbles/BubblesSpawner.h"
#include "game_features/bubbles/Coin2DSpawner.h"
#include "game_features/chest/ChestPanel.h"
#include "game_features/coupon/CouponRewardContent.h"
#include "game_features/minigames/MiniGameManager.h"
#include "game_features/minigames/MiniGameSlideFlat.h"
#include "game_features/minigames/MiniGames.h"
#include "game_features/present/PresentAnimator.h"
#include "game_features/timed_event/ShortTimedEventContent.h"
#include "game_features/timed_event/ShortTimedEventsManager.h"
#include "publisher_bridge/QVPManager.h"
#include "publisher_bridge/RemoteConfigHelper.h"

namespace main_scene {
namespace {

using engine::Object;
using engine::Ref;

// What the key chest asks of the level-end controller, answered from the controller's own
// fields. It sits on the object "GameManager" next to the controller, where the chest looks for
// its host; a controller that is gone answers nothing.
class LevelEndChestHost : public engine::Component, public IChestHost {
 public:
  // Set by build right after the component is added. Each answer reads it anew, so the chest may
  // outlive the controller.
  engine::Ref<GameManager> gameManager;

  // Numbers start at 1 while the list starts at 0: number 3 gives special_knifes[2]. Zero, a
  // negative number or one past the end gives null instead of reading outside the list.
  std::shared_ptr<const engine::Sprite> SpecialKnifeSprite(int number) const override {
    const GameManager* gm = gameManager.get();
    if (!gm || number < 1 || number > static_cast<int>(gm->special_knifes.size())) return nullptr;
    return gm->special_knifes[static_cast<std::size_t>(number - 1)];
  }
  // Unlike the knife number above, this index starts at 0. With the three key holders that build
  // hands over, 0 to 2 are valid and 3 gives null; a holder that has been destroyed gives null as
  // well.
  engine::Object* HudKey(int index) const override {
    const GameManager* gm = gameManager.get();
    if (!gm || index < 0 || index >= static_cast<int>(gm->keys.size())) return nullptr;
    return gm->keys[static_cast<std::size_t>(index)].get();
  }
  // Hands out the addresses of the controller's own fields, so whoever writes through them changes
  // the controller's coin flight itself. The pointers hold only while the controller lives and
  // must not be kept beyond it; without a controller the result is a default-built struct.
  CoinFlightFields CoinFlight() override {
    GameManager* gm = gameManager.get();
    if (!gm) return {};
    return {&gm->speed, &gm->time, &gm->startTime, &gm->journeyLength, &gm->moving_coins};
  }
};

constexpr int kKnifeModels = SingletonClass::KnifeNumberCount;

// ---- the knife ------------------------------------------------------------------------------

// Knife-local geometry of the blade: it hangs below the knife's point into the layer under the
// plane the knife rides on (the knife rides 0.2 above the planes of layers 2 to 6, at the
// plane of layer 1 and at the plane of a peel strip, whose segments lie at that height), and
// spans the width of the largest bar.
constexpr glm::vec3 kBladeOffset{0.0f, -0.2f, 0.0f};
constexpr glm::vec3 kBladeSize{0.3f, 0.5f, 2.5f};

// Solid unless the caller asks for a trigger; size and centre are in the object's local space.
engine::BoxCollider* box(Object* o, glm::vec3 size, glm::vec3 center = glm::vec3(0.0f), bool trigger = false) {
  auto* c = o->add_component<engine::BoxCollider>();
  c->set_size(size);
  c->set_center(center);
  c->set_is_trigger(trigger);
  return c;
}

// The material is shared and not copied: a colour changed through one renderer's material shows on
// each object that was given the same pointer, as with the steel of the knife models.
engine::MeshRenderer* mesh(Object* o, std::string mesh_name, std::shared_ptr<engine::Material> material) {
  auto* r = o->add_component<engine::MeshRenderer>();
  r->set_mesh_name(std::move(mesh_name));
  r->set_shared_material(std::move(material));
  return r;
}

// Makes a new material at each call, even for a name used before. Objects meant to share one must
// pass the returned pointer around.
std::shared_ptr<engine::Material> colored(std::string name, engine::Color c, std::string shader = "Standard") {
  auto m = std::make_shared<engine::Material>(std::move(name), std::move(shader));
  m->set_color(c);
  return m;
}

// KNIFE2: child 0 the blade (with its two sweepers), child 1 the spare collider object hidden
// at start, child 2 the parent of the knife models, child 3 the shadow, child 4 the grip
// marker, child 5 the body collider. The knife's own box collider is the grab handle.
Object* build_knife(Object* parent) {
  // The children are made in a fixed order because they are also found by index: build takes the
  // Slicing component from child 0. A new child belongs at the end. The handler's own fields are
  // filled at the bottom of the function, once the children they point to exist.
  Object* knife = engine::create_object(kKnifeTemplate, parent);
  knife->set_tag("knife");
  knife->set_layer(SoapPhysicsLayers::Knife);
  knife->transform().set_position(kKnifeHome);
  auto* handler = knife->add_component<TouchHandler>();
  box(knife, kHandleSize, kHandleCenter);

  Object* blade_object = knife->create_child("Blade");
  blade_object->set_layer(SoapPhysicsLayers::Knife);
  blade_object->set_tag("knife");
  blade_object->transform().set_local_position(kBladeOffset);
  auto* body = blade_object->add_component<engine::Rigidbody>();
  // Kinematic and free of gravity, the blade goes where the knife's transform takes it and is not
  // pushed about by the pieces it meets.
  body->set_is_kinematic(true);
  body->set_use_gravity(false);
  // A trigger, so the blade reports what it touches without shoving it aside.
  box(blade_object, kBladeSize, glm::vec3(0.0f), true);
  auto* blade = blade_object->add_component<Slicing>();
  blade->parent = knife;
  // Both sweepers have the blade's size and no offset, so they cover the very same space as the
  // blade. They are told apart by name, and the lookups below depend on these two spellings.
  for (const char* name : {"sweeper_keeper", "sweeper_striker"}) {
    Object* sweeper = blade_object->create_child(name);
    sweeper->set_layer(SoapPhysicsLayers::Knife);
    box(sweeper, kBladeSize, glm::vec3(0.0f), true);
  }
  blade->sweeper_keeper = blade_object->find_child("sweeper_keeper");
  blade->sweeper_striker = blade_object->find_child("sweeper_striker");
  // Only the keeper is active at first; the striker waits to be switched on.
  blade->sweeper_striker->set_active(false);

  Object* col1 = knife->create_child("col1");
  col1->set_layer(SoapPhysicsLayers::Knife);
  box(col1, {0.2f, 0.2f, 0.2f}, glm::vec3(0.0f), true);

  Object* models = knife->create_child("knife_model");
  // The resting tilt sits on the common parent, so it applies to whichever model is shown and no
  // model needs a rotation of its own.
  models->transform().set_local_euler_angles(Slicing::kRestEuler);
  auto steel = colored("KnifeSteel", {0.8f, 0.82f, 0.86f, 1.0f});
  // Names count from 1, and the object and its mesh share the name, as in "Knife1". All models
  // start hidden, so the knife has no visible body until one of them is switched on.
  for (int n = 1; n <= kKnifeModels; ++n) {
    Object* model = models->create_child("Knife" + std::to_string(n));
    mesh(model, "Knife" + std::to_string(n), steel);
    model->set_active(false);
  }
  Object* shadow = knife->create_child("Shadow");
  mesh(shadow, "Quad", colored("KnifeShadow", {0, 0, 0, 0.3f}, "Transparent/Diffuse"));
  knife->create_child("Grip")->transform().set_local_position(kHandleCenter);
  Object* knife_body = knife->create_child("Body");
  knife_body->set_layer(SoapPhysicsLayers::Knife);
  // Solid, in contrast to the blade's triggers, and a little shorter than the blade: 2.4 against
  // 2.5 along z.
  box(knife_body, {0.1f, 0.1f, 2.4f});

  handler->col1 = col1;
  // This is the blade object itself, so switching it off also stops Slicing and both sweepers
  // beneath it.
  handler->col2 = blade_object;
  handler->knife_model = models;
  // The handler and the blade point to the same parent of models, so a turn applied by one is seen
  // by the other.
  blade->kinfe_model = models;
  return knife;
}

// ---- the key pickup and the flying icons ------------------------------------------------

void ensure_controllers() {
  // A controller that can be loaded is already registered and is left alone, which makes repeated
  // calls harmless. The key and icon builders look these controllers up by name, so they must be
  // registered before the first key or icon is made.
  if (!engine::AnimatorController::load(kKeyPickupController)) {
    auto c = std::make_shared<engine::AnimatorController>(kKeyPickupController);
    c->add_state("Idle", 1.0f, true);
    // Pick does not loop and has no transition back to Idle, so a picked key stays in its last
    // state.
    c->add_state("Pick", 0.4f, false);
    c->add_bool("pick_key");
    // An If condition tests only whether the bool is true; the trailing 0 is a threshold that it
    // does not use.
    c->add_transition("Idle", "Pick").conditions.push_back({"pick_key", engine::ConditionMode::If, 0});
    // The pickup animation hands the key to the display at its end.
    c->add_event("Pick", 0.4f, "InsKey");
    engine::AnimatorController::register_asset(c);
  }
  if (!engine::AnimatorController::load(kPrizeIconController)) {
    auto c = std::make_shared<engine::AnimatorController>(kPrizeIconController);
    // Fly loops so that the flight may last as long as the distance needs. Setting "finish" moves
    // the icon on to Arrive, which runs once for 0.2 seconds.
    c->add_state("Fly", 1.0f, true);
    c->add_state("Arrive", 0.2f, false);
    c->add_bool("finish");
    c->add_transition("Fly", "Arrive").conditions.push_back({"finish", engine::ConditionMode::If, 0});
    engine::AnimatorController::register_asset(c);
  }
}

Object* build_key(Object* parent) {
  Object* key = engine::create_object(kKeyResource, parent);
  key->set_tag("key");
  auto* pickup = key->add_component<Key>();
  // A trigger, so the knife passes through the key while the touch is still reported.
  box(key, {0.3f, 0.3f, 0.3f}, glm::vec3(0.0f), true);
  Object* model = key->create_child("Model");
  mesh(model, "Key", colored("KeyGold", {1.0f, 0.8f, 0.1f, 1.0f}));
  Object* effect = key->create_child("Effect");
  // The system plays when it wakes, but its object is switched off on the next line. Activating
  // the object is therefore all it takes to start the effect.
  effect->add_component<engine::ParticleSystem>()->set_play_on_awake(true);
  effect->set_active(false);
  // The flying icon is given by template name and not as an object, so it must be registered
  // before it is instantiated.
  pickup->key_template = kFlyingKeyIcon;
  pickup->obj = model;
  pickup->particleEffect = effect;
  key->add_component<engine::Animator>()->set_controller(kKeyPickupController);
  return key;
}

// One builder serves both flying icons. The flag chooses the sprite and is passed on as coin_anim,
// so the picture and the behaviour cannot disagree; size, speed and controller are the same for
// both.
Object* build_icon(Object* parent, const char* name, bool coin) {
  Object* icon = engine::create_object(name, parent);
  engine::RectTransform::of(*icon).set_size({64, 64});
  auto* image = icon->add_component<engine::Image>();
  // The icon crosses the interface in flight and must not catch taps meant for the buttons under
  // it.
  image->set_raycast_target(false);
  image->set_sprite(engine::Sprite::named(coin ? "coin" : "key"));
  auto* prize = icon->add_component<PrizeCollection>();
  prize->coin_anim = coin;
  prize->speed = 0.6f;
  icon->add_component<engine::Animator>()->set_controller(kPrizeIconController);
  return icon;
}

// ---- the placeholder bar ------------------------------------------------------------------

// A small block bar of the bundle format: six layers of 3 x 2 pieces with their planes.
std::string placeholder_bundle_text() {
  using J = engine::Json;
  // The layer thickness t and the spacing of the pieces d. The heights and positions below are
  // derived from these two, except for the end marker, which has fixed coordinates and must be
  // moved by hand if they change.
  const float t = 0.3f, d = 0.35f;
  J doc;
  doc["bundle"] = "placeholder";
  doc["version"] = 1;
  doc["materials"] = J{{"piece", J{{"shader", "Standard"}, {"color", {0.85, 0.85, 0.85, 1.0}}}},
                       {"plane", J{{"shader", "Transparent/Diffuse"}, {"color", {1.0, 1.0, 1.0, 0.3}}}}};
  J protos = J::object();
  // One prototype per layer, p1 to p6, alike except for the physics layer. The scale of 0.96
  // leaves a gap between neighbours: a piece is 0.336 wide at a spacing of 0.35, so 0.014 stays
  // free and adjoining colliders do not touch. The pieces start kinematic and so hold their place
  // in the bar.
  for (int k = 1; k <= 6; ++k)
    protos["p" + std::to_string(k)] = J{
        {"name", "Cube"},
        {"tag", "box"},
        {"layer", SoapPhysicsLayers::bar_layer(k)},
        {"scale", {d * 0.96f, t * 0.96f, d * 0.96f}},
        {"components", J::array({J{{"type", "BoxCollider"}},
                                 J{{"type", "Rigidbody"}, {"isKinematic", true}, {"constraints", 126}},
                                 J{{"type", "MeshRenderer"}, {"mesh", "Cube"}, {"material", "piece"}}})}};
  doc["prototypes"] = protos;
  // This component refers to its layers and planes by child name, and the loop below adds those
  // names, such as obj_layer1 for "layer1". The root takes a copy of it further down, so the names
  // must be complete by then.
  J hcs{{"type", "HandleCuttedSoap"}, {"rot_speed", 0.6}};
  J children = J::array();
  for (int k = 1; k <= 6; ++k) {
    hcs["obj_layer" + std::to_string(k)] = "layer" + std::to_string(k);
    hcs["plane" + std::to_string(k)] = "Plane" + std::to_string(k);
    // Layer 1 is the uppermost. Its top lies at 6 * 0.3 = 1.8, and that of layer 6 at 0.3. Each
    // layer object sits half a thickness lower, at 1.65 and 0.15, so the bar's underside rests at
    // height 0, which is the surface of the table.
    const float top = static_cast<float>(7 - k) * t;
    J pieces = J::array();
    // Only the top layer has this marker. It lies 0.001 above the top face and is added before the
    // pieces, so it is the layer's first child.
    if (k == 1) pieces.push_back(J{{"name", "Shine"}, {"position", {0.0, t / 2 + 0.001, 0.0}}});
    // Positions are relative to the layer and centred on it: x takes -0.35, 0 and 0.35, and z
    // takes -0.175 and 0.175.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 2; ++j)
        pieces.push_back(J{{"proto", "p" + std::to_string(k)}, {"position", {(i - 1) * d, 0.0f, (j - 0.5f) * d}}});
    children.push_back(J{{"name", "layer" + std::to_string(k)}, {"position", {0.0f, top - t / 2, 0.0f}}, {"children", pieces}});
  }
  // A plane marks the top of its layer, from 1.8 for Plane1 down to 0.3 for Plane6. The separate
  // loop places the planes after the six layers in the child order.
  for (int k = 1; k <= 6; ++k)
    children.push_back(J{{"name", "Plane" + std::to_string(k)},
                         {"position", {0.0f, static_cast<float>(7 - k) * t, 0.0f}},
                         {"components", J::array({J{{"type", "MeshRenderer"}, {"mesh", "Plane"}, {"material", "plane"}}})}});
  // Stands at half the bar's height and past its negative-x end, where the outermost pieces stop
  // at about -0.52.
  children.push_back(J{{"name", "EndOfSoap"}, {"position", {-0.7, 0.9, 0.0}}});
  J root{{"name", kPlaceholderBar}, {"components", J::array({hcs})}, {"children", children}};
  // The asset's key must match the name that build_placeholder_bar asks for, including the
  // ".prefab" ending.
  doc["assets"] = J{{std::string(kPlaceholderBar) + ".prefab", root}};
  return doc.dump();
}

// The bundle is parsed at the first call and kept for later bars. If it has been unloaded in the
// meantime, it is parsed anew, since an unloaded bundle cannot supply the asset. A text that fails
// to load gives null, which callers must expect.
Object* build_placeholder_bar(Object* parent) {
  static std::shared_ptr<engine::AssetBundle> bundle;
  if (!bundle || bundle->is_unloaded()) bundle = engine::AssetBundle::load_from_text(placeholder_bundle_text(), "placeholder bar");
  if (!bundle) return nullptr;
  return bundle->instantiate(std::string(kPlaceholderBar) + ".prefab", parent);
}

// ---- the interface ------------------------------------------------------------------------

// An interface element covering a screen rectangle given in fractions of the screen.
Object* ui(Object* parent, std::string name, float x, float y, float w, float h) {
  // The fractions refer to the whole screen even for a nested element, not to the parent's
  // rectangle; the progress bars therefore repeat the numbers of their panel. They are turned into
  // pixels once, with the screen size of this moment: x = 0.3 on a screen 1000 wide gives 300.
  Object* o = parent->create_child(std::move(name));
  const float sw = static_cast<float>(engine::Screen::width()), sh = static_cast<float>(engine::Screen::height());
  engine::RectTransform::of(*o).set_screen_rect({x * sw, y * sh, w * sw, h * sh});
  return o;
}

// Like the other plain texts, a label lets taps through. A caller that needs taps on it must turn
// the raycast target on afterwards, as the user-id label does.
engine::Text* label(Object* parent, std::string name, float x, float y, float w, float h, std::string text = {}) {
  Object* o = ui(parent, std::move(name), x, y, w, h);
  auto* t = o->add_component<engine::Text>();
  t->set_raycast_target(false);
  t->set_text(std::move(text));
  return t;
}

// The object's name also selects the sprite, so renaming a picture changes what it shows. It
// ignores taps unless the caller passes true for hits.
engine::Image* picture(Object* parent, std::string name, float x, float y, float w, float h, bool hits = false) {
  Object* o = ui(parent, std::move(name), x, y, w, h);
  auto* i = o->add_component<engine::Image>();
  i->set_raycast_target(hits);
  i->set_sprite(engine::Sprite::named(o->name()));
  return i;
}

// The sprite follows from the name here too. The image's raycast setting is left alone, unlike in
// picture, because the button is pressed through it.
Object* button(Object* parent, std::string name, float x, float y, float w, float h) {
  Object* o = ui(parent, std::move(name), x, y, w, h);
  o->add_component<engine::Image>()->set_sprite(engine::Sprite::named(o->name()));
  o->add_component<engine::Button>();
  return o;
}

// The name serves both the object and the clip, and is moved only after the child has been created
// from it. The looping peeling sound and the glittering sound pass a length of 0.
engine::AudioSource* sound(Object* parent, std::string name, float length = 0.4f) {
  Object* o = parent->create_child(name);
  auto* a = o->add_component<engine::AudioSource>();
  a->set_clip(std::move(name));
  a->set_clip_length(length);
  return a;
}

// The settings window with its two switches, its two layouts and the hand switch.
Object* build_settings_panel(Object* canvas) {
  Object* panel = ui(canvas, "SettingsPanel", 0.1f, 0.3f, 0.8f, 0.4f);
  // Switched off before SettingPanel is added, so the component does not wake with empty fields.
  // The panel is returned still hidden and wakes when it is first shown.
  panel->set_active(false);
  auto* settings = panel->add_component<SettingPanel>();
  Object* vibration = button(panel, "btn_vibration", 0.15f, 0.55f, 0.3f, 0.05f);
  Object* sounds = button(panel, "btn_sound", 0.55f, 0.55f, 0.3f, 0.05f);
  // The "On" child is handed over apart from the button, so the mark can be hidden while the
  // switch itself stays usable.
  settings->obj_vibration = vibration->create_child("On");
  settings->obj_sound = sounds->create_child("On");
  settings->NonGDPR = panel->create_child("NonGDPR");
  settings->GDPR = panel->create_child("GDPR");
  settings->btnTermsOfUse = button(panel, "btnTermsOfUse", 0.15f, 0.45f, 0.3f, 0.04f)->get_component<engine::Button>();
  settings->btnPrivacyPolicy = button(panel, "btnPrivacyPolicy", 0.55f, 0.45f, 0.3f, 0.04f)->get_component<engine::Button>();
  // Placed under the GDPR layout and not under the panel, so it is shown and hidden together with
  // that layout.
  settings->btnPrivacySettings = button(settings->GDPR.get(), "btnPrivacySettings", 0.3f, 0.38f, 0.4f, 0.04f)->get_component<engine::Button>();
  Object* hand = button(panel, "btn_switchHand", 0.3f, 0.32f, 0.4f, 0.04f);
  hand->create_child("L");
  hand->create_child("R");
  settings->btn_switchHand = hand;
  // This button gets its click handler in build, which finds it by name, as it does the hand
  // switch.
  button(panel, "btn_close", 0.8f, 0.64f, 0.08f, 0.05f);
  // Called once both buttons exist, since their click handling is attached to these very
  // components.
  settings->bind_switches(vibration->get_component<engine::Button>(), sounds->get_component<engine::Button>());
  // The haptics switch, with the image of its state.
  Object* haptics = button(panel, "btn_haptics", 0.3f, 0.26f, 0.4f, 0.04f);
  auto* toggle = haptics->add_component<HapticFeedbackToggle>();
  // The switch shows its state on the button's own image by way of the two sprites below, so it
  // needs no separate mark.
  toggle->_activeImage = haptics->get_component<engine::Image>();
  toggle->_hapticsActiveSprite = engine::Sprite::named("haptics_on");
  toggle->_hapticsInactiveSprite = engine::Sprite::named("haptics_off");
  const std::pair<Object*, const char*> captions[] = {{vibration, "vibration"}, {sounds, "sound"}, {haptics, "haptics"}};
  // The labels start empty and carry only a key; LocalizedText is what supplies the words. The
  // zero rectangle gives the label no area of its own.
  for (auto [b, key] : captions) label(b, "Label", 0, 0, 0, 0)->object().add_component<LocalizedText>()->key = key;
  // The title and the user-id label.
  label(panel, "txt_settings", 0.3f, 0.66f, 0.4f, 0.04f)->object().add_component<LocalizedText>()->key = "settings";
  engine::Text* user = label(panel, "txt_userId", 0.2f, 0.2f, 0.6f, 0.03f);
  user->set_raycast_target(true);  // a tap on the label copies the id
  user->object().add_component<engine::Button>();
  user->object().add_component<LocalizedText>()->key = "user_id";
  user->object().add_component<PrintUserId>()->label = user;
  return panel;
}

// The bubble bonus (spawner and popper, the screen coins under the heads-up display, the coin
// counter's wiggle) and the timed reward event's manager, whose widget goes on the canvas.
void place_bonus_features(Object* canvas, Object* coin_icon, Object* coin_text, GameManager* gm, Object* knife_models) {
  // An animator that is already there keeps its controller; the wiggle is given only to objects
  // without one. The controller is looked up by name and so must have been registered before.
  for (Object* o : {coin_icon, coin_text})
    if (!o->get_component<engine::Animator>()) o->add_component<engine::Animator>()->set_controller(bubbles_content::kWiggleController);

  Object* spawner_object = engine::create_object("BubblesSpawner");
  // This object and the two below are switched off while they are filled, so their components wake
  // with the templates and targets in place.
  spawner_object->set_active(false);
  spawner_object->add_component<BubblePopper>();
  spawner_object->add_component<BubblesSpawner>()->bubbleTemplate = bubbles_content::kBubble;
  spawner_object->set_active(true);

  // The screen coins are interface elements and need the canvas above them, while the bubble
  // spawner stands in the world as a root object.
  Object* coins_object = canvas->create_child("Coin2DSpawner");
  coins_object->set_active(false);
  auto* coins = coins_object->add_component<Coin2DSpawner>();
  coins->coinTemplate = bubbles_content::kScreenCoin;
  coins->targetIcon = coin_icon;
  coins->targetText = coin_text;
  coins_object->set_active(true);

  namespace STE = Wexmoor::ShortTimedEvent;
  Object* ste_object = engine::create_object("ShortTimedEventsManager");
  ste_object->set_active(false);
  auto* ste = ste_object->add_component<STE::ShortTimedEventsManager>();
  ste->targetCanvas = canvas;
  ste->gameManager = gm;
  ste->knife_model = knife_models;
  ste->coinsAwardSprite = engine::Sprite::named("ste_coins_award");
  // Expects coin_text to carry a Text component; build passes the object of the currency label,
  // which does.
  ste->txt_coins = coin_text->get_component<engine::Text>();
  ste_object->set_active(true);
}

}  // namespace

// Runs both at registration and at the start of build, so each addition made here first checks
// whether the name is taken. Registering only stores the builder: no knife, key or bar is made
// until the template is instantiated.
void register_templates() {
  // The game's own content the scene and its components instantiate: the exit popup (with the
  // connectivity content and the reachability hook), the present, the reward variants, the key
  // chest and the level-end controller's flying coin.
  register_window_content();
  service_content::register_templates();
  present_content::register_templates();
  minigame_content::register_templates();
  chest_content::register_templates();
  coupon_reward_content::register_templates();
  game_manager_content::register_templates();
  bubbles_content::register_templates();
  short_timed_event_content::register_templates();
  knife_panel_content::register_templates();
  // Comes before the key and icon templates, whose builders refer to these controllers by name.
  ensure_controllers();
  if (!engine::Resources::has_template(kKnifeTemplate)) engine::Resources::add_template(kKnifeTemplate, build_knife);
  if (!engine::Resources::has_template(kKeyResource)) engine::Resources::add_template(kKeyResource, build_key);
  // A template builder receives nothing but the parent, so the lambda supplies the name and the
  // coin flag that build_icon also needs.
  if (!engine::Resources::has_template(kFlyingKeyIcon))
    engine::Resources::add_template(kFlyingKeyIcon, [](Object* p) { return build_icon(p, kFlyingKeyIcon, false); });
  if (!engine::Resources::has_template(kFlyingCoinIcon))
    engine::Resources::add_template(kFlyingCoinIcon, [](Object* p) { return build_icon(p, kFlyingCoinIcon, true); });
  if (!engine::Resources::has_template(kPlaceholderBar)) engine::Resources::add_template(kPlaceholderBar, build_placeholder_bar);
}

// Hands build to the registry as a function; the scene's objects come into being only when it is
// called.
void register_main_scene() {
  register_templates();
  engine::SceneRegistry::add(kSceneName, build);
}

void build(engine::Scene& /*scene*/) {
  // The physics layers are set up before the first collider is made, and the templates are
  // registered before anything below instantiates them.
  SoapPhysicsLayers::apply();
  register_soap_content();
  register_templates();

  // Services of the scene. The remote-configuration helper listens for the fetch report that
  // follows the service layer's set-up, which the facade starts.
  engine::create_object("RemoteConfigHelper")->add_component<RemoteConfigHelper>();
  engine::create_object("QVPManager")->add_component<QVPManager>();
  engine::create_object("LocalizationManager")->add_component<LocalizationManager>();
  engine::create_object("HapticFeedbackController")->add_component<HapticFeedbackController>();
  engine::create_object("AssetBundlesManager")->add_component<AssetBundlesManager>();

  // The camera looks at the table from the player's side, high enough for the whole of the
  // largest bar, low enough that a freed piece flying up leaves the view.
  Object* cam = engine::create_object("Main Camera");
  cam->set_tag("MainCamera");
  cam->transform().set_position({0.0f, 5.5f, -8.0f});
  // Looking down at 35 degrees from a height of 5.5, the middle of the view meets the table about
  // 7.85 ahead, near z = -0.15. That is almost the middle of the bar; a change in height needs a
  // matching change in angle or distance.
  cam->transform().set_euler_angles({35.0f, 0.0f, 0.0f});
  cam->add_component<engine::Camera>();
  engine::create_object("EventSystem")->add_component<engine::EventSystem>();

  // The table: the resting surface of freed pieces, its material changing per bar.
  Object* table = engine::create_object("Background");
  table->transform().set_position({0.0f, -0.05f, 0.0f});
  // The box is 0.1 thick and its centre lies at -0.05, so the surface is at height 0, the level on
  // which the bar's height is reckoned.
  box(table, {12.0f, 0.1f, 12.0f});
  std::vector<std::shared_ptr<engine::Material>> mats;
  const engine::Color tints[] = {{0.93f, 0.87f, 0.8f, 1}, {0.8f, 0.9f, 0.93f, 1}, {0.88f, 0.93f, 0.8f, 1},
                                 {0.93f, 0.82f, 0.9f, 1}, {0.85f, 0.85f, 0.95f, 1}, {0.95f, 0.92f, 0.78f, 1}};
  for (int i = 0; i < 6; ++i) mats.push_back(colored("Table" + std::to_string(i), tints[i]));
  // Kept out of the list above and handed to the touch handler separately, so stepping through the
  // six ordinary tints cannot land on it.
  auto gold = colored("TableGold", {1.0f, 0.84f, 0.3f, 1.0f});
  mesh(table, "Table", mats[0]);

  // The layer-change trigger, crossed by the knife beyond the bar's negative-x end.
  Object* detector = engine::create_object("LayerChangeDetector");
  // The trigger uses the knife's physics layer, the same one as the blade's colliders.
  detector->set_layer(SoapPhysicsLayers::Knife);
  detector->transform().set_position({kLayerChangeX, 1.5f, 0.0f});
  // Thin along x and generous elsewhere: it reaches from -0.5 to 3.5 in height and 4 to each side
  // in z, so the knife crosses it at the height of the top layer as well as at the lowest.
  box(detector, {0.2f, 4.0f, 8.0f}, glm::vec3(0.0f), true);
  auto* change = detector->add_component<LayerChangeDetector>();

  Object* confetti = engine::create_object("Confetti");
  confetti->transform().set_position({0.0f, 3.0f, 0.0f});
  Object* burst = confetti->create_child("Effect");
  burst->add_component<engine::ParticleSystem>();
  // The burst is hidden here and plays once something activates it.
  burst->set_active(false);

  Object* glitter = engine::create_object("particleCollider");
  auto* glitter_effect = glitter->add_component<engine::ParticleSystem>();
  // The system and its four children stay silent when the scene starts and have to be told to
  // play.
  glitter_effect->set_play_on_awake(false);
  for (int i = 0; i < 4; ++i) glitter->create_child("Glitter" + std::to_string(i))->add_component<engine::ParticleSystem>()->set_play_on_awake(false);

  Object* audio = engine::create_object("Audio");
  engine::AudioSource* peeling = sound(audio, "peeling", 0);
  peeling->set_loop(true);

  // The heads-up display. The lower part of the screen stays free for the knife.
  Object* canvas = engine::create_object("Canvas");
  canvas->add_component<engine::Canvas>();
  engine::Text* level = label(canvas, "txt_level", 0.3f, 0.92f, 0.4f, 0.05f);
  Object* progress = ui(canvas, "progressPanel", 0.2f, 0.86f, 0.6f, 0.03f);
  engine::Image* bar_old = picture(progress, "img_progressBar_old", 0.2f, 0.86f, 0.6f, 0.03f);
  engine::Image* bar_new = picture(progress, "img_progressBar_new", 0.2f, 0.86f, 0.6f, 0.03f);
  // Both bars fill the same rectangle from empty. The new one is created later and so is drawn
  // over the old one.
  for (auto* b : {bar_old, bar_new}) {
    b->set_type(engine::ImageType::Filled);
    b->set_fill_method(engine::FillMethod::Horizontal);
    b->set_fill_amount(0);
  }
  Object* keys_ui = ui(canvas, "keysUi", 0.02f, 0.8f, 0.3f, 0.05f);
  std::vector<Ref<Object>> holders, key_icons;
  for (int i = 0; i < 3; ++i) {
    // The holders stand at x = 0.02, 0.10 and 0.18, each 0.07 wide with 0.01 between them. A key
    // icon is a child of its holder, so it is visible only when both are active, and both start
    // hidden.
    Object* holder = &picture(keys_ui, "KeyHolder" + std::to_string(i + 1), 0.02f + 0.08f * i, 0.8f, 0.07f, 0.04f)->object();
    holder->set_active(false);
    holders.push_back(holder);
    Object* icon = &picture(holder, "img_key" + std::to_string(i + 1), 0.02f + 0.08f * i, 0.8f, 0.07f, 0.04f)->object();
    icon->set_active(false);
    key_icons.push_back(icon);
  }
  Object* coins_ui = ui(canvas, "Coins", 0.7f, 0.8f, 0.28f, 0.05f);
  engine::Text* currency = label(coins_ui, "txt_currency", 0.8f, 0.8f, 0.18f, 0.05f);
  Object* coin_img = &picture(coins_ui, "coin_img", 0.72f, 0.8f, 0.07f, 0.04f)->object();
  engine::Text* remark = label(canvas, "remark_txt", 0.25f, 0.7f, 0.5f, 0.06f);
  // One remark label serves the blade and the shared state, which are both given it further down.
  remark->object().set_active(false);
  Object* tutorial_panel = &picture(canvas, "tutorial_panel", 0.1f, 0.02f, 0.8f, 0.06f)->object();
  Object* tutorial_txt = &label(canvas, "tutorial_txt", 0.1f, 0.08f, 0.8f, 0.04f)->object();
  Object* btn_setting = button(canvas, "btn_setting", 0.88f, 0.93f, 0.1f, 0.05f);
  Object* btn_moreApps = button(canvas, "btn_moreApps", 0.88f, 0.7f, 0.1f, 0.05f);
  Object* btn_moreAppsLeft = button(canvas, "btn_moreAppsLeftHand", 0.02f, 0.7f, 0.1f, 0.05f);
  Object* btn_selectKnife = button(canvas, "btn_selectKnife", 0.88f, 0.62f, 0.1f, 0.05f);
  Object* btn_selectKnifeLeft = button(canvas, "btn_selectKnifeLeftHand", 0.02f, 0.62f, 0.1f, 0.05f);
  // Both hands' buttons get the same three children in the same order, so code that works on one
  // finds the same layout in the other.
  for (Object* b : {btn_selectKnife, btn_selectKnifeLeft})
    for (const char* n : {"Icon", "Label", "Badge"}) b->create_child(n);
  // The scene starts with the right-hand knife button; the left-hand one waits for a change of
  // hand.
  btn_selectKnifeLeft->set_active(false);
  Object* btn_skip = button(canvas, "btn_skipLevel", 0.88f, 0.54f, 0.1f, 0.05f);
  Object* btn_editor = button(canvas, "btn_openSoapEditor", 0.02f, 0.54f, 0.1f, 0.05f);
  btn_editor->create_child("video");
  btn_editor->create_child("videoGrey");
  Object* gift_holder = ui(canvas, "GiftBox", 0.02f, 0.46f, 0.1f, 0.05f);
  Object* gift = &picture(gift_holder, "icon_giftBox", 0.02f, 0.46f, 0.1f, 0.05f)->object();
  Object* auto_cut = ui(canvas, "AutoCutPanle", 0, 0, 1, 0.1f);
  // The tutorial overlay has a canvas of its own: the game's canvas is hidden while it shows.
  Object* canvas_tutorial = engine::create_object("CanvasTutorial");
  canvas_tutorial->add_component<engine::Canvas>();
  Object* btn_skipTutorial = button(canvas_tutorial, "btn_skipTutorial", 0.35f, 0.1f, 0.3f, 0.06f);
  // Hidden before the Tutorial component is added below, so the tutorial does not wake until the
  // overlay is shown.
  canvas_tutorial->set_active(false);
  Object* backgrnd_tutorial = engine::create_object("backgrnd_tutorial");
  backgrnd_tutorial->set_active(false);
  Object* knife_tutorial = engine::create_object("knife_tutorial");
  knife_tutorial->set_active(false);

  // The banner, its backdrop and the native-campaign frame with its video player.
  service_content::build(canvas);

  Object* settings_panel = build_settings_panel(canvas);
  // The window stack, woken once its level-end controller and windows are in place.
  Object* window_object = engine::create_object(WindowManager::kObjectName);
  window_object->set_active(false);
  auto* window_manager = window_object->add_component<WindowManager>();

  Object* cleaning = engine::create_object("CleaningColliders");
  // Two parallel lists: entry i of the one is the counterpart of entry i of the other. They go to
  // the shared state as cleanCollider and deafultCollider.
  std::vector<Ref<engine::BoxCollider>> clean, fallback;
  for (int i = 0; i < 2; ++i) {
    Object* c = cleaning->create_child("cleanCollider" + std::to_string(i));
    c->set_layer(SoapPhysicsLayers::Knife);
    clean.push_back(box(c, {0.2f, 0.2f, 0.2f}, glm::vec3(0.0f), true));
    Object* d = cleaning->create_child("deafultCollider" + std::to_string(i));
    d->set_layer(SoapPhysicsLayers::Knife);
    fallback.push_back(box(d, {0.2f, 0.2f, 0.2f}, glm::vec3(0.0f), true));
  }

  // The knife, then the shared state (built inactive, woken with every scene value in place).
  Object* knife = engine::Resources::instantiate(kKnifeTemplate);
  auto* handler = knife->get_component<TouchHandler>();
  // Relies on build_knife making the blade first; another first child would give null here and
  // break the wiring below.
  Slicing* blade = knife->child(0)->get_component<Slicing>();
  // The detector was made before the knife, so its handler can be filled in only now.
  change->touchHandler = handler;

  handler->txt_level = level;
  handler->background = table;
  handler->mats = mats;
  handler->mat_gold = gold;
  handler->tutorial_panel = tutorial_panel;
  handler->tutorial_txt = tutorial_txt;
  handler->audioSource = sound(audio, "knife_touch");
  handler->btn_moreApps = btn_moreApps;
  handler->btn_moreAppsLeftHand = btn_moreAppsLeft;
  handler->btn_selectKnife = btn_selectKnife;
  handler->btn_selectKnifeLeftHand = btn_selectKnifeLeft;
  handler->btn_skipLevel = btn_skip;
  handler->btn_openSoapEditor = btn_editor;
  handler->icon_giftBox = gift;
  handler->btn_setting = btn_setting;
  handler->keysUi = keys_ui;
  handler->progressPanel = progress;

  // The level-end controller with its own objects, then what belongs to other components.
  game_manager_content::Handed handed;
  handed.canvas = canvas;
  handed.camera1 = cam;
  handed.knife = knife;
  handed.knifeRight = kKnifeHome;
  // The left-hand home mirrors the right-hand one across x = 0, with the same z and a height of 0.
  handed.knifeLeft = {-kKnifeHome.x, 0.0f, kKnifeHome.z};
  GameManager* gm = game_manager_content::build(handed);
  Object* gm_object = &gm->object();
  // The knife store on the knife panel (the shared state switches it off at its creation).
  KnifeSelection* knife_store = knife_panel_content::build(*gm);
  gm->touchHandler = handler;
  gm->windowManager = window_manager;
  gm->txt_currency = currency;
  // The same holders also go to the shared state as UI_KEYS, and LevelEndChestHost reads them from
  // here, so their order must stay that of the display from left to right.
  gm->keys = holders;
  gm->audioSourceCoinCollect = sound(audio, "coin_collect");
  // Sprite names count from 1 and slots from 0: "special_knife1" goes into slot 0, where
  // SpecialKnifeSprite(1) looks for it.
  for (int n = 1; n <= GameManager::kSpriteSlots; ++n) {
    const auto i = static_cast<std::size_t>(n - 1);
    gm->special_knifes[i] = engine::Sprite::named("special_knife" + std::to_string(n));
    gm->special_knifes_highres[i] = engine::Sprite::named("special_knife_highres" + std::to_string(n));
    gm->rare_knifes[i] = engine::Sprite::named("rare_knife" + std::to_string(n));
  }
  // No soap maker in the scene yet: the controller leaves its offer aside without one.
  gm->canvas_soapEditor = nullptr;
  gm->camera_soapEditor = nullptr;
  // The reward variants, hidden by the controller at its start.
  Object* mini_game = engine::Resources::instantiate(minigame_content::kMiniGameObject, canvas);
  // The template may yield nothing. The manager is then null, and the slider steps below are
  // passed over.
  auto* mini_manager = mini_game ? mini_game->get_component<MiniGameManager>() : nullptr;
  gm->MiniGame = mini_game;
  gm->miniGManager = mini_manager;
  if (mini_manager) {
    if (Object* flat = mini_manager->Flat_MiniGame.get()) gm->MGSFlat = flat->get_component<MiniGameSlideFlat>();
    if (Object* k = mini_manager->Knife_MiniGame.get()) gm->MGSKnife = k->get_component<MiniGameSlideFlat>();
  }
  // The key chest (hidden: showing it through the window stack fills it), its host beside the
  // controller.
  auto* chest_host = gm_object->add_component<LevelEndChestHost>();
  // The host was added to the controller's object without a target and answers nothing until this
  // is set.
  chest_host->gameManager = gm;
  Object* chest_window = engine::Resources::instantiate(chest_content::kChestWindow);
  if (ChestPanel* chest = chest_window ? chest_window->get_component<ChestPanel>() : nullptr) {
    // The chest receives the host and not the controller. Its field holds a plain component, so
    // the type does not stop a wrong one from being assigned.
    chest->gameManager = Ref<engine::Component>(chest_host);
    chest->slicing = blade;
    chest->knife_model = handler->knife_model;
    // Taken from the controller after game_manager_content::build has run, which is where the
    // controller and its own objects come from.
    chest->coinTargetPosition = gm->coinTargetPosition;
  }
  // May be null when the chest template yields nothing; the sliders below are then given the same
  // null.
  gm->priceMachine = chest_window;
  // The sliders take no tap while the chest is shown.
  if (mini_manager)
    for (Object* slider : {mini_manager->Flat_MiniGame.get(), mini_manager->Knife_MiniGame.get()})
      if (auto* slide = slider ? slider->get_component<MiniGameSlideFlat>() : nullptr) slide->priceMachine = chest_window;
  // The settings window: opened from the heads-up button, its hand switch places the knife.
  gm->settingsPanel = settings_panel;
  // The controller's own hand button is hidden first, since the next step overwrites the only
  // field through which it is reached here.
  if (Object* own_hand = gm->btn_switchHand.get()) own_hand->set_active(false);
  if (Object* hand = settings_panel->find_child("btn_switchHand")) {
    gm->btn_switchHand = hand;
    // The click handlers hold weak references and look the target up at each click, so a button
    // that outlives the controller does nothing.
    engine::Ref<GameManager> gm_ref = gm;
    hand->get_component<engine::Button>()->on_click().add([gm_ref] {
      if (GameManager* g = gm_ref.get()) g->SwitchHand();
    });
  }
  engine::Ref<Object> settings_ref = settings_panel;
  btn_setting->get_component<engine::Button>()->on_click().add([settings_ref] {
    // The check keeps a second tap from putting the settings panel on the window stack twice.
    if (Object* panel = settings_ref.get(); panel && !WindowManager::IsOpen(panel)) WindowManager::AddWindow(panel);
  });
  if (Object* close = settings_panel->find_child("btn_close")) {
    engine::Ref<WindowManager> wm_ref = window_manager;
    // Closing goes through the window manager and not through set_active, so that the stack learns
    // that the window has gone.
    close->get_component<engine::Button>()->on_click().add([wm_ref, settings_ref] {
      if (WindowManager* wm = wm_ref.get()) wm->CloseMe(settings_ref.get());
    });
  }

  // The end panels' buttons call the level-end controller, as the scene's click lists would.
  {
    engine::Ref<GameManager> gm_ref = gm;
    // Accepts a missing object and passes over it, so optional panels need no test at the call. An
    // object without a button is given one, which lets a bare panel act as a tap area. The method
    // is called through the weak reference.
    auto bind = [&](Object* o, void (GameManager::*fn)()) {
      if (!o) return;
      auto* b = o->get_component<engine::Button>();
      if (!b) {
        // A button needs a graphic to be hit, and an image already present is kept.
        if (!o->get_component<engine::Image>()) o->add_component<engine::Image>();
        b = o->add_component<engine::Button>();
      }
      b->on_click().add([gm_ref, fn] {
        if (GameManager* g = gm_ref.get()) (g->*fn)();
      });
    };
    // The heads-up buttons.
    bind(btn_skip, &GameManager::SkipLevel);
    // The right-hand and left-hand versions call the same method, so a change of hand alters only
    // the place of the button.
    bind(btn_moreApps, &GameManager::ShowMoreApps);
    bind(btn_moreAppsLeft, &GameManager::ShowMoreApps);
    bind(btn_selectKnife, &GameManager::OpenKnifePanel);
    bind(btn_selectKnifeLeft, &GameManager::OpenKnifePanel);
    bind(btn_editor, &GameManager::WatchOpenSoapEditorAd);
    // The slash descends one level: the button is sought inside the child "ThingsToHide" of the
    // results panel.
    if (Object* results = gm->gameOver_panel.get()) bind(results->find_child("ThingsToHide/btn_selectKnife"), &GameManager::OpenKnifePanel);
    bind(gm->btn_peelingContinue.get(), &GameManager::ContinuePeeling);
    bind(gm->btn_bonusContinue.get(), &GameManager::ContinueBonus);
    bind(gm->btn_glitterContinue.get(), &GameManager::EndGlitter);
    bind(gm->panel_soapEditLevel.get(), &GameManager::ContinueSoapEdit);
    if (Object* bonus = gm->panel_bonusLevel.get()) {
      bind(bonus->find_child("btn_skip"), &GameManager::ContinueBonus);
      bind(bonus->find_child("btn_watchVideo"), &GameManager::WatchBonusAd);
    }
    // The full box's offer continues like the results panel's own button.
    if (Object* results = gm->gameOver_panel.get())
      if (Object* offer = results->child(1); offer && !offer->get_component<UINextButton>())
        offer->add_component<UINextButton>();
  }

  // The tutorial overlay: its demo knife sweeps over the bar from the knife's home side.
  auto* tutorial = canvas_tutorial->add_component<Tutorial>();
  // The sweep runs from 2.4 down to -2.0, a path of 4.4 units.
  tutorial->tutorialStartPos = 2.4f;
  tutorial->tutorialEndPos = -2.0f;
  tutorial->playerMovementSpeed = 3.0f;
  // The demo knife and the real one are separate objects, and the tutorial is given both along
  // with the main canvas it hides.
  tutorial->knife_tutorial = knife_tutorial;
  tutorial->knife_main = knife;
  tutorial->canvasMain = canvas;
  tutorial->backgrnd_tutorial = backgrnd_tutorial;
  tutorial->windowManager = window_manager;
  {
    engine::Ref<Tutorial> tutorial_ref = tutorial;
    btn_skipTutorial->get_component<engine::Button>()->on_click().add([tutorial_ref] {
      if (Tutorial* t = tutorial_ref.get()) t->SkipTutorial();
    });
  }

  // The field holds a plain component reference, so the controller has to be converted explicitly.
  window_manager->gameManager = Ref<engine::Component>(gm);
  window_manager->tutorial = tutorial;
  window_manager->exitPopUp = engine::Resources::instantiate(ExitPopUp::kTemplate, canvas);
  // Woken only now, with the controller, the tutorial and the exit popup set.
  window_object->set_active(true);
  // Closed coupons waiting for the player open their reward window at the first frame.
  coupon_reward_content::add_launcher(window_object, canvas);

  handler->gameManager = gm;
  // The entries have no names, so their order is what tells them apart. They are copied as they
  // stand now, which is why this follows the controller's build.
  handler->gameManagerObjects = {gm->glitterBonusPanelSimple, gm->soapEditorBtn, gm->soapEditPanle, gm->thingsToHide};

  blade->img_progressBar_old = bar_old;
  blade->img_progressBar_new = bar_new;
  // Five cutting sounds, "cut1" to "cut5", each with a source of its own, so that one cut need not
  // break off the sound of another.
  for (int i = 0; i < 5; ++i) blade->audioSource.push_back(sound(audio, "cut" + std::to_string(i + 1), 0.3f));
  blade->key_collect = sound(audio, "key_collect");
  // A second source with the clip name already used for the controller, so the blade and the
  // controller can each play it without stopping the other.
  blade->coin_collect = sound(audio, "coin_collect");
  blade->sweep = sound(audio, "sweep");
  blade->glitteringAudio = sound(audio, "glittering", 0);
  // The blade gets the icons inside the holders, while the controller and the shared state get the
  // holders themselves.
  blade->img_key = key_icons;
  blade->coin_img = coin_img;
  blade->remark_txt = remark;

  // Placed here because it needs the coin display, the controller and the parent of the knife
  // models, all of which exist by now.
  place_bonus_features(canvas, coin_img, &currency->object(), gm, handler->knife_model.get());

  Object* shared_object = engine::create_object("SingletonClass");
  // Kept off until the last field is set, since waking the shared state also acts on scene objects
  // such as the knife store.
  shared_object->set_active(false);
  auto* s = shared_object->add_component<SingletonClass>();
  s->remark_string = Slicing::praise_keys();
  s->remark_txt = remark;
  s->UI_KEYS = holders;
  s->particleCollider = glitter_effect;
  s->peelingAudio = peeling;
  s->txt_currency = currency;
  s->canvasTutorial = canvas_tutorial;
  s->canvasMain = canvas;
  s->knife_main = knife;
  s->knife_tutorial = knife_tutorial;
  s->backgrnd_tutorial = backgrnd_tutorial;
  s->SmoothKnife = true;
  s->autoNextLevel = true;
  s->firstRV = false;
  s->knifeResistance = true;
  s->bounce = false;
  s->AutoCutPanle = auto_cut;
  s->cleanCollider = clean;
  s->deafultCollider = fallback;
  s->touchHandler = handler;
  s->gameManager = gm;
  s->windowManager = window_manager;
  s->AB_TEST_GROUPA = "A";
  s->AB_TEST_GROUPB = "B";
  s->AB_TEST_GROUPC = "C";
  s->AB_TEST_GROUPD = "D";
  // Knife physics per model: the first knife is the plain one (type 2); then heavy (0),
  // light (3) and one that keeps the previous feel (1).
  const int types[] = {2, 0, 3, 1};
  // The four types repeat over the models: the first knife gets 2, the second 0, the third 3, the
  // fourth 1 and the fifth 2 again. The list has one entry per model, so it grows with
  // kKnifeModels.
  for (int n = 0; n < kKnifeModels; ++n) s->knifeType.push_back(types[n % 4]);
  // As with the handler's list, position gives each entry its meaning, and the references are
  // copied at this point. The store is converted to a plain component to fit among the objects.
  s->controllerObjects = {gm->knifePanel, Ref<engine::Component>(knife_store), gm->soapEditorBtn, gm->soapEditPanle,
                          gm->thingsToHide, handler->knife_model};
  // The last step of the build: what the shared state touches on waking has been created and
  // joined up by then.
  shared_object->set_active(true);
}

}  // namespace main_scene
