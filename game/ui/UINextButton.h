#pragma once
// A button of the results panel or of the present. A click raises one of seven program-wide
// events one frame later, chosen by the name of the button's own object; the level-end
// controller and the present listen to them, so the buttons need no reference to either.
//
// A tap that comes again before the first one has finished is dropped, so that a claim or a
// continue pays and advances once:
//   - while this button's raise is still pending (two clicks within one frame raise once);
//   - once a choice has left the button's window (the nearest open window above the button,
//     else the button's own object), every button of that window waits until the window has
//     been hidden and shown again. Only the present's doubling offer (WatchAdMystery) keeps
//     its window open for further choices.
#include <string>
#include <string_view>

#include "engine/async/routine.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "game/GameEvents.h"

class UINextButton : public engine::Component {
 public:
  // In declaration order.
  static inline engine::Event<>& ButtonPressed = game_events::next_button::ButtonPressed;
  static inline engine::Event<>& SkipButtonPressed = game_events::next_button::SkipButtonPressed;
  static inline engine::Event<>& GetCoinButtonPressed = game_events::next_button::GetCoinButtonPressed;
  static inline engine::Event<>& GetDoubleCoinButtonPressed = game_events::next_button::GetDoubleCoinButtonPressed;
  static inline engine::Event<>& SkipMystery = game_events::next_button::SkipMystery;
  static inline engine::Event<>& WatchAdMystery = game_events::next_button::WatchAdMystery;
  static inline engine::Event<>& NextLevelDefoult = game_events::next_button::NextLevelDefoult;

  // The frame routine a button of this object name starts (names compare exactly, first
  // match in table order; any other name gives "TriggerButtonPress").
  static const char* RoutineFor(std::string_view objectName);

  UINextButton();
  // Binds the click handler to the button on the same object (once, at creation).
  void awake() override;
  void on_enable() override { pending_ = false; }
  void on_disable() override { pending_ = false; }

  engine::Routine TriggerWatchAd();
  engine::Routine TriggerSkipMystery();
  engine::Routine TriggerSkipButtonPress();
  engine::Routine TriggerGetCoinsButtonPress();
  engine::Routine TriggerGetDoubleCoinsButtonPress();
  engine::Routine TriggerGetNextLevelDefoultButtonPress();
  engine::Routine TriggerButtonPress();

  // Forgets every listener of the seven events (a new run of the game).
  static void Reset();

 private:
  void OnClick();
  engine::Routine Trigger(engine::Event<>& event);

  std::string routine_;
  bool pending_ = false;
  engine::Subscription click_;
};
