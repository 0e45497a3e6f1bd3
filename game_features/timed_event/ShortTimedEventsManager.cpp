/*
 * Turns level starts into reward widgets, one at a time. StartUp reads the two settings and
 * subscribes InitChosenFlow to the level start; that method loads the award number, has
 * ChooseAward pick the reward and template, creates the widget and passes it to InitCurrentFlow
 * for filling and activation. The steps hand their results on through awardNumber, lastRewardType,
 * chosen_STE and currentKnifeAward, so their order matters.
 */
#include "game_features/timed_event/ShortTimedEventsManager.h"

#include <algorithm>
#include <set>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/storage/prefs.h"
#include "engine/support/format.h"
#include "engine/support/random.h"
#include "game/GameEvents.h"
#include "game/SingletonClass.h"
#include "game/level/GameManager.h"
#include "game_features/timed_event/ShortTimedEvent.h"
#include "publisher_bridge/RemoteConfigHelper.h"

namespace Wexmoor::ShortTimedEvent {

void ShortTimedEventsManager::awake() {
  // A config assigned beforehand is kept; the asset is loaded only when there is none.
  if (!config) config = engine::Resources::load<ShortTimedEventConfig>(ShortTimedEventConfig::kAssetName);
  StartUp();
}

void ShortTimedEventsManager::InitializeTestGroup(bool isReady) {
  if (isReady) StartUp();
}

void ShortTimedEventsManager::StartUp() {
  const auto award = ParseAwardName(kAwardSetting);
  const auto display = ParseDisplayName(kDisplaySetting);
  // An unknown name in either setting leaves before the subscription, so this call sets up no
  // widget creation.
  if (!award || !display) return;
  awardType = *award;
  displayType = *display;
  levelStarted_ = game_events::cutted_soap::LevelStarted.subscribe([this] { InitChosenFlow(); });
  if (config) interval = config->defaultInterval;
  started_ = true;
}

// The handler captures this, so the subscription must not outlive the component.
void ShortTimedEventsManager::on_destroy() { levelStarted_.reset(); }

// A set is used so that repeats count once: {3, 3, 12} gives 1, as 12 is out of range. Without a
// SingletonClass instance the count is 0.
int ShortTimedEventsManager::OwnedSpecialKnives() {
  const SingletonClass* s = SingletonClass::instance.get();
  if (!s) return 0;
  std::set<int> owned;
  for (int n : s->unlocked_specialKnifes)
    if (n >= 1 && n <= kSpecialKnives) owned.insert(n);
  return static_cast<int>(owned.size());
}

int ShortTimedEventsManager::StoredAwardNumber() const {
  // With nothing stored, the field's present value is used instead.
  return std::max(0, engine::Prefs::get_int(kAwardNumberKey, awardNumber));
}

void ShortTimedEventsManager::InitChosenFlow() {
  // A widget still alive is left running. The early exits below change nothing, so a later level
  // start simply tries again.
  if (current_STE) return;
  if (!RemoteConfigHelper::isRemoteReady && !(config && config->debug)) return;
  if (!config) return;
  awardNumber = StoredAwardNumber();
  ChooseAward();
  engine::Object* parent = targetCanvas.get();
  engine::Object* widget = engine::Resources::instantiate(chosen_STE, parent);
  if (!widget) return;
  ShortTimedEvent* ste = widget->get_component<ShortTimedEvent>();
  if (!ste) {
    engine::destroy(widget);
    return;
  }
  current_STE = ste;
  // First among its siblings: drawn beneath them.
  if (parent) {
    // The siblings are copied out first because set_parent changes the very list being walked.
    std::vector<engine::Object*> others;
    for (const auto& c : parent->children())
      if (c.get() != widget) others.push_back(c.get());
    // Moving each sibling to the end in turn keeps their order: A, B, widget becomes B, widget, A
    // and then widget, A, B.
    for (engine::Object* o : others) {
      o->set_parent(nullptr, true);
      o->set_parent(parent, true);
    }
  }
  InitCurrentFlow();
}

// A knife needs both a list entry for this award number and a special knife not yet owned;
// anything else is coins. With the shipped mixed list, award 0 holds 0 and gives a knife, award 1
// holds 150 and gives coins, and award 0 with all nine knives owned gives coins.
void ShortTimedEventsManager::ChooseAward() {
  const int k = OwnedSpecialKnives();
  const int n = awardNumber;
  bool knife = false;
  switch (awardType) {
    case AwardType::KnivesOnly:
      knife = n < static_cast<int>(config->coinAwardsKnivesOnly.size()) && k < kSpecialKnives;
      break;
    case AwardType::CoinsOnly:
      break;
    case AwardType::Mixed:
      // The size test must stay ahead of the indexing. The lower bound holds because
      // StoredAwardNumber does not go below 0.
      knife = n < static_cast<int>(config->coinAwardsMixed.size()) && k <= kSpecialKnives - 1 &&
              config->coinAwardsMixed[static_cast<std::size_t>(n)] == 0;
      break;
  }
  if (knife) {
    lastRewardType = AwardType::KnivesOnly;
    chosen_STE = config->knifeFlow;
    GetKnifeReward();
  } else {
    lastRewardType = AwardType::CoinsOnly;
    chosen_STE = config->coinFlow;
  }
  // Comes last because the surprise box replaces either template; lastRewardType still tells what
  // is inside.
  if (displayType == DisplayType::SurpriseBox) chosen_STE = config->presentFlow;
}

void ShortTimedEventsManager::InitCoinFlow() {
  lastRewardType = AwardType::CoinsOnly;
  if (config) chosen_STE = config->coinFlow;
}

void ShortTimedEventsManager::ResetFlow() {
  if (ShortTimedEvent* ste = current_STE.get()) engine::destroy(&ste->object());
}

void ShortTimedEventsManager::GetKnifeReward() {
  if (OwnedSpecialKnives() >= kSpecialKnives) {
    currentKnifeAward = kNoKnife;
    return;
  }
  const SingletonClass* s = SingletonClass::instance.get();
  auto owned = [s](int n) {
    return s && std::find(s->unlocked_specialKnifes.begin(), s->unlocked_specialKnifes.end(), n) != s->unlocked_specialKnifes.end();
  };
  const int stored = engine::Prefs::get_int(kCurrentKnifeAwardKey, 0);
  if (engine::Prefs::has_key(kCurrentKnifeAwardKey) && stored >= 1 && stored <= kSpecialKnives) {
    // Offered again as drawn, even when the player has won that knife elsewhere since.
    currentKnifeAward = stored;
  } else {
    // The loop can end because the check at the top guarantees an unowned knife. Each draw
    // overwrites the stored one, so the number left in storage is the accepted draw, and later
    // calls offer it again.
    do {
      currentKnifeAward = engine::Random::range_int(1, kSpecialKnives + 1);
      engine::Prefs::set_int(kCurrentKnifeAwardKey, currentKnifeAward);
    } while (owned(currentKnifeAward));
    engine::Prefs::save();
  }
  knifeAwardSprite = nullptr;
  if (GameManager* gm = gameManager.get()) {
    // Knives count from 1 and the sprites from 0, so knife 1 uses index 0. A knife past the end of
    // the list leaves the sprite null.
    const auto i = static_cast<std::size_t>(currentKnifeAward - 1);
    if (i < gm->special_knifes_highres.size()) knifeAwardSprite = gm->special_knifes_highres[i];
  }
}

int ShortTimedEventsManager::CoinsFor(int n) const {
  const std::vector<int>* list = nullptr;
  switch (awardType) {
    case AwardType::CoinsOnly: list = &config->coinAwardsCoinsOnly; break;
    case AwardType::KnivesOnly: list = &config->coinAwardsKnivesOnly; break;
    case AwardType::Mixed: list = &config->coinAwardsMixed; break;
  }
  // With the shipped mixed list, award 2 gives 250 and award 7, past its seven entries, gives 400.
  if (n < 0 || n >= static_cast<int>(list->size())) return config->defaultCoinsAward;
  // In the mixed list 0 stands for a knife. Once all nine are owned such an entry would pay
  // nothing, so the default replaces the whole list.
  if (awardType != AwardType::CoinsOnly && OwnedSpecialKnives() > kSpecialKnives - 1) return config->defaultCoinsAward;
  return (*list)[static_cast<std::size_t>(n)];
}

void ShortTimedEventsManager::InitCurrentFlow() {
  ShortTimedEvent* ste = current_STE.get();
  if (!ste) return;
  ste->isPresentFlow = displayType == DisplayType::SurpriseBox;
  ste->timerInterval = interval;
  ste->startTime = engine::Prefs::get_float(kStartTimeKey, 0.0f);
  ste->awardType = lastRewardType;
  const bool knife = lastRewardType == AwardType::KnivesOnly;
  const auto& sprite = knife ? knifeAwardSprite : coinsAwardSprite;
  if (engine::Image* i = ste->timerAward.get()) i->set_sprite(sprite);
  if (engine::Image* i = ste->award.get()) i->set_sprite(sprite);
  if (knife) {
    ste->currentKnifeAward = currentKnifeAward;
    ste->knife_model = knife_model;
  }
  ste->ste_Manager = this;
  if (engine::Text* t = ste->timerText.get()) t->set_text(engine::format_double(interval));
  // The amount is set whether or not the widget shows it: a coins award pays it at collection.
  ste->coinsAmount = CoinsFor(awardNumber);
  // Activation and Init come after the fields are set, so that both find the widget fully
  // configured.
  ste->object().set_active(true);
  ste->Init();
}

}  // namespace Wexmoor::ShortTimedEvent
