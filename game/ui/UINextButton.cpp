/*
 * Turns a click into a named frame routine. At creation each button looks its object name up in a
 * fixed table and keeps the routine name found there; an accepted click starts that routine by
 * string. The routines differ only in the event they pass to Trigger, which waits a frame and
 * raises it. The string is the sole link between the table and the constructor's registrations, so
 * both must spell it alike.
 */
#include "game/ui/UINextButton.h"

#include <array>

#include "engine/support/log.h"
#include "engine/ui/selectable.h"
#include "game/windows/WindowHandOver.h"
#include "game/windows/WindowManager.h"

namespace {

struct Row {
  const char* objectName;
  const char* routine;
};

constexpr std::array<Row, 6> kRows{{
    {"btn_watchAdMystery", "TriggerWatchAd"},
    {"txt_skipMystery", "TriggerSkipMystery"},
    {"txt_skip", "TriggerSkipButtonPress"},
    {"GetCoins", "TriggerGetCoinsButtonPress"},
    {"Double", "TriggerGetDoubleCoinsButtonPress"},
    {"next", "TriggerGetNextLevelDefoultButtonPress"},
}};
constexpr const char* kDefaultRoutine = "TriggerButtonPress";
// The one choice that keeps its window open: the present's doubling offer.
constexpr const char* kStaysInWindow = "TriggerWatchAd";

}  // namespace

const char* UINextButton::RoutineFor(std::string_view objectName) {
  // The string_view comparison looks at characters, not addresses: "next" finds the last row,
  // while "Next" matches none and ends in the default.
  for (const Row& row : kRows)
    if (objectName == row.objectName) return row.routine;
  return kDefaultRoutine;
}

UINextButton::UINextButton() {
  register_routine("TriggerWatchAd", &UINextButton::TriggerWatchAd);
  register_routine("TriggerSkipMystery", &UINextButton::TriggerSkipMystery);
  register_routine("TriggerSkipButtonPress", &UINextButton::TriggerSkipButtonPress);
  register_routine("TriggerGetCoinsButtonPress", &UINextButton::TriggerGetCoinsButtonPress);
  register_routine("TriggerGetDoubleCoinsButtonPress", &UINextButton::TriggerGetDoubleCoinsButtonPress);
  register_routine("TriggerGetNextLevelDefoultButtonPress", &UINextButton::TriggerGetNextLevelDefoultButtonPress);
  register_routine("TriggerButtonPress", &UINextButton::TriggerButtonPress);
}

void UINextButton::awake() {
  if (click_.active()) return;
  // The name is read once, so the object needs its final name before awake; a later rename does
  // not change the event raised.
  routine_ = RoutineFor(object().name());
  engine::Button* button = object().get_component<engine::Button>();
  if (!button) {
    engine::log::error("UINextButton: \"" + object().name() + "\" has no button to bind");
    return;
  }
  click_ = button->on_click().subscribe([this] { OnClick(); });
}

void UINextButton::OnClick() {
  if (pending_) return;  // the first click's raise is still to come
  engine::Object* window = WindowHandOver::ScopeOf(object());
  // The doubling offer only reads the window's marker and leaves it unset, so a later skip in the
  // same window still passes. The other routines set the marker here, at the click, a frame before
  // their event is raised.
  if (routine_ == kStaysInWindow) {
    if (WindowHandOver::IsHandedOver(*window)) return;
  } else if (!WindowHandOver::TryHandOver(*window)) {
    return;  // a choice has already left this window
  }
  // Set only once the window has accepted the click: a dropped click starts no routine that could
  // lower the flag again.
  pending_ = true;
  start_routine(routine_);
}

// The reference must outlive the frame's wait; it does, because the callers pass static events and
// not locals.
engine::Routine UINextButton::Trigger(engine::Event<>& event) {
  co_yield nullptr;
  pending_ = false;
  if (!event.empty()) event.raise();
}

engine::Routine UINextButton::TriggerWatchAd() { return Trigger(WatchAdMystery); }
engine::Routine UINextButton::TriggerSkipMystery() { return Trigger(SkipMystery); }
engine::Routine UINextButton::TriggerSkipButtonPress() { return Trigger(SkipButtonPressed); }
engine::Routine UINextButton::TriggerGetCoinsButtonPress() { return Trigger(GetCoinButtonPressed); }
engine::Routine UINextButton::TriggerGetDoubleCoinsButtonPress() { return Trigger(GetDoubleCoinButtonPressed); }
engine::Routine UINextButton::TriggerGetNextLevelDefoultButtonPress() { return Trigger(NextLevelDefoult); }
engine::Routine UINextButton::TriggerButtonPress() { return Trigger(ButtonPressed); }

void UINextButton::Reset() {
  for (engine::Event<>* e : {&ButtonPressed, &SkipButtonPressed, &GetCoinButtonPressed, &GetDoubleCoinButtonPressed,
                             &SkipMystery, &WatchAdMystery, &NextLevelDefoult})
    e->clear();
}
