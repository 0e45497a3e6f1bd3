// The level-end controller: the continue decision, the next level kind, the claim, doubling and
// bonus rewards, the endings, the hand switch and the guards against repeated choices.
#include <gtest/gtest.h>

#include <functional>

#include <string>

#include "engine/core/engine.h"
#include "engine/ui/graphic.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/level/GameManager.h"
#include "game/level/GameManagerContent.h"
#include "game/settings/LocalizationManager.h"
#include "game/ui/UINextButton.h"
#include "game/windows/WindowManager.h"
#include "game_features/minigames/MiniGameManager.h"
#include "game_features/minigames/MiniGames.h"
#include "game_features/present/PresentAnimator.h"
#include "tests/game/game_test_support.h"

using engine::Object;
using Game::StoragePrefs;

namespace {

// Drives the level-end controller in a hand-built main scene and checks what a player's choice
// leaves behind: coins, stored settings, the window stack and the mark for the next level. A test
// puts a window on the stack, calls the controller as a button would, lets engine time pass for
// the fade or the video, and then reads the results. The window list, the button events and the
// stored record are static, so they outlive a scene. Cases that need a fresh scene therefore call
// restart() and then build(), which rebinds the scene pointers; pointers taken before that belong
// to the old scene.
class GameManagerTest : public game_test::GameScene {
 protected:
  void SetUp() override {
    GameScene::SetUp();
    build();
  }

  void build() {
    // The open-window list and the button events are static members, so both are emptied before
    // the new scene adds to them. Otherwise windows and listeners of the previous scene would
    // still be counted by the checks.
    WindowManager::Reset();
    UINextButton::Reset();
    present_content::register_templates();
    parts = create_main_scene();
    s = parts.shared.get();
    Object* wmObject = engine().create_object("WindowManager");
    wm = wmObject->add_component<WindowManager>();
    Object* canvas = engine().create_object("Canvas");
    Object* camera = engine().create_object("Main Camera");
    knife = engine().create_object("KNIFE2");
    // The height of 2.0 is deliberately not zero: the hand-switch test can then tell a knife that
    // kept its height from one that took the whole position of its target.
    knife->transform().set_position({1.2f, 2.0f, 0.0f});
    gm = game_manager_content::build({canvas, camera, knife});
    wm->gameManager = engine::Ref<engine::Component>(gm);
    gm->windowManager = wm;
    s->gameManager = gm;
    Object* variants = engine().create_object("MiniGame");
    auto* variantManager = variants->add_component<MiniGameManager>();
    gm->miniGManager = variantManager;
    gm->MiniGame = variants;
    variantManager->InitFlow();
    new_bar();
    engine().run_frames(2);  // the service layer reports its videos
    // Cleared after the start-up frames, so that shows() counts requests made by the test itself
    // and none from start-up.
    layer().journal().clear();
  }

  // A new bar on the table, as the knife controller spawns one.
  Object* new_bar(bool withEnd = true) {
    // The old bar goes first, so the scene holds one bar at a time. With withEnd false the bar has
    // no EndOfSoap child, the case in which SwitchHand must refuse.
    if (Object* old = s->currentSoap.get()) engine().destroy(old);
    Object* bar = engine().create_object("Soap");
    if (withEnd) bar->create_child("EndOfSoap");
    s->currentSoap = bar;
    return bar;
  }

  // The results panel of a finished regular level; `levelNo` is the already advanced number.
  void show_results(int levelNo) {
    StoragePrefs::SetInt("level_no", levelNo);
    // A finished level makes NextLevel ask for the claim video. Tests that want the plain continue
    // set this back to false after the call.
    s->isLevelDone = true;
    WindowManager::AddWindow(gm->gameOver_panel.get());
  }

  void run_seconds(double seconds) { engine().run_seconds(seconds); }

  // Counts the requests for one placement by comparing the first argument of the recorded show
  // calls; calls without arguments are skipped. A request that the service refuses still counts,
  // as the refused claim case expects 1.
  int shows(const std::string& placement) {
    int n = 0;
    for (auto& c : layer().journal().calls("show"))
      if (!c["args"].empty() && c["args"][0] == placement) ++n;
    return n;
  }

  // Adds up the four next-level marks: 0 means nothing is decided yet, and more than 1 would mean
  // two decisions at once.
  int marks() const {
    return int(s->goToNextLevel) + int(s->goToPeelingLevel) + int(s->goToBonusLevel) + int(s->goToGlitterLevel);
  }

  game_test::MainSceneParts parts;
  SingletonClass* s = nullptr;
  WindowManager* wm = nullptr;
  GameManager* gm = nullptr;
  Object* knife = nullptr;
};

TEST_F(GameManagerTest, TheNewLevelNumberChoosesPeelingBonusOrRegular) {
  // The rows fit a choice by the last digit of the new number: 16 and 26 end in 6 and give
  // peeling, 18 ends in 8 and gives bonus, and 17 gives a regular level. The stored columns expect
  // the pending kind in the record too, with 0 in both for a regular level.
  struct Case {
    int levelNo;
    bool peeling, bonus, regular;
    int peelingStored, bonusStored;
  } cases[] = {
      {16, true, false, false, 1, 0},
      {18, false, true, false, 0, 1},
      {17, false, false, true, 0, 0},
      {26, true, false, false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levelNo);
    restart();
    build();
    // The record keeps the previous case's pending level kind; this case starts without one.
    StoragePrefs::SetInt("isPeelingLevelOn", 0);
    StoragePrefs::SetInt("isBonusLevelOn", 0);
    // The flags in memory are cleared along with the stored ones, because the checks below read
    // both and a leftover true would pass for a decision.
    s->goToPeelingLevel = s->isPeelingLevel = s->goToBonusLevel = s->isBonusLevel = false;
    show_results(c.levelNo);
    gm->NextLevelDefoult();
    EXPECT_TRUE(gm->fadein->active_self());
    // No frame has run since the call, so the fade is already showing while the decision is still
    // open. The second that follows covers the fade.
    EXPECT_EQ(marks(), 0) << "the mark waits for the fade";
    run_seconds(1.0);
    EXPECT_EQ(s->goToPeelingLevel, c.peeling);
    EXPECT_EQ(s->isPeelingLevel, c.peeling);
    EXPECT_EQ(s->goToBonusLevel, c.bonus);
    EXPECT_EQ(s->isBonusLevel, c.bonus);
    EXPECT_EQ(s->goToNextLevel, c.regular);
    EXPECT_EQ(StoragePrefs::GetInt("isPeelingLevelOn", 0), c.peelingStored);
    EXPECT_EQ(StoragePrefs::GetInt("isBonusLevelOn", 0), c.bonusStored);
    EXPECT_FALSE(gm->gameOver_panel->active_self());
    // Hiding the panel is not enough: it must also leave the stack, or a later back press would
    // act on a window that is no longer visible.
    EXPECT_TRUE(WindowManager::list_openWindows.empty());
  }
}

TEST_F(GameManagerTest, AFinishedRegularLevelOffersTheClaimVideo) {
  struct Case {
    const char* name;
    bool reward;
    bool refuse;
    // Coins added by the whole claim. A video without its reward still pays the base 10. A
    // rewarded one pays the slider's amount instead, which is 0 while no slider variant runs.
    int paid;
  } cases[] = {
      {"rewarded, no slider variant: nothing more", true, false, 0},
      {"not rewarded: the base coins", false, false, 10},
      {"refused at once: the base coins", true, true, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stand_ins::NativeSettings settings;
    settings.rewarded.reward = c.reward;
    settings.rewarded.refuse_show = c.refuse;
    restart(settings);
    build();
    show_results(7);
    // The record carries coins from one case to the next, so the check uses the difference and not
    // the total.
    const int before = s->CURRENCY;
    gm->NextLevel();
    run_seconds(1.5);
    EXPECT_EQ(shows("ClaimCoins"), 1);
    EXPECT_EQ(s->CURRENCY - before, c.paid);
    // The default of -1 cannot equal a real balance, so a payment that changed the memory but not
    // the record fails here.
    EXPECT_EQ(StoragePrefs::GetInt("currency", -1), s->CURRENCY);
    EXPECT_TRUE(s->goToNextLevel);
  }
}

TEST_F(GameManagerTest, TheBoxIsOfferedWheneverItsProgressReachesTheLimit) {
  // Progress 5 against limit 5: reaching the limit is enough, it need not be passed. The finished
  // level would also qualify for the claim video, so the last two checks show that the box goes
  // first.
  s->MYSTERY_BOX_PROGRESS = 5.0f;
  s->MYSTERY_BOX_LIMIT = 5;
  s->isBonusLevel = true;  // whatever the level kind
  show_results(9);
  gm->NextLevel();
  // Checked without running a frame, so the reset has to happen inside NextLevel itself.
  EXPECT_EQ(s->MYSTERY_BOX_PROGRESS, 0.0f) << "zeroed before the video";
  EXPECT_EQ(shows("OpenMysteryBox"), 1);
  EXPECT_EQ(shows("ClaimCoins"), 0);
}

TEST_F(GameManagerTest, RepeatedChoicesPayOnceAndAdvanceOnce) {
  // A window below the results panel must survive: one choice pops one window.
  Object* below = engine().create_object("Below");
  WindowManager::AddWindow(below);
  show_results(17);
  s->isLevelDone = false;  // the plain continue, no claim video
  const int overall = SingletonClass::level_noOverall();
  const int before = s->CURRENCY;
  // The first call takes the choice and the other three, made in the same frame, must be ignored.
  // A second one getting through would pay coins, show a video or pop the window below.
  gm->NextLevelDefoult();
  gm->NextLevelDefoult();
  gm->NextLevel();
  gm->GetCoins();
  run_seconds(0.1);
  wm->OnBack();  // a back press during the fade
  gm->NextLevel();
  run_seconds(1.5);
  EXPECT_EQ(s->CURRENCY, before);
  // A regular continue leaves the overall counter alone; the peeling and bonus endings are the
  // ones that raise it.
  EXPECT_EQ(SingletonClass::level_noOverall(), overall);
  ASSERT_EQ(WindowManager::list_openWindows.size(), 1u);
  EXPECT_EQ(WindowManager::list_openWindows[0].get(), below);
  EXPECT_TRUE(s->goToNextLevel);

  // The next bar begins the next level end: a choice is taken again.
  s->goToNextLevel = false;
  new_bar();
  // One frame with the new bar on the table lets the controller notice it and accept choices
  // again. Without it the calls below would count as repeats of the previous level end.
  engine().run_frames(1);
  show_results(18);
  gm->GetCoins();
  gm->GetCoins();
  run_seconds(1.5);
  // Two GetCoins calls pay the base 10 once, and the number 18 then leads to the bonus level, so
  // the second level end went through its full course.
  EXPECT_EQ(s->CURRENCY, before + 10);
  EXPECT_TRUE(s->goToBonusLevel);
}

TEST_F(GameManagerTest, TheDoublingVideoPaysTwiceTheBaseOnceAndStoresIt) {
  show_results(12);
  const int before = s->CURRENCY;
  // Two requests in one frame must lead to one video. The base is 10, so the payment is 2 x 10 =
  // 20, and a second payment would show as 40.
  gm->WatchDoubleCoinsBonusAd();
  gm->WatchDoubleCoinsBonusAd();
  gm->NextLevel();  // the automatic continue while the video runs
  // A few frames are enough for the reward to arrive. The check comes this early to show that the
  // coins do not wait for the fade or the coin flight.
  engine().run_frames(6);
  EXPECT_EQ(shows("DoubleCoin"), 1);
  EXPECT_EQ(shows("ClaimCoins"), 0);
  EXPECT_EQ(s->CURRENCY, before + 20);
  EXPECT_EQ(StoragePrefs::GetInt("currency", -1), before + 20) << "stored as it is paid";
  EXPECT_EQ(gm->speed, GameManager::kCoinFlightSpeed);

  // The process ends right after the payment: the coins are in the record.
  restart();
  build();
  // build() has replaced s by the state of a new scene, so the amount can only have come from the
  // record; before is a plain number and survives the restart.
  EXPECT_EQ(s->CURRENCY, before + 20);
}

TEST_F(GameManagerTest, TheBonusPanelPaysItsVideoOnceAndContinues) {
  new_bar();
  s->isBonusLevel = true;
  s->goToBonusLevel = false;
  // The pending bonus level is set in memory and in the record, so that the end of the test can
  // see both cleared. A stored 1 left behind would still mark a bonus level as pending.
  StoragePrefs::SetInt("isBonusLevelOn", 1);
  WindowManager::AddWindow(gm->btn_bonusContinue.get());
  gm->panel_bonusLevel->set_active(true);
  const int before = s->CURRENCY;
  const int overall = SingletonClass::level_noOverall();
  gm->WatchBonusAd();
  gm->WatchBonusAd();
  engine().run_frames(6);
  EXPECT_EQ(shows("BonusDoubleCoin"), 1);
  EXPECT_EQ(s->CURRENCY, before + 60);
  EXPECT_EQ(StoragePrefs::GetInt("currency", -1), before + 60);
  Object* panel = gm->panel_bonusLevel.get();
  // Once the video has paid, its button disappears and the skip button turns into a continue
  // button. The panel itself stays, since leaving it is a separate choice.
  EXPECT_FALSE(panel->find_child("btn_watchVideo")->active_self());
  EXPECT_EQ(panel->find_child("btn_skip")->get_component_in_children<engine::Text>()->text(),
            LocalizationManager::localized("continue"));
  run_seconds(1.2);
  EXPECT_FALSE(gm->moving_coins.empty()) << "the coin burst flies";
  gm->WatchBonusAd();  // the offer is gone once taken
  // Two continues and a back press compete to leave the panel. The overall counter must rise by
  // one, not by two or three.
  gm->ContinueBonus();
  gm->ContinueBonus();
  wm->OnBack();
  // Long enough for both the fade and the last flying coins, so the list of moving coins has to be
  // empty afterwards and not merely shorter.
  run_seconds(3.0);
  EXPECT_EQ(shows("BonusDoubleCoin"), 1);
  EXPECT_EQ(s->CURRENCY, before + 60);
  EXPECT_EQ(SingletonClass::level_noOverall(), overall + 1);
  EXPECT_TRUE(s->goToNextLevel);
  EXPECT_FALSE(s->isBonusLevel);
  EXPECT_EQ(StoragePrefs::GetInt("isBonusLevelOn", -1), 0);
  EXPECT_FALSE(panel->active_self());
  EXPECT_TRUE(WindowManager::list_openWindows.empty());
  EXPECT_TRUE(gm->moving_coins.empty()) << "every coin reached the counter";
}

TEST_F(GameManagerTest, ARefusedBonusVideoOnlyRelabelsThePanel) {
  stand_ins::NativeSettings settings;
  // The video is shown but ends without a reward, which is different from refuse_show, where the
  // show request itself is turned down.
  settings.rewarded.reward = false;
  restart(settings);
  build();
  s->isBonusLevel = true;
  gm->panel_bonusLevel->set_active(true);
  const int before = s->CURRENCY;
  gm->WatchBonusAd();
  engine().run_frames(6);
  EXPECT_EQ(s->CURRENCY, before);
  EXPECT_FALSE(gm->panel_bonusLevel->find_child("btn_watchVideo")->active_self());
  EXPECT_TRUE(gm->panel_bonusLevel->active_self());
  // A failed video must not use up the choice. If the step had moved on, the continue button would
  // be ignored and the player would be stuck on the panel.
  EXPECT_EQ(gm->CurrentStep(), GameManager::Step::Choosing) << "the panel still continues";
}

TEST_F(GameManagerTest, ThePeelingContinueAdvancesOnlyTheOverallCounter) {
  s->isPeelingLevel = true;
  StoragePrefs::SetInt("isPeelingLevelOn", 1);
  // 16 is a number that leads to peeling. Since the counter stays at 16, the ending must go
  // straight to a regular level; choosing by number again would start another peeling level.
  StoragePrefs::SetInt("level_no", 16);
  WindowManager::AddWindow(gm->btn_peelingContinue.get());
  const int overall = SingletonClass::level_noOverall();
  gm->ContinuePeeling();
  gm->ContinuePeeling();
  run_seconds(1.0);
  EXPECT_EQ(SingletonClass::level_noOverall(), overall + 1);
  EXPECT_EQ(SingletonClass::level_no(), 16);
  EXPECT_FALSE(s->isPeelingLevel);
  EXPECT_TRUE(s->goToNextLevel);
  EXPECT_EQ(StoragePrefs::GetInt("isPeelingLevelOn", -1), 0);
}

TEST_F(GameManagerTest, SwitchingHandsTwiceReturnsEverything) {
  Object* end = s->currentSoap->find_child("EndOfSoap");
  // The mirrored angle of 30 degrees is -30, which reads back as 330 because angles are reported
  // from 0 to 360. A second switch mirrors it back to 30.
  end->transform().set_local_euler_angles({0.0f, 30.0f, 0.0f});
  // A copy of the position, not a reference, so it still holds the starting place after the knife
  // has moved.
  const glm::vec3 home = knife->transform().position();
  gm->SwitchHand();
  EXPECT_EQ(StoragePrefs::GetInt("is_leftHand", -1), 1);
  EXPECT_NEAR(knife->transform().position().x, gm->knifePosLeft->transform().position().x, 1e-4f);
  EXPECT_NEAR(knife->transform().position().y, home.y, 1e-4f) << "the knife keeps its height";
  EXPECT_NEAR(end->transform().local_euler_angles().y, 330.0f, 1e-3f);
  // With the left hand stored, the button shows its child R and hides L; with the right hand it is
  // the other way round.
  EXPECT_TRUE(gm->btn_switchHand->find_child("R")->active_self());
  EXPECT_FALSE(gm->btn_switchHand->find_child("L")->active_self());
  gm->SwitchHand();
  EXPECT_EQ(StoragePrefs::GetInt("is_leftHand", -1), 0);
  EXPECT_NEAR(knife->transform().position().x, home.x, 1e-4f);
  EXPECT_NEAR(end->transform().local_euler_angles().y, 30.0f, 1e-3f);
  EXPECT_TRUE(gm->btn_switchHand->find_child("L")->active_self());
  EXPECT_FALSE(gm->btn_switchHand->find_child("R")->active_self());
}

TEST_F(GameManagerTest, SwitchingHandsWithoutABarEndDoesNothing) {
  // The case without a bar comes first, so new_bar then starts from an empty table.
  for (bool withBar : {false, true}) {
    SCOPED_TRACE(withBar ? "a bar without EndOfSoap" : "no bar");
    if (withBar) new_bar(false);
    else {
      engine().destroy(s->currentSoap.get());
      engine().run_frames(1);
    }
    const glm::vec3 before = knife->transform().position();
    gm->SwitchHand();
    // The default is -1, so reading 0 means the key was already stored and the call left it alone.
    // The switch has to give up before it stores, moves or relabels anything, or the knife and the
    // setting would disagree.
    EXPECT_EQ(StoragePrefs::GetInt("is_leftHand", -1), 0);
    EXPECT_EQ(knife->transform().position(), before);
    EXPECT_TRUE(gm->btn_switchHand->find_child("L")->active_self());
  }
}

TEST_F(GameManagerTest, ResultsPanelEventsReachTheControllerUntilItGoes) {
  show_results(17);
  s->isLevelDone = false;
  UINextButton::NextLevelDefoult.raise();
  run_seconds(1.0);
  EXPECT_TRUE(s->goToNextLevel);
  // The events are static and outlive the controller. A listener left behind would be called on a
  // destroyed object at the next raise, so the lists must be empty once the destruction has run.
  engine().destroy(&gm->object());
  engine().run_frames(1);
  for (engine::Event<>* e : {&UINextButton::ButtonPressed, &UINextButton::SkipButtonPressed,
                             &UINextButton::GetCoinButtonPressed, &UINextButton::GetDoubleCoinButtonPressed,
                             &UINextButton::NextLevelDefoult})
    EXPECT_TRUE(e->empty());
}

// The rows give the rule. Event 0 continues when automatic continue is on, no soap offer is shown
// and the bar is not full: 0.6 continues, 1.0 waits. Event 1 continues when automatic continue is
// on and the offer is shown. Event 2 does not continue.
TEST_F(GameManagerTest, TheAutomaticContinueWaitsForAFullBoxBar) {
  struct Case {
    int event;
    bool autoNext, soapOffer;
    float fill;
    bool continues;
  } cases[] = {
      {0, true, false, 0.6f, true}, {0, true, false, 1.0f, false}, {0, false, false, 0.6f, false},
      {0, true, true, 0.6f, false}, {1, true, true, 0.6f, true},   {1, true, false, 0.6f, false},
      {2, true, false, 0.6f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.event << c.autoNext << c.soapOffer << c.fill);
    restart();
    build();
    show_results(17);
    s->isLevelDone = false;
    s->autoNextLevel = c.autoNext;
    s->showSoapEditorAds = c.soapOffer;
    // The fill is set on the image and the progress number is left alone, so the outcome depends
    // on what the bar shows.
    gm->gameOver_panel->find_child("Progress/front")->get_component<engine::Image>()->set_fill_amount(c.fill);
    gm->AutoClose(c.event);
    run_seconds(1.0);
    EXPECT_EQ(s->goToNextLevel, c.continues);
    // Event 1 reveals these objects in both of its rows, whether or not the level then continues.
    if (c.event == 1) {
      EXPECT_TRUE(gm->thingsToHide->active_self());
    }
  }
}

TEST_F(GameManagerTest, MoreAppsOfflineOpensTheNoConnectionPopup) {
  stand_ins::NativeSettings settings;
  settings.connected = false;
  restart(settings);
  build();
  gm->ShowMoreApps();
  EXPECT_EQ(WindowManager::Top(), gm->noInternetConnection_panel.get());
  EXPECT_TRUE(gm->noInternetConnection_panel->active_self());
}

}  // namespace

// Every ending closes its own window, whatever the player opened over it (the settings, say):
// that window stays open on top, and nothing else is closed.
TEST_F(GameManagerTest, EachEndingClosesItsOwnWindowAndLeavesTheOneAbove) {
  // The lambdas reach s and gm through the fixture when they are called, not when the table is
  // built. That is why one table can serve scenes that build() creates later in the loop.
  struct Case {
    const char* name;
    std::function<Object*()> open;  // shows the ending's window, returns it
    std::function<void()> leave;
  } cases[] = {
      {"results, next",
       [&] {
         show_results(13);
         s->isLevelDone = false;
         return gm->gameOver_panel.get();
       },
       [&] { gm->NextLevelDefoult(); }},
      {"results, claim",
       [&] {
         show_results(13);
         return gm->gameOver_panel.get();
       },
       [&] { gm->NextLevel(); }},
      {"peeling",
       [&] {
         s->isPeelingLevel = true;
         WindowManager::AddWindow(gm->btn_peelingContinue.get());
         return gm->btn_peelingContinue.get();
       },
       [&] { gm->ContinuePeeling(); }},
      {"bonus",
       [&] {
         s->isBonusLevel = true;
         WindowManager::AddWindow(gm->panel_bonusLevel.get());
         return gm->panel_bonusLevel.get();
       },
       [&] { gm->ContinueBonus(); }},
      {"glitter",
       [&] {
         s->isGlitterLevel = true;
         WindowManager::AddWindow(gm->btn_glitterContinue.get());
         return gm->btn_glitterContinue.get();
       },
       [&] { gm->EndGlitter(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    build();
    Object* below = engine().create_object("Below");
    WindowManager::AddWindow(below);
    Object* own = c.open();
    Object* settings = engine().create_object("SettingsPanel");
    // The stack is now Below, the ending's window, settings. Closing the top window would take
    // settings, so the ending has to remove its own window from the middle and leave the other two
    // in order.
    WindowManager::AddWindow(settings);
    c.leave();
    run_seconds(2.0);
    EXPECT_FALSE(own->active_self());
    EXPECT_FALSE(WindowManager::IsOpen(own));
    ASSERT_EQ(WindowManager::list_openWindows.size(), 2u);
    EXPECT_EQ(WindowManager::Top(), settings);
    EXPECT_TRUE(settings->active_self());
    EXPECT_EQ(WindowManager::list_openWindows.front().get(), below);
  }
}
