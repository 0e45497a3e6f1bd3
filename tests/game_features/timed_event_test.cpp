// Scene tests of the timed reward event: the widget made at a level start, its countdown (across
// a restart and a focus loss), Claim / TapToOpen / Collect, the award sequence, its analytics
// events and its stored keys.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/storage/prefs.h"
#include "engine/support/dates.h"
#include "engine/support/json.h"
#include "engine/ui/canvas.h"
#include "engine/ui/selectable.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/GameEvents.h"
#include "game/SingletonClass.h"
#include "game/settings/Timer.h"
#include "game_features/timed_event/ShortTimedEvent.h"
#include "game_features/timed_event/ShortTimedEventContent.h"
#include "game_features/timed_event/ShortTimedEventsManager.h"
#include "publisher_bridge/RemoteConfigHelper.h"
#include "tests/game/game_test_support.h"

namespace {

using game_test::GameScene;
using Game::StoragePrefs;
namespace STE = Wexmoor::ShortTimedEvent;
using Phase = STE::ShortTimedEvent::Phase;

class TimedEventTest : public GameScene {
 protected:
  void SetUp() override {
    GameScene::SetUp();
    // The calendar is pinned to a fixed moment and moves just when a test advances it, so time
    // away from the game can be given exactly.
    engine::CalendarClock::set_override(engine::Instant{} + std::chrono::hours(24 * 365 * 57));
    // The amounts must be set before build(), which gives the manager a copy of the settings.
    config.coinAwardsMixed = {0, 150, 0};
    build();
  }
  void TearDown() override {
    // The override is static and would otherwise stay in force for tests that run later in the
    // same process.
    engine::CalendarClock::set_override(std::nullopt);
    GameScene::TearDown();
  }
  // The scene's part that the event uses; again after a restart.
  void build(bool remoteReady = true) {
    main_ = create_main_scene();
    // This pointer belongs to the current scene, so build() fetches it again after a restart. A
    // copy of it taken earlier must not be used past that point.
    s = main_.shared.get();
    RemoteConfigHelper::isRemoteReady = remoteReady;
    short_timed_event_content::register_templates();
    canvas = engine().create_object("Canvas");
    canvas->add_component<engine::Canvas>();
    // This child gives the widget a sibling, without which the check that it is drawn first would
    // hold trivially.
    canvas->create_child("hud");
    engine::Object* o = engine().create_object("ShortTimedEventsManager");
    // The object is kept inactive while its fields are filled, so that the manager wakes with its
    // settings, canvas and texts in place. Activating it first would let it start on empty fields.
    o->set_active(false);
    manager = o->add_component<STE::ShortTimedEventsManager>();
    // The manager holds a copy. A test that edits config afterwards has to assign a new copy for
    // the change to reach it.
    manager->config = std::make_shared<STE::ShortTimedEventConfig>(config);
    manager->targetCanvas = canvas;
    manager->knife_model = main_.knifeModels;
    manager->txt_coins = main_.coins;
    o->set_active(true);
  }
  void restart_game() {
    // A restart discards the scene, including widgets and the manager, while the stored
    // preferences remain. Pointers taken before it are no longer valid.
    restart();
    build();
  }
  STE::ShortTimedEvent* level_start() {
    // One frame passes after the event, and the result is null when the manager made no widget.
    game_events::cutted_soap::LevelStarted.raise();
    engine().step();
    return manager->current_STE.get();
  }
  STE::ShortTimedEvent* widget() { return manager->current_STE.get(); }
  void run(double seconds) { engine().run_seconds(seconds); }
  void press(const char* name) {
    engine::Object* o = widget()->object().find_child(name);
    // Some buttons sit directly under the widget and others under its Reward part, so both places
    // are tried. The check that the button is shown matters because click() is called on the
    // component and not through a pointer on the screen.
    if (!o) o = widget()->object().find_child(std::string("Reward/") + name);
    ASSERT_NE(o, nullptr) << name;
    ASSERT_TRUE(o->active_in_hierarchy()) << name << " is not shown";
    o->get_component<engine::Button>()->click();
  }
  // Countdown, then the three taps; the widget is gone at the end.
  void collect_one() {
    ASSERT_NE(level_start(), nullptr);
    // The shipped interval is 5 s, and the extra 0.7 s lets the ready clip pass into its idle
    // phase. The waits after each tap likewise cover the clip that must end before the next button
    // is shown.
    run(config.defaultInterval + 0.7);
    ASSERT_EQ(widget()->phase(), Phase::ReadyIdle);
    press(short_timed_event_content::kClaimButton);
    run(0.6);
    press(short_timed_event_content::kOpenButton);
    run(1.1);
    press(short_timed_event_content::kCollectButton);
    run(1.0);
    ASSERT_EQ(widget(), nullptr);
  }
  std::vector<std::pair<std::string, engine::OrderedJson>> events() {
    std::vector<std::pair<std::string, engine::OrderedJson>> out;
    for (auto& c : layer().journal().calls("logEvent")) {
      const std::string name = c["args"][1].get<std::string>();
      // Searching backwards from position 0 can match just at the start, so this tests for a
      // prefix and drops the events of other features. The parameters are parsed into JSON that
      // keeps its key order, which one test compares.
      if (name.rfind("ShortTimedEvent_", 0) != 0) continue;
      EXPECT_EQ(c["args"][0], 4);
      out.emplace_back(name, engine::OrderedJson::parse(c["args"][2].get<std::string>()));
    }
    return out;
  }
  bool owns(int knife) const {
    return std::find(s->unlocked_specialKnifes.begin(), s->unlocked_specialKnifes.end(), knife) != s->unlocked_specialKnifes.end();
  }
  // The stored preferences as they are on disk.
  static engine::OrderedJson prefs_file() {
    // Reading the file and not the preferences in memory is what lets a test tell a saved value
    // from one still waiting to be written.
    std::ifstream in(engine::Prefs::file_path());
    std::stringstream text;
    text << in.rdbuf();
    return engine::OrderedJson::parse(text.str())["values"];
  }

  // The fixture is made anew for each test, so edits to these settings stay within one test.
  STE::ShortTimedEventConfig config = short_timed_event_content::shipped_settings();
  game_test::MainSceneParts main_;
  SingletonClass* s = nullptr;
  engine::Object* canvas = nullptr;
  engine::Ref<STE::ShortTimedEventsManager> manager;
};

TEST_F(TimedEventTest, ClaimTapToOpenAndCollectPayKnivesAndCoinsInTheMixedSequence) {
  // Mixed (0, 150, 0): a knife, 150 coins, a knife, then the default amount every time.
  const int coins = s->CURRENCY;
  collect_one();
  // Special knives are stored in the selection with an offset of 9, so special knife 1 is saved as
  // 10. Its model is child 9, as children count from zero, hence first + 8 further down.
  const int first = StoragePrefs::GetInt("selected_knife", 0) - 9;
  ASSERT_GE(first, 1);
  ASSERT_LE(first, 9);
  EXPECT_TRUE(owns(first));
  EXPECT_EQ(s->SELECTED_KNIFE, first + 9);
  EXPECT_EQ(StoragePrefs::GetInt("special_knife" + std::to_string(first), 0), 1);
  EXPECT_TRUE(main_.knifeModels->child(first + 8)->active_self());
  // The drawn knife is stored while it is on offer and removed once collected, so the next knife
  // award draws a new one.
  EXPECT_FALSE(engine::Prefs::has_key(STE::ShortTimedEventsManager::kCurrentKnifeAwardKey));
  EXPECT_EQ(s->CURRENCY, coins);

  collect_one();
  EXPECT_EQ(s->CURRENCY, coins + 150);
  collect_one();
  EXPECT_EQ(s->unlocked_specialKnifes.size(), 2u);
  EXPECT_NE(StoragePrefs::GetInt("selected_knife", 0) - 9, first) << "a knife not owned yet";
  collect_one();
  collect_one();
  // The fourth and fifth awards lie past the end of the three mixed amounts, so each pays the
  // default of 400. The two knives added no coins.
  EXPECT_EQ(s->CURRENCY, coins + 150 + 400 + 400);
  EXPECT_EQ(engine::Prefs::get_int(STE::ShortTimedEventsManager::kAwardNumberKey), 5);
  EXPECT_FALSE(engine::Prefs::has_key(STE::ShortTimedEventsManager::kStartTimeKey));
}

TEST_F(TimedEventTest, ItsEventsCarryTheirParametersInOrder) {
  collect_one();  // a knife
  collect_one();  // 150 coins
  const auto e = events();
  // Each collected award logs four events, so two awards give eight, and the index modulo 4 picks
  // the expected name.
  ASSERT_EQ(e.size(), 8u);
  const char* names[] = {"ShortTimedEvent_Started", "ShortTimedEvent_CountdownEnded", "ShortTimedEvent_AwardClaimRequest",
                         "ShortTimedEvent_AwardClaim"};
  for (std::size_t i = 0; i < e.size(); ++i) EXPECT_EQ(e[i].first, names[i % 4]) << i;
  const auto& started = e[0].second;
  std::vector<std::string> keys;
  for (auto it = started.begin(); it != started.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"missionID", "missionName", "Timer", "DisplayType", "AwardType", "Amount"}));
  EXPECT_TRUE(started["missionID"].is_number_integer());
  EXPECT_EQ(started["missionID"], SingletonClass::level_noOverall());
  EXPECT_EQ(started["missionName"], std::to_string(SingletonClass::level_noOverall()));
  // The parameter is in minutes with two decimals: 5 s is 0.0833 minutes, sent as 0.08.
  EXPECT_DOUBLE_EQ(started["Timer"].get<double>(), 0.08);
  EXPECT_EQ(started["DisplayType"], "Visible award");
  EXPECT_EQ(started["AwardType"], "Knife");
  EXPECT_EQ(started["Amount"], 1);
  EXPECT_FALSE(e[1].second.contains("Timer"));
  // Index 7 is the last event of the second award, which pays the 150 coins of the mixed list.
  EXPECT_EQ(e[7].second["AwardType"], "Coins");
  EXPECT_EQ(e[7].second["Amount"], 150);
}

TEST_F(TimedEventTest, TheTimerOfAFiveMinuteIntervalIsFive) {
  config.defaultInterval = 300;
  // The manager already took the old interval when it woke, so it needs both the new settings and
  // the call below. 300 s then give 5.0 minutes in the event.
  manager->config = std::make_shared<STE::ShortTimedEventConfig>(config);
  manager->InitializeTestGroup(true);  // takes the interval again
  ASSERT_NE(level_start(), nullptr);
  EXPECT_DOUBLE_EQ(events().at(0).second["Timer"].get<double>(), 5.0);
  EXPECT_EQ(widget()->timerText->text(), "05:00") << "the countdown text shows the interval";
}

TEST_F(TimedEventTest, TheCountdownGoesOnFromWhereItStoppedAfterARestart) {
  ASSERT_NE(level_start(), nullptr);
  run(2.0);
  EXPECT_EQ(widget()->phase(), Phase::Countdown);
  restart_game();
  // Despite its name, the key holds the seconds already counted and not a moment in time.
  EXPECT_NEAR(engine::Prefs::get_float(STE::ShortTimedEventsManager::kStartTimeKey), 2.0f, 0.05f);
  STE::ShortTimedEvent* w = level_start();
  ASSERT_NE(w, nullptr);
  EXPECT_NEAR(w->counter, 2.0f, 0.05f);
  // The values describe one state of the 5 s interval: 2 s counted give a fill of 2/5 = 0.4 and
  // leave 3 s on the timer.
  EXPECT_NEAR(w->timer->fill_amount(), 0.4f, 0.02f);
  Timer* t = w->object().get_component<Timer>();
  EXPECT_NEAR(t->timeRemaining, 3.0f, 0.05f);
  EXPECT_EQ(t->timeText.get(), w->timerText.get());
  // After this run 4.5 s have been counted in total, so the countdown must still be going. The
  // next second takes it past 5 s.
  run(2.5);
  EXPECT_EQ(w->phase(), Phase::Countdown);
  run(1.0);
  EXPECT_NE(w->phase(), Phase::Countdown);
}

TEST_F(TimedEventTest, TimeAwayCountsTowardTheCountdownUpToTheInterval) {
  STE::ShortTimedEvent* w = level_start();
  ASSERT_NE(w, nullptr);
  run(1.0);
  engine().send_application_focus(false);
  engine::CalendarClock::advance(std::chrono::duration_cast<engine::Ticks>(std::chrono::seconds(2)));
  engine().send_application_focus(true);
  // One second counted and two seconds away make 3, leaving 2 of the 5. The counter is checked
  // without a frame in between, so the focus call itself must make the correction.
  EXPECT_NEAR(w->counter, 3.0f, 0.05f);
  EXPECT_NEAR(w->object().get_component<Timer>()->timeRemaining, 2.0f, 0.05f);
  engine().send_application_focus(false);
  engine::CalendarClock::advance(std::chrono::duration_cast<engine::Ticks>(std::chrono::hours(1)));
  engine().send_application_focus(true);
  // An hour away would put the counter far past the interval. The cap keeps the remaining time at
  // 0 and not below it.
  EXPECT_FLOAT_EQ(w->counter, 5.0f) << "capped at the interval";
  EXPECT_FLOAT_EQ(w->object().get_component<Timer>()->timeRemaining, 0.0f);
  engine().step();
  engine().step();
  EXPECT_EQ(w->phase(), Phase::Ready) << "ready as soon as focus returns";
}

TEST_F(TimedEventTest, AWidgetShownAgainRestartsItsCycleFromWhereItWas) {
  STE::ShortTimedEvent* w = level_start();
  run(2.0);
  w->object().set_active(false);
  run(3.0);  // hidden: no countdown
  w->object().set_active(true);
  // The 3 s spent hidden are not added, unlike time away from the application, which does count.
  EXPECT_NEAR(w->counter, 2.0f, 0.05f);
  // 2 s and 3.7 s together make 5.7 s, the same point at which collect_one expects the idle phase.
  run(3.7);
  EXPECT_EQ(w->phase(), Phase::ReadyIdle);
  const auto ended = [&] {
    int n = 0;
    // The comparison yields 0 or 1, so adding it counts the matching events.
    for (auto& e : events()) n += e.first == "ShortTimedEvent_CountdownEnded";
    return n;
  };
  EXPECT_EQ(ended(), 1);
  w->object().set_active(false);
  w->object().set_active(true);
  run(1.0);
  // Showing the widget runs its cycle from the start. As the counter is already full, the
  // countdown ends at once and its event is logged a second time.
  EXPECT_EQ(ended(), 2) << "a finished countdown passes to the ready phase again";
}

TEST_F(TimedEventTest, AWidgetMadeUnderAHiddenCanvasCountsDownOnceShown) {
  canvas->set_active(false);
  STE::ShortTimedEvent* w = level_start();
  ASSERT_NE(w, nullptr);
  run(2.0);
  EXPECT_FLOAT_EQ(w->counter, 0.0f);
  canvas->set_active(true);
  run(config.defaultInterval + 0.7);
  EXPECT_EQ(w->phase(), Phase::ReadyIdle);
  // Starting a coroutine on a hidden object logs this message. Its absence shows that the widget
  // waits until it is shown before it begins its cycle.
  EXPECT_FALSE(log().contains("Coroutine couldn't be started"));
}

TEST_F(TimedEventTest, NoWidgetBeforeRemoteConfigurationIsReadyUnlessDebugging) {
  RemoteConfigHelper::isRemoteReady = false;
  EXPECT_EQ(level_start(), nullptr);
  config.debug = true;
  // The debug setting alone lifts the block here, as the remote configuration is still marked as
  // not ready.
  manager->config = std::make_shared<STE::ShortTimedEventConfig>(config);
  STE::ShortTimedEvent* w = level_start();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->object().parent(), canvas);
  EXPECT_EQ(w->object().sibling_index(), 0) << "drawn beneath the rest of the canvas";
  // A second level start returns the existing widget and neither replaces it nor resets it.
  EXPECT_EQ(level_start(), w) << "one widget at a time";
}

TEST_F(TimedEventTest, CollectPaysOnceAndSavesTheAwardNumberAtOnce) {
  // The award number counts from zero, so 1 picks the second entry of the mixed list.
  engine::Prefs::set_int(STE::ShortTimedEventsManager::kAwardNumberKey, 1);  // 150 coins
  ASSERT_NE(level_start(), nullptr);
  run(5.7);
  const int coins = s->CURRENCY;
  STE::ShortTimedEvent* w = widget();
  // The steps are called directly and without waiting for their clips, so the second Collect comes
  // in the same frame as the first. It must be refused by state alone.
  w->Claim();
  w->TapToOpen();
  w->Collect();
  w->Collect();
  EXPECT_EQ(s->CURRENCY, coins + 150);
  EXPECT_EQ(prefs_file()["STE_awardNumber"]["value"], 2) << "on disk before the process could end";
  EXPECT_FALSE(prefs_file().contains("STE_StartTime"));
  // Hidden and shown again during its last clip: it goes, paying nothing more.
  w->object().set_active(false);
  // Showing a widget normally restarts its cycle. One that has been collected must go on to its
  // removal instead, with the balance and award number unchanged.
  w->object().set_active(true);
  run(2.0);
  EXPECT_EQ(widget(), nullptr);
  EXPECT_EQ(s->CURRENCY, coins + 150);
  EXPECT_EQ(engine::Prefs::get_int(STE::ShortTimedEventsManager::kAwardNumberKey), 2);
}

TEST_F(TimedEventTest, ACoinsAwardPaysItsAmountWithoutAnAmountText) {
  engine::Resources::add_template("BareCoinFlow", [](engine::Object* parent) {
    // The template wraps the shipped coin widget and removes both amount texts. The payment must
    // therefore come from the award's amount and not depend on a text to display it.
    engine::Object* o = engine::Resources::instantiate(short_timed_event_content::kCoinFlow, parent);
    auto* w = o->get_component<STE::ShortTimedEvent>();
    w->coinsAmountText = nullptr;
    w->coinsAmountTimerText = nullptr;
    return o;
  });
  config.coinFlow = "BareCoinFlow";
  manager->config = std::make_shared<STE::ShortTimedEventConfig>(config);
  engine::Prefs::set_int(STE::ShortTimedEventsManager::kAwardNumberKey, 1);
  const int coins = s->CURRENCY;
  collect_one();
  EXPECT_EQ(s->CURRENCY, coins + 150);
}

TEST_F(TimedEventTest, StoredIndexesAreCheckedAndAStoredKnifeIsOfferedAgain) {
  struct Case {
    const char* name;
    int awardNumber;
    int storedKnife;  // 0: none
    bool ownsStored;
    bool sameKnife;
  };
  const Case cases[] = {
      {"a negative award number counts as the first award", -3, 0, false, false},
      {"a stored knife out of range is drawn again", 0, 42, false, false},
      {"a stored knife is offered again though owned since", 0, 4, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stored values must be in place before the level start, which is when the manager chooses
    // the award.
    engine::Prefs::set_int(STE::ShortTimedEventsManager::kAwardNumberKey, c.awardNumber);
    if (c.storedKnife) engine::Prefs::set_int(STE::ShortTimedEventsManager::kCurrentKnifeAwardKey, c.storedKnife);
    else engine::Prefs::delete_key(STE::ShortTimedEventsManager::kCurrentKnifeAwardKey);
    s->unlocked_specialKnifes.clear();
    if (c.ownsStored) s->unlocked_specialKnifes.push_back(c.storedKnife);
    STE::ShortTimedEvent* w = level_start();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->awardType, STE::AwardType::KnivesOnly);
    EXPECT_GE(w->currentKnifeAward, 1);
    EXPECT_LE(w->currentKnifeAward, 9);
    if (c.sameKnife) {
      EXPECT_EQ(w->currentKnifeAward, c.storedKnife);
    }
    EXPECT_EQ(engine::Prefs::get_int(STE::ShortTimedEventsManager::kCurrentKnifeAwardKey), w->currentKnifeAward);
    manager->ResetFlow();
    // The widget leaves the scene with the next frame, and the next case needs the place free,
    // since an existing widget would be returned again.
    engine().step();
    ASSERT_EQ(widget(), nullptr);
  }
}

TEST_F(TimedEventTest, WithAllNineKnivesOwnedEveryAwardIsCoins) {
  for (int n = 1; n <= 9; ++n) s->unlocked_specialKnifes.push_back(n);
  STE::ShortTimedEvent* w = level_start();
  ASSERT_NE(w, nullptr);
  // The first mixed entry would be a knife. With none left to give, the award falls back to coins
  // at the default amount of 400.
  EXPECT_EQ(w->awardType, STE::AwardType::CoinsOnly);
  EXPECT_EQ(w->coinsAmount, 400);
  EXPECT_EQ(w->object().find_child("Reward/txt_coinsAmount")->get_component<engine::Text>()->text(), "+400");
}

TEST_F(TimedEventTest, TheOperationsWithoutCallersWork) {
  STE::ShortTimedEvent* w = level_start();
  ASSERT_NE(w, nullptr);
  const int coins = s->CURRENCY;
  w->SpawnCoins(30);
  run(1.0);
  EXPECT_EQ(s->CURRENCY, coins + 30);
  EXPECT_EQ(main_.coins->text(), std::to_string(coins + 30)) << "the manager's balance text";
  w->coinsAmount = 12;
  // This pays the 12 coins set above through a burst of its own, which brings the gain to 30 + 12
  // = 42.
  w->DelayWinningText();
  run(1.0);
  EXPECT_EQ(s->CURRENCY, coins + 42);
  // The plain object lacks the component the delayed burst looks for, so the balance must stay at
  // 42 and the call must not fail.
  w->temp_mysteryBox = engine().create_object("box");  // no present in it: nothing to burst
  w->Delay(5);
  run(1.0);
  EXPECT_EQ(s->CURRENCY, coins + 42);

  engine::Resources::add_template("Item", [](engine::Object* parent) {
    engine::Object* o = engine::create_object("Item", parent);
    o->create_child("coin");
    return o;
  });
  w->ContainedItems = {"Item", "Item"};
  w->ShowContainedItems();
  ASSERT_EQ(w->containedItemsPool.size(), 2u);
  EXPECT_TRUE(w->containedItemsPool[1]->active_self());
  // Both items have a coin child, and the burst origin must be that of the item shown, here the
  // second.
  EXPECT_EQ(w->spawnedCoin.get(), w->containedItemsPool[1]->find_child("coin"));
  w->ShowContainedItems();
  EXPECT_EQ(w->containedItemsPool.size(), 2u) << "the pool is made once";

  manager->InitCoinFlow();
  EXPECT_EQ(manager->chosen_STE, short_timed_event_content::kCoinFlow);
  EXPECT_EQ(manager->lastRewardType, STE::AwardType::CoinsOnly);
  manager->ResetFlow();
  engine().step();
  EXPECT_EQ(widget(), nullptr);
  // A reset removes the widget but keeps the time counted so far, whereas collecting deletes the
  // key.
  EXPECT_GT(engine::Prefs::get_float(STE::ShortTimedEventsManager::kStartTimeKey), 0.0f) << "kept for the next widget";
}

TEST_F(TimedEventTest, TheNamesOfTheSettingsMapToTheirTypes) {
  EXPECT_EQ(STE::ParseAwardName("Knives_Only"), STE::AwardType::KnivesOnly);
  EXPECT_EQ(STE::ParseAwardName("Coins_Only"), STE::AwardType::CoinsOnly);
  EXPECT_EQ(STE::ParseAwardName("Mixed"), STE::AwardType::Mixed);
  // The names must match exactly, underscore included. An unknown name gives no value, so the
  // caller can tell it from a valid setting.
  EXPECT_EQ(STE::ParseAwardName("KnivesOnly"), std::nullopt);
  EXPECT_EQ(STE::ParseDisplayName("Surprise_Box"), STE::DisplayType::SurpriseBox);
  EXPECT_EQ(STE::ParseDisplayName("Visible_Award"), STE::DisplayType::VisibleAward);
  EXPECT_EQ(STE::ParseDisplayName("visible"), std::nullopt);
  EXPECT_EQ(STE::ShortTimedEventsManager::awardType, STE::AwardType::Mixed);
  EXPECT_EQ(STE::ShortTimedEventsManager::displayType, STE::DisplayType::VisibleAward);
}

}  // namespace
