// The mystery-box template and what it is made of.
//
//   "mystery_box"
//     0 "Present"        animator "Present", PresentAnimator, box collider, the burst's sound
//         "FX"           parent of the effect copies
//     1 "Canvas"         the box's interface
//         0 "btn_tapBox"           full-screen tap control: PresentAnimator::open
//         1 "img_coin"             the coin icon the flying coins go to
//         2 "txt_coins"            the coin balance
//         3 "txt_skipMystery"      the skip (close) button and its label
//         4 "txt_tapToOpen"
//         5 "txt_winning"          animator "PresentWinningText" with "show_winning"
//         6 "WatchAd"              animator "PresentButtons" with "btn_pressed"
//             "btn_watchAdMystery" the doubling button
//         7 "Continue"             the continue control, shown by the level-end controller
//     2 "ParticleEffect"  the celebration after the doubling video
#include <memory>

#include "engine/anim/animator_controller.h"
#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/physics/physics.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "game/ui/UINextButton.h"
#include "game_features/present/CoinCollection.h"
#include "game_features/present/PresentAnimator.h"
#include "game_features/present/rotation.h"

namespace present_content {

namespace {

// Each controller is built only when none is registered under its name, so a second call keeps the
// first ones. The state names are a contract: PresentAnimator plays a state by the name of its
// AnimNames value, and rotation::CoinTxt plays "CubeFade", so renaming one here means renaming it
// there.
void register_controllers() {
  if (!engine::AnimatorController::load(kPresentController)) {
    auto c = std::make_shared<engine::AnimatorController>(kPresentController);
    c->add_state("Idle", 1.0f, true);
    c->add_state("Breath", 1.0f, true);
    c->add_state("Jump", 0.5f);
    c->add_state("Open", 1.0f);
    c->add_state("Explode", 0.5f);
    c->add_state("Close", 0.5f);
    c->add_state("CubeFade", 0.5f);
    // The event times equal the lengths given to "Open" and "Close" above, so IsOpened and
    // IsClosed come as those animations end. Change a length and its event time together.
    c->add_event("Open", 1.0f, "IsOpened");
    c->add_event("Close", 0.5f, "IsClosed");
    engine::AnimatorController::register_asset(c);
  }
  if (!engine::AnimatorController::load(kWinningTextController)) {
    auto c = std::make_shared<engine::AnimatorController>(kWinningTextController);
    c->add_state("Hidden", 1.0f, true);
    c->add_state("mystery_winning_text", 0.5f);
    c->add_bool("show_winning");
    // The bool alone starts the text animation. No transition leads back to "Hidden", so clearing
    // "show_winning" later does not by itself hide the text again.
    c->add_transition("Hidden", "mystery_winning_text").conditions.push_back({"show_winning", engine::ConditionMode::If, 0});
    engine::AnimatorController::register_asset(c);
  }
  if (!engine::AnimatorController::load(kButtonsController)) {
    auto c = std::make_shared<engine::AnimatorController>(kButtonsController);
    c->add_state("Idle", 1.0f, true);
    c->add_state("Pressed", 0.3f);
    c->add_bool("btn_pressed");
    c->add_transition("Idle", "Pressed").conditions.push_back({"btn_pressed", engine::ConditionMode::If, 0});
    engine::AnimatorController::register_asset(c);
  }
}

// Builds the whole tree first and wires PresentAnimator last, when the objects it refers to exist.
// Rectangles are x, y, width, height, worked out from the screen size at build time; on a screen
// 1080 wide the skip button starts at 540 - 200 = 340 and ends at 740, which centres it. A later
// change of screen size is not followed here.
engine::Object* build_box(engine::Object* parent) {
  const float w = static_cast<float>(engine::Screen::width());
  const float h = static_cast<float>(engine::Screen::height());
  engine::Object* root = engine::create_object(kMysteryBox, parent);

  engine::Object* present = root->create_child("Present");
  present->add_component<engine::BoxCollider>()->set_size(glm::vec3(2.0f));
  present->add_component<engine::Animator>()->set_controller(kPresentController);
  // The source sits on the same object as PresentAnimator because the coin burst plays its own
  // object's source.
  engine::AudioSource* sound = present->add_component<engine::AudioSource>();
  sound->set_clip("coin_burst");
  sound->set_clip_length(0.5f);
  engine::Object* fx = present->create_child("FX");

  engine::Object* canvas = root->create_child("Canvas");
  canvas->add_component<engine::Canvas>()->set_sort_order(10);
  engine::Object* tap = engine::create_ui_element(canvas, "btn_tapBox", {0, 0, w, h});
  // Alpha 0 keeps the tap control invisible while its image still covers the full screen. The icon
  // and the plain texts below turn their raycast target off so that they do not take taps meant
  // for it.
  tap->add_component<engine::Image>()->set_color(engine::Color{0, 0, 0, 0});
  engine::Button* tapButton = tap->add_component<engine::Button>();
  engine::Object* coinIcon = engine::create_ui_element(canvas, "img_coin", {60, h - 160, 100, 100});
  coinIcon->add_component<engine::Image>()->set_raycast_target(false);
  engine::Text* coins = engine::create_ui_element(canvas, "txt_coins", {170, h - 160, 300, 100})->add_component<engine::Text>();
  coins->set_raycast_target(false);
  engine::Object* skip = engine::create_ui_element(canvas, "txt_skipMystery", {w / 2 - 200, 150, 400, 120});
  skip->add_component<engine::Image>();
  skip->add_component<engine::Text>();
  skip->add_component<engine::Button>();
  skip->add_component<UINextButton>();
  // Starts hidden, like the doubling button below; PresentAnimator receives both and offers them
  // only once the box has been opened.
  skip->set_active(false);
  engine::Object* tapToOpen = engine::create_ui_element(canvas, "txt_tapToOpen", {w / 2 - 300, 400, 600, 100});
  tapToOpen->add_component<engine::Text>()->set_raycast_target(false);
  engine::Object* winning = engine::create_ui_element(canvas, "txt_winning", {w / 2 - 400, h - 500, 800, 150});
  winning->add_component<engine::Text>()->set_raycast_target(false);
  winning->add_component<engine::Animator>()->set_controller(kWinningTextController);
  engine::Object* watchGroup = engine::create_ui_element(canvas, "WatchAd", {w / 2 - 250, 320, 500, 150});
  watchGroup->add_component<engine::Animator>()->set_controller(kButtonsController);
  engine::Object* watch = engine::create_ui_element(watchGroup, "btn_watchAdMystery", {w / 2 - 250, 320, 500, 150});
  watch->add_component<engine::Image>();
  watch->add_component<engine::Button>();
  watch->add_component<UINextButton>();
  // Only the button is hidden. Its parent group stays active and carries the animator with
  // "btn_pressed".
  watch->set_active(false);
  engine::create_ui_element(canvas, "Continue", {w / 2 - 200, 150, 400, 120})->set_active(false);

  engine::Object* celebration = root->create_child("ParticleEffect");
  // Neither waking nor the build starts the celebration: play-on-awake is off and the object is
  // inactive until the level-end controller shows it.
  celebration->add_component<engine::ParticleSystem>()->set_play_on_awake(false);
  celebration->set_active(false);

  PresentAnimator* p = present->add_component<PresentAnimator>();
  p->FXRoot = fx;
  p->ContainedItems = {kContainedItem};
  // Both effect lists name the same template but fill separate pools. The idle copies loop; the
  // clicked ones keep the default flag and play once.
  p->IdleFX = {kSparkles};
  p->IsIdleFXLoop = true;
  p->ClickedFX = {kSparkles};
  p->btn_watchAd = watch;
  p->btn_skip = skip;
  p->txt_winning = winning;
  p->txt_tapToOpen = tapToOpen;
  p->obj_particleEffect = celebration;
  p->coin_template = kFlyingCoin;
  p->txt_coins = coins;
  p->audioSource = sound;
  // The callback holds a Ref instead of a raw pointer, so a tap that arrives after the component
  // is gone finds null and does nothing.
  engine::Ref<PresentAnimator> box = p;
  // The subscription lives with the button's event, which goes with the box.
  tapButton->on_click().add([box] {
    if (PresentAnimator* target = box.get()) target->open();
  });
  return root;
}

}  // namespace

// Registers factories only; no box is built here. The controllers go first so that the names
// passed to set_controller are known by the time a factory runs.
void register_templates() {
  register_controllers();
  engine::Resources::add_template(kMysteryBox, build_box);
  engine::Resources::add_template(kContainedItem, [](engine::Object* parent) {
    engine::Object* item = engine::create_object(kContainedItem, parent);
    // The child must be called "coin": PresentAnimator looks it up by that name as the burst's
    // origin, and without an origin the amount is paid with no flying coins. At 90 degrees per
    // second the cube turns once in 4 seconds.
    engine::Object* cube = item->create_child("coin");
    cube->add_component<engine::WorldText>();
    cube->add_component<rotation>()->speed = 90;
    return item;
  });
  engine::Resources::add_template(kFlyingCoin, [](engine::Object* parent) {
    engine::Object* coin = engine::create_object(kFlyingCoin, parent);
    engine::RectTransform::of(*coin).set_size({60, 60});
    // A flying coin crosses the interface, so it must not catch taps on its way.
    coin->add_component<engine::Image>()->set_raycast_target(false);
    coin->add_component<CoinCollection>();
    return coin;
  });
  engine::Resources::add_template(kSparkles, [](engine::Object* parent) {
    engine::Object* o = engine::create_object(kSparkles, parent);
    engine::ParticleSystem* ps = o->add_component<engine::ParticleSystem>();
    // Copies may be built long before they are needed, so they stay silent until PresentAnimator
    // plays them after the state's delay. The loop flag is also left to it, since it differs
    // between states.
    ps->set_play_on_awake(false);
    ps->set_duration(1.0f);
    return o;
  });
}

}  // namespace present_content
