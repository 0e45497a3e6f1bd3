// The level end of a bar after the post-level interstitial: the results routine with its
// counters, key schedule, key chest and mystery-box bar; the end panels of the special levels;
// the skip; and the guards that let a level end only once.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/support/random.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/bundles/AssetBundleManager.h"
#include "game/level/GameManager.h"
#include "game/level/GameManagerContent.h"
#include "game/settings/LocalizationManager.h"
#include "game/ui/UINextButton.h"
#include "game/windows/WindowManager.h"
#include "game_features/minigames/MiniGameManager.h"
#include "game_features/minigames/MiniGames.h"
#include "scenes/main_scene.h"
#include "tests/game/soap_test_support.h"

using engine::Object;
using Game::StoragePrefs;

namespace {

// Builds a small level-end scene by hand and checks what the end of a bar leaves behind. SetUp
// connects a window manager, a level-end controller and its panels to the shared `s`, and each
// test then spawns a bar and ends its level. The ChangeLevel_LevelComplete routine takes the path
// through the interstitial, while SkipLevel reaches the end panels directly. Results are read from
// stored preferences, the open-window list, the panels' children and the native layer's journal.
// The last fixture repeats the level end in the real main scene, up to the next bar.
class LevelCompletion : public soap_test::SoapScene {
 protected:
  void SetUp() override {
    SoapScene::SetUp();
    // Window and next-button state is static and outlives a scene, so it is cleared before the new
    // manager is created.
    WindowManager::Reset();
    UINextButton::Reset();
    wm = engine().create_object("WindowManager")->add_component<WindowManager>();
    Object* canvas = engine().create_object("Canvas");
    Object* camera = engine().create_object("Main Camera");
    gm = game_manager_content::build({canvas, camera, knife});
    wm->gameManager = engine::Ref<engine::Component>(gm);
    gm->windowManager = wm;
    s->gameManager = gm;
    s->windowManager = wm;
    Object* variants = engine().create_object("MiniGame");
    variants->set_active(false);
    auto* variantManager = variants->add_component<MiniGameManager>();
    gm->miniGManager = variantManager;
    gm->MiniGame = variants;
    variantManager->InitFlow();
    chest = canvas->create_child("PriceMachine");
    chest->set_active(false);
    gm->priceMachine = chest;
    settings = canvas->create_child("SettingsPanel");
    settings->set_active(false);
    gm->settingsPanel = settings;
    // Off by default because the soap-editor offer hides the regular results content that several
    // tests look at. Tests about the offer turn it on themselves.
    s->showSoapEditorAds = false;
    engine().run_frames(2);  // the service layer reports its videos
    // Cleared last, so that the journal counts in a test start from its own actions and not from
    // the start-up calls.
    layer().journal().clear();
  }

  void TearDown() override {
    WindowManager::Reset();
    SoapScene::TearDown();
  }

  // Destroys the bar that is still current before spawning the next one, so a test can end several
  // levels in a row with a single bar on the table. A bar ends its level only once, which is why
  // each further level end needs a new one.
  HandleCuttedSoap* new_bar(const std::string& name = "Soap7") {
    if (Object* old = s->currentSoap.get()) engine().destroy(old);
    HandleCuttedSoap* bar = spawn(name);
    EXPECT_TRUE(bar);
    return bar;
  }

  Object* results() const { return gm->gameOver_panel.get(); }
  Object* things() const { return results()->find_child("ThingsToHide"); }
  // Found by position, not by name: the order of the results panel's children matters here and
  // wherever a test uses `child(n)`.
  Object* offer() const { return results()->child(1); }
  engine::Image* box_fill() const {
    return results()->find_child("Progress")->find_child("front")->get_component<engine::Image>();
  }

  // Counts the show requests whose first argument is the post-level placement. Calls without
  // arguments are passed over before index 0 is read.
  int postlevel_shows() {
    int n = 0;
    for (auto& c : layer().journal().calls("show"))
      if (!c["args"].empty() && c["args"][0] == "postLevel") ++n;
    return n;
  }

  void set_counters(int level, int overall, int soap) {
    StoragePrefs::SetInt("level_no", level);
    StoragePrefs::SetInt("level_noOverall", overall);
    StoragePrefs::SetInt("soap_no", soap);
  }
  // A missing key reads as 0, so the expected values in the tests are all non-zero to tell a
  // stored counter from an absent one.
  void expect_counters(int level, int overall, int soap) {
    EXPECT_EQ(StoragePrefs::GetInt("level_no", 0), level);
    EXPECT_EQ(StoragePrefs::GetInt("level_noOverall", 0), overall);
    EXPECT_EQ(StoragePrefs::GetInt("soap_no", 0), soap);
  }

  WindowManager* wm = nullptr;
  GameManager* gm = nullptr;
  Object* chest = nullptr;
  Object* settings = nullptr;
};

TEST_F(LevelCompletion, ARegularLevelEndAdvancesTheCountersOnceAfterTheInterstitialContinues) {
  // The overall count differs from the other two, so writing one counter's value into the other
  // would show: 7, 9, 7 has to become 8, 10, 8.
  set_counters(7, 9, 7);
  HandleCuttedSoap* bar = new_bar();
  ASSERT_TRUE(bar);
  WindowManager::AddWindow(settings);  // a side panel left open
  bar->start_routine("ChangeLevel_LevelComplete");
  // Stops just short of the interstitial, which must come within the next 60 frames, about one
  // second. Up to here nothing may be shown or counted.
  engine().run_seconds(2.9);
  EXPECT_EQ(postlevel_shows(), 0);
  expect_counters(7, 9, 7);
  ASSERT_TRUE(engine().run_until([&] { return postlevel_shows() > 0; }, 60));
  expect_counters(7, 9, 7);  // not before the interstitial flow has ended
  ASSERT_TRUE(engine().run_until([&] { return WindowManager::IsOpen(results()); }, 600));
  EXPECT_EQ(layer().journal().messages("OnInterstitialClosed").size(), 1u);
  expect_counters(8, 10, 8);
  // The default of -1 separates a progress that was never stored from the one step this level
  // adds.
  EXPECT_FLOAT_EQ(StoragePrefs::GetFloat("mystery_box_progress", -1), 1.0f);
  EXPECT_FALSE(settings->active_self());
  EXPECT_FALSE(WindowManager::IsOpen(settings));
  EXPECT_TRUE(gm->MiniGame->active_self());
  // The title names the level just finished, 7, although the stored counter already stands at 8.
  EXPECT_EQ(things()->find_child("txt_level")->get_component<engine::Text>()->text(),
            LocalizationManager::localized("txt_level") + " 7");
  EXPECT_TRUE(things()->find_child("next")->active_self());
  EXPECT_FALSE(things()->find_child("Double")->active_self());
  EXPECT_FALSE(things()->find_child("btn_next")->active_self());

  // Repeated starts, a skip and a strip reported done once more end nothing again.
  bar->start_routine("ChangeLevel_LevelComplete");
  bar->CallChangeLevel();
  bar->SkipLevel();
  gm->SkipLevel();
  // Longer than the roughly three seconds a level end waits before its interstitial, so a second
  // run started by the calls above would show up in the counts below.
  engine().run_seconds(5.0);
  expect_counters(8, 10, 8);
  EXPECT_EQ(postlevel_shows(), 1);
  EXPECT_EQ(analytics_count("missionCompleted"), 1);
  EXPECT_EQ(WindowManager::list_openWindows.size(), 1u);
}

TEST_F(LevelCompletion, ARefusedInterstitialContinuesAtOnce) {
  set_counters(2, 2, 2);
  // With the show refused no close message arrives, so the level end has to continue from the
  // refusal itself. The 12 frames allowed below are about a fifth of a second, too short for a
  // hidden timeout of any length.
  layer().settings().interstitial.refuse_show = true;
  HandleCuttedSoap* bar = new_bar();
  ASSERT_TRUE(bar);
  bar->start_routine("ChangeLevel_LevelComplete");
  engine().run_seconds(2.9);
  EXPECT_FALSE(WindowManager::IsOpen(results()));
  ASSERT_TRUE(engine().run_until([&] { return WindowManager::IsOpen(results()); }, 12));
  EXPECT_TRUE(layer().journal().messages("OnInterstitialClosed").empty());
  expect_counters(3, 3, 3);
}

TEST_F(LevelCompletion, TheKeyIntervalRunsOutAndThenADrawnKeyLevelStartsANewInterval) {
  set_counters(10, 10, 10);
  // One level is left in the interval. The first skip takes it from 1 to 0 without drawing, so the
  // key number stays 9; the second finds 0, draws a number and sets the interval to 2.
  s->KEY_INTERVAL = 1;
  s->NEXT_KEY_NUMBER = 9;
  StoragePrefs::SetInt("is_key_present", 0);
  new_bar()->SkipLevel();
  EXPECT_EQ(s->KEY_INTERVAL, 0);
  EXPECT_EQ(s->NEXT_KEY_NUMBER, 9) << "no key drawn";
  EXPECT_EQ(StoragePrefs::GetInt("key_interval", -1), 0);
  EXPECT_EQ(StoragePrefs::GetInt("is_key_present", -1), 0);

  new_bar()->SkipLevel();  // soap number 12 reached
  EXPECT_EQ(s->KEY_INTERVAL, 2);
  // The draw uses the soap number after it has advanced: 10 becomes 11, then 12, which gives 12 to
  // 14. Drawing before the advance could give 11.
  EXPECT_GE(s->NEXT_KEY_NUMBER, 12);
  EXPECT_LE(s->NEXT_KEY_NUMBER, 14);
  EXPECT_EQ(StoragePrefs::GetInt("next_key_no", -1), s->NEXT_KEY_NUMBER);
  EXPECT_EQ(StoragePrefs::GetInt("key_interval", -1), 2);
  EXPECT_EQ(StoragePrefs::GetInt("is_key_present", -1), 1);
}

TEST_F(LevelCompletion, TheKeyNumberIsDrawnFromTheSoapNumberAndTheTwoAfterIt) {
  StoragePrefs::SetInt("soap_no", 40);
  HandleCuttedSoap* bar = new_bar();
  bool seen[3] = {false, false, false};
  // With three equally likely results, 200 draws make it practically impossible to miss one, so
  // the check that all were seen does not depend on the seed.
  for (int i = 0; i < 200; ++i) {
    const int n = bar->GetNextKeyNUmber();
    ASSERT_GE(n, 40);
    ASSERT_LE(n, 42);
    seen[n - 40] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
  // At the top of the int range the soap number plus two no longer fits, so this calls the draw
  // where a plain addition would overflow.
  StoragePrefs::SetInt("soap_no", std::numeric_limits<int>::max());
  EXPECT_LE(bar->GetNextKeyNUmber(), std::numeric_limits<int>::max());
}

TEST_F(LevelCompletion, ThreeKeysOpenTheKeyChestOverTheResultsAtEveryRegularLevelEnd) {
  // Set once for both rounds: the level end does not use the keys up, so the chest has to open
  // again for the second bar.
  s->KEYS_COLLECTED = 3;
  s->autoNextLevel = true;
  for (int level = 0; level < 2; ++level) {
    HandleCuttedSoap* bar = new_bar();
    // The flag must be on before the level ends, otherwise finding it off afterwards would prove
    // nothing.
    ASSERT_TRUE(bar->autoClose);
    bar->SkipLevel();
    EXPECT_EQ(WindowManager::Top(), chest);
    EXPECT_TRUE(WindowManager::IsOpen(results()));
    EXPECT_FALSE(bar->autoClose) << "the automatic continue waits for the chest";
    WindowManager::RemoveWindow();
  }
}

TEST_F(LevelCompletion, AFullBoxHidesTheRegularContentAndShowsTheSkipLinkTwoSecondsLater) {
  struct Case {
    float progressBefore;
    // A level adds 1 and the box is full at 5, so 4.0 reaches it exactly while 3.9999 ends at
    // 4.9999 and must still count as not full.
    bool full;
  } cases[] = {{4.0f, true}, {3.9999f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.progressBefore);
    StoragePrefs::SetInt("soap_editor_ads", 7);
    s->showSoapEditorAds = c.full;  // a full box makes no soap-editor offer
    s->MYSTERY_BOX_PROGRESS = c.progressBefore;
    // Both cases share one panel, so the bar left by the first must not carry over into the
    // second.
    box_fill()->set_fill_amount(0.0f);
    layer().journal().clear();
    new_bar()->SkipLevel();
    EXPECT_EQ(things()->active_self(), !c.full);
    EXPECT_EQ(offer()->active_self(), c.full);
    EXPECT_FALSE(results()->child(0)->active_self());
    if (c.full) {
      EXPECT_FALSE(offer()->child(2)->active_self());
      EXPECT_FALSE(gm->soapEditPanle->active_self());
      EXPECT_EQ(StoragePrefs::GetInt("soap_editor_ads", 0), 7);
      EXPECT_EQ(analytics_count("rvImpression"), 1);  // OpenMysteryBox
      // The checks at 1.9 and 2.1 seconds bracket the two-second delay of the skip link.
      engine().run_seconds(1.9);
      EXPECT_FALSE(offer()->child(2)->active_self());
      engine().run_seconds(0.2);
      EXPECT_TRUE(offer()->child(2)->active_self());
    }
    engine().run_seconds(3.0);
    EXPECT_TRUE(offer()->get_component<engine::Selectable>()->interactable());  // a video is ready
    EXPECT_TRUE(results()->child(0)->get_component<engine::Selectable>()->interactable());
    if (c.full) {
      // The offer of the full box asks the level-end controller for the box.
      ASSERT_TRUE(offer()->get_component<engine::Button>()->click());
      engine().run_frames(2);
      EXPECT_EQ(gm->CurrentStep(), GameManager::Step::Box);
    }
    // Empties the window list, so the second case does not begin with the results already open.
    WindowManager::Reset();
  }
}

TEST_F(LevelCompletion, TheBoxBarFillsInSmallStepsFromWhereItStandsToTheTarget) {
  s->MYSTERY_BOX_PROGRESS = 3.0f;  // 4 of 5 after this level
  // Starts at 3 of 5, that is 0.6, and heads for 4 of 5, or 0.8. The first step of 0.01 is taken
  // within the skip itself, hence 0.61 with no frame run.
  box_fill()->set_fill_amount(0.6f);
  new_bar()->SkipLevel();
  auto* label = things()->find_child("txt_percentageFilled")->get_component<engine::Text>();
  EXPECT_NEAR(box_fill()->fill_amount(), 0.61f, 1e-4f);
  EXPECT_EQ(label->text(), "61%");
  engine().run_seconds(0.5);
  EXPECT_LT(box_fill()->fill_amount(), 0.8f);
  engine().run_seconds(1.0);
  EXPECT_GT(box_fill()->fill_amount(), 0.8f);
  // The bar steps on until it has passed 0.8, so it ends slightly above the target and not exactly
  // on it.
  EXPECT_LT(box_fill()->fill_amount(), 0.82f);
  const float done = box_fill()->fill_amount();
  engine().run_seconds(1.0);
  EXPECT_FLOAT_EQ(box_fill()->fill_amount(), done) << "the routine has ended";
}

TEST_F(LevelCompletion, WithTheAutomaticContinueTheFilledBarHandsOverToTheLevelEndController) {
  s->autoNextLevel = true;
  s->soapEditorAds = true;
  s->MYSTERY_BOX_PROGRESS = 1.0f;
  // The target is 2 of 5, or 0.4. From 0.35 only a few steps remain, so the fill ends well within
  // the half second below.
  box_fill()->set_fill_amount(0.35f);
  HandleCuttedSoap* bar = new_bar();
  ASSERT_TRUE(bar->autoClose);
  bar->SkipLevel();
  EXPECT_TRUE(things()->find_child("Double")->active_self());
  EXPECT_FALSE(things()->find_child("btn_next")->active_self());
  EXPECT_FALSE(things()->find_child("btn_next")->get_component<engine::Button>()->enabled());
  // Read before any frame runs: the hand-over must wait for the end of the fill and not happen
  // with the skip.
  EXPECT_EQ(gm->CurrentStep(), GameManager::Step::Choosing) << "the bar is still filling";
  engine().run_seconds(0.5);
  EXPECT_NE(gm->CurrentStep(), GameManager::Step::Choosing);
}

TEST_F(LevelCompletion, TheSoapEditorOfferAdvancesItsScheduleAndShowsTheVideoTexts) {
  StoragePrefs::SetInt("soap_editor_ads", 7);
  s->showSoapEditorAds = true;
  // Leads to 2 of 5, well below full, because a full box would suppress the offer and leave the
  // schedule at 7.
  s->MYSTERY_BOX_PROGRESS = 1.0f;
  new_bar()->SkipLevel();
  EXPECT_EQ(StoragePrefs::GetInt("soap_editor_ads", 0), 11);
  Object* editor = gm->soapEditPanle.get();
  EXPECT_TRUE(editor->active_self());
  EXPECT_FALSE(things()->active_self());
  EXPECT_EQ(editor->child(5)->child(0)->get_component<engine::Text>()->text(), "MISS OUT");
  EXPECT_TRUE(editor->child(4)->active_self());
  EXPECT_FALSE(editor->child(6)->active_self());
}

TEST_F(LevelCompletion, SkippingABonusLevelPaysSixtyAndOpensTheBonusPanelAtOnce) {
  s->isBonusLevel = true;
  set_counters(6, 6, 6);
  HandleCuttedSoap* bar = new_bar("Soap_bonus1");
  ASSERT_TRUE(bar);
  bar->start_routine("ChangeLevel_LevelComplete");  // the cut bar's level end is on its way
  // Taken after the routine has started and before the skip, so the difference is the skip's
  // payment alone.
  const int coins = s->CURRENCY;
  gm->SkipLevel();  // asks the bar by method name
  EXPECT_EQ(s->CURRENCY, coins + 60);
  EXPECT_EQ(StoragePrefs::GetInt("currency", 0), coins + 60);
  Object* panel = gm->panel_bonusLevel.get();
  EXPECT_EQ(WindowManager::Top(), panel);
  EXPECT_TRUE(panel->find_child("btn_watchVideo")->active_self());
  EXPECT_TRUE(panel->find_child("btn_watchVideo")->get_component<engine::Selectable>()->interactable());
  EXPECT_EQ(panel->find_child("btn_skip")->get_component_in_children<engine::Text>()->text(),
            LocalizationManager::localized("miss_out"));
  EXPECT_EQ(panel->find_child("txt_collectedCoins")->get_component<engine::Text>()->text(),
            LocalizationManager::localized("coins_collected_60"));
  for (engine::BoxCollider* c : {knife_box, child5_box, keeper_box, striker_box, blade_box})
    EXPECT_FALSE(c->enabled());

  gm->SkipLevel();
  // Outlasts the wait before an interstitial, so a level end that the skip had failed to stop
  // would have asked for one by now.
  engine().run_seconds(5.0);
  EXPECT_EQ(s->CURRENCY, coins + 60) << "paid once";
  EXPECT_EQ(postlevel_shows(), 0) << "the skip stopped the pending level end";
  EXPECT_EQ(WindowManager::list_openWindows.size(), 1u);
  expect_counters(6, 6, 6);
}

TEST_F(LevelCompletion, APeelingLevelShowsOnlyThePeelingContinueAndLeavesTheCounters) {
  set_counters(12, 15, 12);
  s->isPeelingLevel = true;
  HandleCuttedSoap* bar = new_bar("Soap_peel1");
  ASSERT_TRUE(bar);
  bar->CallChangeLevel();
  // Waits for whichever window opens first; the extra second then gives a wrongly opened results
  // panel time to appear beside it.
  ASSERT_TRUE(engine().run_until([&] { return !WindowManager::list_openWindows.empty(); }, 600));
  engine().run_seconds(1.0);
  ASSERT_EQ(WindowManager::list_openWindows.size(), 1u);
  EXPECT_EQ(WindowManager::Top(), gm->btn_peelingContinue.get());
  EXPECT_FALSE(results()->active_self());
  EXPECT_FALSE(confetti->child(0)->active_self());
  EXPECT_FALSE(knife_box->enabled());
  expect_counters(12, 15, 12);
}

TEST_F(LevelCompletion, FinishingLevelFourAsksForTheRateUsPromptAndLevelFiveDoesNot) {
  struct Case {
    int level;
    // Of the levels tried, those ending in 4 ask and those ending in 5 do not, so the prompt
    // returns after ten levels and is not limited to level 4.
    bool asks;
  } cases[] = {{4, true}, {5, false}, {14, true}, {24, true}, {25, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    StoragePrefs::SetInt("level_no", c.level);
    // Without this, the prompt logged for level 4 would still be found when level 5 is checked.
    log().clear();
    new_bar()->SkipLevel();
    EXPECT_EQ(log().contains("QVPRateUs::Popup"), c.asks);
    EXPECT_EQ(SingletonClass::level_no(), c.level + 1);
  }
}

}  // namespace

// The same level end in the main scene, from a finished bar to the next bar on the table.
namespace {

// The bundle manager, the bar class and the window manager keep static state that the loaded scene
// has changed. It is reset before the base fixture's teardown so that no later test inherits it.
class LevelCompletionInMainScene : public game_test::GameScene {
 protected:
  void TearDown() override {
    AssetBundleManager::Reset();
    HandleCuttedSoap::ResetForTests();
    WindowManager::Reset();
    game_test::GameScene::TearDown();
  }
};

TEST_F(LevelCompletionInMainScene, TheResultsOfAFinishedBarLeadToTheNextBar) {
  // Fixes the random draws, so the scene sets up the same way on each run.
  engine::Random::seed(5);
  WindowManager::Reset();
  main_scene::register_main_scene();
  engine().load_scene(main_scene::kSceneName);
  engine().run_frames(30);
  SingletonClass* s = SingletonClass::instance.get();
  ASSERT_NE(s, nullptr);
  GameManager* gm = s->gameManager.get();
  ASSERT_NE(gm, nullptr);
  Object* first = s->currentSoap.get();
  ASSERT_NE(first, nullptr);
  const int level = SingletonClass::level_no();
  const int overall = SingletonClass::level_noOverall();
  auto* bar = first->get_component<HandleCuttedSoap>();
  ASSERT_NE(bar, nullptr);

  bar->start_routine("ChangeLevel_LevelComplete");
  ASSERT_TRUE(engine().run_until([&] { return WindowManager::IsOpen(gm->gameOver_panel.get()); }, 900));
  EXPECT_EQ(SingletonClass::level_no(), level + 1);
  EXPECT_EQ(SingletonClass::level_noOverall(), overall + 1);
  EXPECT_TRUE(gm->gameOver_panel->find_child("ThingsToHide")->active_self());
  // Lets the box bar finish, so NextLevel is called on results that have settled.
  engine().run_seconds(2.0);  // the bar fills

  gm->NextLevel();
  // The current bar can be empty between the two levels, so the wait needs a bar that exists and
  // is not the first. After the change `first` is only compared, never dereferenced.
  ASSERT_TRUE(engine().run_until([&] { return s->currentSoap.get() && s->currentSoap.get() != first; }, 900));
  EXPECT_FALSE(WindowManager::IsOpen(gm->gameOver_panel.get()));
  // Leaving the results must not count the level again; the increase checked above came from the
  // level end alone.
  EXPECT_EQ(SingletonClass::level_no(), level + 1) << "the counters advanced once";
}

}  // namespace
