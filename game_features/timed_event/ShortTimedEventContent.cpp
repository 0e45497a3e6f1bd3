/*
 * Builds the event's content in code. register_templates puts the settings in place, then the
 * animator controller, then one builder per template. When a template is instantiated, its builder
 * runs build_widget, which assembles the object tree from the small element helpers and wires the
 * pieces into the ShortTimedEvent component. From then on ShortTimedEventControls reads the
 * widget's phase and switches the buttons and the award panel, while each button calls back into
 * the widget.
 */
#include "game_features/timed_event/ShortTimedEventContent.h"

#include <memory>
#include <string>

#include "engine/anim/animator.h"
#include "engine/anim/animator_controller.h"
#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/render/screen.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "game/settings/Timer.h"
#include "game_features/timed_event/ShortTimedEvent.h"

namespace short_timed_event_content {

using Wexmoor::ShortTimedEvent::ShortTimedEvent;
using Wexmoor::ShortTimedEvent::ShortTimedEventConfig;

namespace {

// Shows the widget's controls for the phase it is in, as its animations would.
class ShortTimedEventControls : public engine::Component {
 public:
  // Filled in by build_widget. Each reference is tested before use, so an empty one is skipped.
  engine::Ref<ShortTimedEvent> widget;
  engine::Ref<engine::Object> claim, reward, open, collect;

  // Visibility is worked out afresh from the phase at each call, so no tap handler or routine has
  // to hide or show a button itself.
  void late_update() override {
    const ShortTimedEvent* w = widget.get();
    if (!w) return;
    using P = ShortTimedEvent::Phase;
    const P p = w->phase();
    show(claim, p == P::ReadyIdle);
    // The panel is the parent of the open and collect buttons, so its span must include both of
    // theirs: ShowReward shows it with open, CollectReadyIdle with collect, and CollectReady and
    // Collect show it with neither.
    show(reward, p == P::ShowReward || p == P::CollectReady || p == P::CollectReadyIdle || p == P::Collect);
    show(open, p == P::ShowReward);
    show(collect, p == P::CollectReadyIdle);
  }

 private:
  static void show(const engine::Ref<engine::Object>& o, bool on) {
    // Objects are switched only on a change, since this runs over and over with the same answer.
    if (engine::Object* obj = o.get(); obj && obj->active_self() != on) obj->set_active(on);
  }
};

// Does nothing once the controller can be loaded, which makes repeated registration harmless. The
// names come from ShortTimedEvent::StateName, once for each flow, so a phase added to the enum
// needs a line here as well.
void register_controller() {
  if (engine::AnimatorController::load(kController)) return;
  auto c = std::make_shared<engine::AnimatorController>(kController);
  for (bool present : {false, true}) {
    using P = ShortTimedEvent::Phase;
    c->add_state(ShortTimedEvent::StateName(P::Countdown, present), 1.0f, true);
    c->add_state(ShortTimedEvent::StateName(P::Ready, present), 0.5f);
    c->add_state(ShortTimedEvent::StateName(P::ReadyIdle, present), 1.0f, true);
    c->add_state(ShortTimedEvent::StateName(P::ShowReward, present), 0.5f);
    c->add_state(ShortTimedEvent::StateName(P::CollectReady, present), 0.4f);
    c->add_state(ShortTimedEvent::StateName(P::CollectReadyIdle, present), 0.6f, true);
    c->add_state(ShortTimedEvent::StateName(P::Collect, present), 0.5f);
  }
  engine::AnimatorController::register_asset(c);
}

// Positions and sizes are fractions of the screen, not of the parent: on a 1000 by 2000 screen the
// widget root (0.02, 0.3, 0.16, 0.1) becomes 20, 600, 160, 200. The screen size is read once, at
// creation.
engine::Object* element(engine::Object* parent, const char* name, float x, float y, float w, float h) {
  const float sw = static_cast<float>(engine::Screen::width()), sh = static_cast<float>(engine::Screen::height());
  return engine::create_ui_element(parent, name, {x * sw, y * sh, w * sw, h * sh});
}

engine::Image* image(engine::Object* parent, const char* name, float x, float y, float w, float h, bool filled = false) {
  auto* i = element(parent, name, x, y, w, h)->add_component<engine::Image>();
  // Pictures do not take taps; the award picture lies inside the area of the open button and would
  // otherwise compete with it.
  i->set_raycast_target(false);
  if (filled) {
    i->set_type(engine::ImageType::Filled);
    i->set_fill_method(engine::FillMethod::Radial360);
    i->set_fill_amount(0);
  }
  return i;
}

engine::Text* text(engine::Object* parent, const char* name, float x, float y, float w, float h) {
  auto* t = element(parent, name, x, y, w, h)->add_component<engine::Text>();
  t->set_raycast_target(false);
  return t;
}

// Hidden at first; ShortTimedEventControls shows it in its phase. Unlike image(), the picture here
// stays a tap target, because it is what the player presses.
engine::Object* button(engine::Object* parent, const char* name, float x, float y, float w, float h,
                       void (ShortTimedEvent::*tap)(), ShortTimedEvent* widget) {
  engine::Object* o = element(parent, name, x, y, w, h);
  o->add_component<engine::Image>()->set_sprite(engine::Sprite::named(name));
  // The handler holds a handle, not the raw pointer, so a tap that arrives when the widget is gone
  // does nothing.
  engine::Ref<ShortTimedEvent> ref = widget;
  o->add_component<engine::Button>()->on_click().add([ref, tap] {
    if (ShortTimedEvent* w = ref.get()) (w->*tap)();
  });
  o->set_active(false);
  return o;
}

// The template being built; it decides which optional references the widget receives.
enum class Kind { Coins, Knife, Present };

// All kinds get the same children in the same order, so a child's index means the same thing in
// each template. What differs is which optional references are set.
engine::Object* build_widget(engine::Object* parent, const char* name, Kind kind) {
  engine::Object* root = element(parent, name, 0.02f, 0.3f, 0.16f, 0.1f);
  root->set_active(false);  // shown by the manager once configured
  root->add_component<engine::Animator>()->set_controller(kController);
  auto* ste = root->add_component<ShortTimedEvent>();
  root->add_component<Timer>();
  ste->timer = image(root, "timer", 0.02f, 0.3f, 0.16f, 0.1f, true);
  ste->timerText = text(root, "txt_timer", 0.02f, 0.3f, 0.16f, 0.04f);
  ste->timerAward = image(root, "timerAward", 0.06f, 0.34f, 0.06f, 0.05f);
  engine::Text* amount_timer = text(root, "txt_coinsAmountTimer", 0.12f, 0.34f, 0.06f, 0.04f);
  // The text object exists in the knife widget too, but without a reference the widget has no
  // amount text to fill.
  if (kind != Kind::Knife) ste->coinsAmountTimerText = amount_timer;
  engine::Image* knife_fill = image(root, "knifeFill", 0.06f, 0.34f, 0.06f, 0.05f, true);
  // Coins and present widgets hold no reference to this fill, so it is switched off.
  if (kind == Kind::Knife) ste->knifeFill = knife_fill;
  else knife_fill->object().set_active(false);
  auto* controls = root->add_component<ShortTimedEventControls>();
  controls->widget = ste;
  controls->claim = button(root, kClaimButton, 0.02f, 0.3f, 0.16f, 0.1f, &ShortTimedEvent::Claim, ste);
  engine::Object* reward = element(root, "Reward", 0.25f, 0.4f, 0.5f, 0.25f);
  reward->set_active(false);
  controls->reward = reward;
  ste->award = image(reward, "award", 0.4f, 0.5f, 0.2f, 0.12f);
  engine::Text* amount = text(reward, "txt_coinsAmount", 0.4f, 0.45f, 0.2f, 0.04f);
  if (kind != Kind::Knife) ste->coinsAmountText = amount;
  controls->open = button(reward, kOpenButton, 0.3f, 0.4f, 0.4f, 0.25f, &ShortTimedEvent::TapToOpen, ste);
  controls->collect = button(reward, kCollectButton, 0.35f, 0.4f, 0.3f, 0.05f, &ShortTimedEvent::Collect, ste);
  // The box is the award panel itself under a second reference, not another object.
  if (kind == Kind::Present) ste->mystery_box = reward;
  return root;
}

}  // namespace

// Award number n picks entry n of the list for the award setting. In the coins list 4 gives 300,
// and 5 is past the end, so the default of 400 applies.
ShortTimedEventConfig shipped_settings() {
  ShortTimedEventConfig c;
  c.presentFlow = kPresentFlow;
  c.knifeFlow = kKnifeFlow;
  c.coinFlow = kCoinFlow;
  c.coinAwardsCoinsOnly = {100, 150, 200, 250, 300};
  c.coinAwardsMixed = {0, 150, 250, 0, 300, 0, 500};
  c.coinAwardsKnivesOnly = {50, 50, 50, 50, 50, 50, 50, 50, 50};
  c.defaultInterval = 5;
  c.defaultCoinsAward = 400;
  return c;
}

void register_templates() {
  // An asset registered earlier is kept, so other settings can be supplied by adding them before
  // this call.
  if (!engine::Resources::has_asset(ShortTimedEventConfig::kAssetName))
    engine::Resources::add_asset<ShortTimedEventConfig>(ShortTimedEventConfig::kAssetName,
                                                        std::make_shared<ShortTimedEventConfig>(shipped_settings()));
  register_controller();
  engine::Resources::add_template(kCoinFlow, [](engine::Object* p) { return build_widget(p, kCoinFlow, Kind::Coins); });
  engine::Resources::add_template(kKnifeFlow, [](engine::Object* p) { return build_widget(p, kKnifeFlow, Kind::Knife); });
  engine::Resources::add_template(kPresentFlow, [](engine::Object* p) { return build_widget(p, kPresentFlow, Kind::Present); });
}

}  // namespace short_timed_event_content
