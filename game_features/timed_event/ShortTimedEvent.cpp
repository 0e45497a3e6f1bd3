/*
 * Runs a reward widget from its countdown to the payout. Init starts EventCycle, which counts down
 * and then plays the ready clips; Claim, TapToOpen and Collect each start a further phase through
 * StartPhase. Every phase plays its animator state through Play and most wait for the clip's
 * length. The elapsed time lives in counter: it survives hiding through startTime, absence from
 * the app through the focus handler, and destruction through the preferences. Collect pays once,
 * and collectionComplete then stops the widget from resuming or saving its time.
 */
#include "game_features/timed_event/ShortTimedEvent.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/storage/prefs.h"
#include "engine/support/boxed.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/SingletonClass.h"
#include "game/settings/HapticFeedbackController.h"
#include "game/settings/Timer.h"
#include "game_features/present/PresentAnimator.h"
#include "game_features/timed_event/ShortTimedEventsManager.h"
#include "publisher_bridge/QVPAnalytics.h"

namespace Wexmoor::ShortTimedEvent {

namespace {

constexpr int kBurstCoins = 6;
constexpr float kBurstInterval = 0.05f;
constexpr float kDelayBeforeBurst = 0.5f;

// Stays silent when vibration is switched off or the singleton does not exist.
void medium_pulse() {
  const SingletonClass* s = SingletonClass::instance.get();
  if (s && !s->IS_VIBRATION_OFF) HapticFeedbackController::TriggerHaptics(HapticTypes::Medium);
}

// Moves an object to the last place among its siblings.
void to_last_sibling(engine::Object& o) {
  engine::Object* parent = o.parent();
  // An object without a parent is left alone. Otherwise, detaching and attaching it again puts it
  // at the end of the parent's children.
  if (!parent) return;
  o.set_parent(nullptr, true);
  o.set_parent(parent, true);
}

// A burst of flying coins from `origin` that pays `coins` after the last one and shows the
// balance in `balance`.
engine::Routine coin_burst(engine::Object* host, std::string coinTemplate, engine::Ref<engine::Object> origin, int coins,
                           engine::Ref<engine::Text> balance) {
  // Six steps of 0.05 seconds put the payment about 0.3 seconds after the start. A missing
  // template or origin costs the visible coins but not the payment.
  for (int i = 0; i < kBurstCoins; ++i) {
    if (engine::Object* from = origin.get(); from && !coinTemplate.empty())
      if (engine::Object* coin = engine::Resources::instantiate(coinTemplate, host)) {
        coin->transform().set_position(from->transform().position());
        // Each coin removes itself after half a second, independently of this routine.
        engine::destroy(coin, 0.5f);
      }
    co_yield engine::WaitSeconds{kBurstInterval};
  }
  if (SingletonClass* s = SingletonClass::instance.get()) {
    s->UpdateCurrency(coins);
    if (engine::Text* t = balance.get()) t->set_text(std::to_string(s->CURRENCY));
  }
}

}  // namespace

// The names have to match the animator's states. They are written out because they follow no
// common numbering: Collect is number 5 for presents but 4 for coins.
const char* ShortTimedEvent::StateName(Phase phase, bool presentFlow) {
  switch (phase) {
    case Phase::Countdown: return presentFlow ? "STE_Present_1_show" : "STE_Coins_1_show";
    case Phase::Ready: return presentFlow ? "STE_Present_2_ready" : "STE_Coins_2_ready";
    case Phase::ReadyIdle: return presentFlow ? "STE_Present_2_ready_idle" : "STE_Coins_2_ready_idle";
    case Phase::ShowReward: return presentFlow ? "STE_Present_3_show_reward" : "STE_Coins_3_show_reward";
    case Phase::CollectReady: return presentFlow ? "STE_Present_4_collect_ready" : "STE_Coins_4_collect_ready";
    case Phase::CollectReadyIdle: return presentFlow ? "STE_Present_4_collect_ready_idle" : "STE_Coins_4_collect_ready_idle";
    case Phase::Collect: return presentFlow ? "STE_Present_5_collect" : "STE_Coins_4_collect";
  }
  return "";
}

// The award type, amount and interval have to be set before this call, since the first event and
// the texts read them here.
void ShortTimedEvent::Init() {
  SendEvent("ShortTimedEvent_Started", true);
  anim = object().get_component<engine::Animator>();
  if (engine::Animator* a = anim.get()) a->set_keep_state_on_disable(true);
  visualTimer = object().get_component_in_children<Timer>(true);
  if (awardType != AwardType::KnivesOnly) {
    const std::string amount = "+" + std::to_string(coinsAmount);
    if (engine::Text* t = coinsAmountTimerText.get()) t->set_text(amount);
    if (engine::Text* t = coinsAmountText.get()) t->set_text(amount);
  }
  // Under a hidden parent the cycle starts when the widget is first shown.
  if (object().active_in_hierarchy()) cycle_ = start_routine(EventCycle());
  else cyclePending_ = true;
}

// Knife awards are reported with an amount of 1. The timer value is added on request, as it is for
// the start event.
void ShortTimedEvent::SendEvent(const char* name, bool withTimer) const {
  const int level = SingletonClass::level_noOverall();
  engine::BoxedMap params;
  params.set("missionID", level);
  params.set("missionName", std::to_string(level));
  if (withTimer) {
    // Minutes, to two decimals, ties to even.
    const double minutes = static_cast<double>(timerInterval) / 60.0;
    // For example, 100 seconds are 1.6667 minutes and become 1.67, while 7.5 seconds are 0.125 and
    // become 0.12, because the tie 12.5 rounds to the even 12.
    params.set("Timer", std::nearbyint(minutes * 100.0) / 100.0);
  }
  params.set("DisplayType",
             ShortTimedEventsManager::displayType != DisplayType::SurpriseBox ? "Visible award" : "Surprise box");
  params.set("AwardType", awardType != AwardType::KnivesOnly ? "Coins" : "Knife");
  params.set("Amount", awardType != AwardType::KnivesOnly ? coinsAmount : 1);
  Wexmoor::QVPlugins::QVPAnalytics::LogEvent(Wexmoor::QVPlugins::QVPAnalytics::kFirebase, name, &params, false, false);
}

// Returns the clip length for the caller to wait on. Without an animator it is 0, so the phases
// still run through, just without a pause.
float ShortTimedEvent::Play(Phase phase) {
  phase_ = phase;
  engine::Animator* a = anim.get();
  if (!a) return 0;
  a->play(StateName(phase, isPresentFlow));
  return a->current_state_info().length;
}

void ShortTimedEvent::SetFills() {
  // The share of the countdown that has passed: 30 of 120 seconds gives 0.25. An interval of zero
  // counts as full and avoids a division by zero.
  const float progress = timerInterval > 0 ? counter / timerInterval : 1.0f;
  if (engine::Image* i = timer.get()) i->set_fill_amount(progress);
  if (engine::Image* i = knifeFill.get()) i->set_fill_amount(progress);
}

void ShortTimedEvent::StartPhase(engine::Routine routine) {
  // A new tap phase replaces the one before it, so two of them never wait side by side. EventCycle
  // is kept in cycle_ and is not stopped here.
  if (tap_) stop_routine(tap_);
  tap_ = start_routine(std::move(routine));
}

engine::Routine ShortTimedEvent::EventCycle() {
  // Each phase has to finish before the next begins. Starting from startTime lets a widget that
  // was hidden go on where it stopped.
  co_yield Countdown(timerInterval, startTime);
  co_yield ReadyPhase();
  co_yield ReadyIdlePhase();
}

engine::Routine ShortTimedEvent::Countdown(float interval, float start) {
  Play(Phase::Countdown);
  if (Timer* t = visualTimer.get()) {
    t->timeText = timerText;
    // The visible timer runs down while counter runs up: an interval of 120 resumed at 30 shows 90
    // seconds left.
    t->timeRemaining = interval - start;
    t->timerIsRunning = true;
  }
  counter = start;
  SetFills();
  // Reads the member on each frame because the focus handler can move it forward. If the start
  // already reaches the interval, the loop is skipped and the ready phase follows at once.
  while (timerInterval > counter) {
    co_yield engine::NextFrame{};
    counter += engine::Time::delta_time();
    SetFills();
  }
  SetFills();
}

engine::Routine ShortTimedEvent::ReadyPhase() {
  SendEvent("ShortTimedEvent_CountdownEnded", false);
  const float length = Play(Phase::Ready);
  co_yield engine::WaitSeconds{length};
}

engine::Routine ShortTimedEvent::ReadyIdlePhase() {
  Play(Phase::ReadyIdle);
  co_yield engine::NextFrame{};
}

void ShortTimedEvent::Claim() {
  SendEvent("ShortTimedEvent_AwardClaimRequest", false);
  to_last_sibling(object());  // drawn on top
  StartPhase(ShowRewardPhase());
}

engine::Routine ShortTimedEvent::ShowRewardPhase() {
  const float length = Play(Phase::ShowReward);
  co_yield engine::WaitSeconds{length};
}

void ShortTimedEvent::TapToOpen() { StartPhase(CollectReadyPhase()); }

engine::Routine ShortTimedEvent::CollectReadyPhase() {
  // Two clips in a row, each waited for with its own length; the variable is reused for the
  // second.
  float length = Play(Phase::CollectReady);
  co_yield engine::WaitSeconds{length};
  length = Play(Phase::CollectReadyIdle);
  co_yield engine::WaitSeconds{length};
}

void ShortTimedEvent::Collect() {
  if (paid_) return;  // a second tap pays nothing more
  // Set before anything else, so a repeated call stops at the check above even while the clip is
  // still playing.
  paid_ = true;
  SendEvent("ShortTimedEvent_AwardClaim", false);
  const float length = Play(Phase::Collect);
  if (awardType == AwardType::KnivesOnly) {
    CollectKnife();
  } else if (SingletonClass* s = SingletonClass::instance.get()) {
    s->UpdateCurrency(coinsAmount);
  }
  // From here on, on_enable destroys the widget instead of restarting it, and on_destroy no longer
  // stores the elapsed time.
  collectionComplete = true;
  // A negative stored number counts as 0, so -2 becomes 1 after this award.
  const int stored = std::max(0, engine::Prefs::get_int(ShortTimedEventsManager::kAwardNumberKey, 0));
  engine::Prefs::set_int(ShortTimedEventsManager::kAwardNumberKey, stored + 1);
  engine::Prefs::delete_key(ShortTimedEventsManager::kStartTimeKey);
  // Saved before the clip plays, so closing the game during the animation does not lose the
  // progress.
  engine::Prefs::save();
  StartPhase(CollectPhase(length));
}

engine::Routine ShortTimedEvent::CollectPhase(float length) {
  co_yield engine::WaitSeconds{length};
  engine::destroy(&object());
}

// Unlocks the awarded special knife, stores it and selects it straight away. The pending award is
// deleted first, so it is gone even when one of the checks below ends the method.
void ShortTimedEvent::CollectKnife() {
  SingletonClass* s = SingletonClass::instance.get();
  engine::Prefs::delete_key(ShortTimedEventsManager::kCurrentKnifeAwardKey);
  if (!s) return;
  const int n = currentKnifeAward;
  if (n < 1 || n > ShortTimedEventsManager::kSpecialKnives) return;
  // The list gets no duplicates when the knife was already unlocked.
  if (std::find(s->unlocked_specialKnifes.begin(), s->unlocked_specialKnifes.end(), n) == s->unlocked_specialKnifes.end())
    s->unlocked_specialKnifes.push_back(n);
  Game::StoragePrefs::SetInt("special_knife" + std::to_string(n), 1);
  engine::Object* models = knife_model.get();
  auto show = [models](int selected, bool on) {
    // Selections count from 1 and children from 0, so selection 12 is child 11. Numbers outside
    // the children are ignored.
    if (models && selected >= 1 && selected <= models->child_count()) models->child(selected - 1)->set_active(on);
  };
  // The old model has to be hidden before SELECTED_KNIFE changes, because that value finds it.
  show(s->SELECTED_KNIFE, false);
  // Special knives follow the first nine in the selection: award 1 is selected as 10, award 3 as
  // 12.
  s->SELECTED_KNIFE = n + 9;
  Game::StoragePrefs::SetInt("selected_knife", n + 9);
  show(s->SELECTED_KNIFE, true);
  s->ChangeKnife();
  medium_pulse();
}

engine::Routine ShortTimedEvent::DelayRoutine(int coins) {
  co_yield engine::WaitSeconds{kDelayBeforeBurst};
  // Looked up after the wait, because the box may have gone in the meantime. Its first child is
  // expected to carry the PresentAnimator; without one nothing happens.
  engine::Object* box = temp_mysteryBox.get();
  engine::Object* present = box && box->child_count() > 0 ? box->child(0) : nullptr;
  if (PresentAnimator* p = present ? present->get_component<PresentAnimator>() : nullptr) {
    p->SpawnCoins(coins);
    if (engine::Text* t = p->CoinsText(); t && SingletonClass::instance)
      t->set_text(std::to_string(SingletonClass::instance->CURRENCY));
  }
}

void ShortTimedEvent::SpawnCoins(int coins) {
  // Stays empty without a manager; the burst then still pays but has no label to update.
  engine::Ref<engine::Text> balance;
  if (ShortTimedEventsManager* m = ste_Manager.get()) balance = m->txt_coins;
  start_routine(coin_burst(&object(), coin_template, spawnedCoin, coins, balance));
}

void ShortTimedEvent::DelayWinningText() { SpawnCoins(coinsAmount); }

void ShortTimedEvent::Delay(int coins) { start_routine(DelayRoutine(coins)); }

void ShortTimedEvent::ShowContainedItems() {
  // The copies are made on the first call and reused later. If none could be made, the pool stays
  // empty and the next call tries again.
  if (containedItemsPool.empty()) {
    for (const std::string& item : ContainedItems) {
      engine::Object* copy = engine::Resources::instantiate(item, &object());
      if (!copy) continue;
      copy->transform().set_local_position(glm::vec3(0.0f));
      copy->set_active(false);
      containedItemsPool.push_back(copy);
    }
    if (!containedItemsPool.empty())
      if (engine::Object* last = containedItemsPool.back().get()) spawnedCoin = last->find_child("coin");
  }
  for (const auto& copy : containedItemsPool)
    if (engine::Object* o = copy.get()) {
      o->set_active(true);
      // One pulse for each copy shown, so three items give three pulses.
      medium_pulse();
    }
}

// Decides what showing the widget means. A cycle put off by Init starts now; a first enable
// without one is skipped, because Init starts the cycle itself; a paid widget is removed;
// otherwise the cycle resumes from startTime.
void ShortTimedEvent::on_enable() {
  if (cyclePending_) {
    cyclePending_ = false;
    // Cleared here too, so the next showing is not mistaken for the first and skipped.
    isFirstEnable = false;
    cycle_ = start_routine(EventCycle());
    return;
  }
  if (isFirstEnable) {
    isFirstEnable = false;
    return;
  }
  if (collectionComplete) {
    // Paid already: the widget only had its collect clip left.
    engine::destroy(&object());
    return;
  }
  if (!anim) return;  // not started yet
  cycle_ = start_routine(EventCycle());
}

// EventCycle reads startTime when the widget is shown again, so the time already counted is kept.
void ShortTimedEvent::on_disable() { startTime = counter; }

// Counts time spent away from the app as part of the countdown. Losing focus notes the clock, and
// regaining it adds the difference.
void ShortTimedEvent::on_application_focus(bool focused) {
  if (!focused) {
    prePauseTime = engine::CalendarClock::now();
    return;
  }
  if (!prePauseTime) return;
  const auto away = std::chrono::duration<double>(engine::CalendarClock::now() - *prePauseTime).count();
  // Cleared so that a second focus signal does not add the same absence again.
  prePauseTime.reset();
  // Capped at the interval: 50 seconds counted plus 100 away, with an interval of 120, gives 120.
  // A clock set back yields a negative difference and adds nothing.
  if (away > 0) counter = std::min(counter + static_cast<float>(away), timerInterval);
  if (Timer* t = visualTimer.get()) t->timeRemaining = timerInterval - counter;
}

void ShortTimedEvent::on_destroy() {
  // An unpaid widget stores its elapsed time. A paid one deletes the key instead, since storing it
  // would bring back the value Collect removed.
  if (collectionComplete) engine::Prefs::delete_key(ShortTimedEventsManager::kStartTimeKey);
  else engine::Prefs::set_float(ShortTimedEventsManager::kStartTimeKey, counter);
  engine::Prefs::save();
}

}  // namespace Wexmoor::ShortTimedEvent
