#pragma once
// The timed reward event's widget: counts the interval down while the player plays (time away
// from the game, measured on the calendar clock, counts too, up to the interval), shows that the
// award is ready, and pays it after three taps: Claim, TapToOpen, Collect. Its elapsed time is
// kept under "STE_StartTime" when it goes before the award was collected, so the next widget
// goes on from there.
//
// Collect pays once: a second tap, or the widget enabled again after paying, pays nothing more
// and advances the award number no further; the stored keys are saved as they change.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/async/routine.h"
#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/support/dates.h"
#include "engine/ui/graphic.h"
#include "game_features/FeatureEvents.h"
#include "game_features/timed_event/ShortTimedEventTypes.h"

class Timer;

namespace Wexmoor::ShortTimedEvent {

class ShortTimedEventsManager;

class ShortTimedEvent : public engine::Component {
 public:
  static inline engine::Event<>& EventEnded = feature_events::short_timed_event::EventEnded;

  // Phases of the widget, each an animator state of the surprise-box or the visible widget.
  enum class Phase { Countdown, Ready, ReadyIdle, ShowReward, CollectReady, CollectReadyIdle, Collect };
  static const char* StateName(Phase phase, bool presentFlow);

  engine::Ref<ShortTimedEventsManager> ste_Manager;
  engine::Ref<engine::Image> timer;
  engine::Ref<engine::Image> knifeFill;  // optional
  engine::Ref<engine::Text> timerText;  // handed to the countdown text
  int coinsAmount = 0;
  engine::Ref<engine::Text> coinsAmountTimerText;  // optional
  engine::Ref<engine::Text> coinsAmountText;       // optional
  engine::Ref<engine::Image> timerAward;
  engine::Ref<engine::Image> award;
  engine::Ref<engine::Object> mystery_box;
  std::vector<std::string> ContainedItems;
  std::vector<engine::Ref<engine::Object>> containedItemsPool;
  engine::Ref<engine::Object> spawnedCoin;
  std::string coin_template;
  bool isPresentFlow = false;
  float timerInterval = 0;
  float startTime = 0;
  AwardType awardType = AwardType::CoinsOnly;
  int currentKnifeAward = 0;
  engine::Ref<engine::Object> knife_model;
  engine::Ref<engine::Animator> anim;
  bool collectionComplete = false;
  engine::Ref<Timer> visualTimer;
  float counter = 0;
  bool isFirstEnable = true;
  std::optional<engine::Instant> prePauseTime;
  engine::Ref<engine::Object> temp_mysteryBox;

  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;
  void on_application_focus(bool focused) override;

  void Init();
  void Claim();
  void TapToOpen();
  void Collect();

  // Coin-burst operations, kept for widget animations that may call them.
  void SpawnCoins(int coins);
  void DelayWinningText();
  void Delay(int coins);
  void ShowContainedItems();

  Phase phase() const { return phase_; }
  bool Paid() const { return paid_; }

 private:
  engine::Routine EventCycle();
  engine::Routine Countdown(float interval, float start);
  engine::Routine ReadyPhase();
  engine::Routine ReadyIdlePhase();
  engine::Routine ShowRewardPhase();
  engine::Routine CollectReadyPhase();
  engine::Routine CollectPhase(float length);
  engine::Routine DelayRoutine(int coins);
  float Play(Phase phase);
  void SetFills();
  void SendEvent(const char* name, bool withTimer) const;
  void CollectKnife();
  void StartPhase(engine::Routine routine);

  Phase phase_ = Phase::Countdown;
  bool paid_ = false;
  bool cyclePending_ = false;  // started while hidden
  engine::RoutineId cycle_ = 0;
  engine::RoutineId tap_ = 0;
};

}  // namespace Wexmoor::ShortTimedEvent
