// The mystery box and the soap-maker offers of the level-end controller, with the real present.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/ui/graphic.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/level/GameManager.h"
#include "game/level/GameManagerContent.h"
#include "game/ui/UINextButton.h"
#include "game/windows/WindowManager.h"
#include "game_features/minigames/MiniGameManager.h"
#include "game_features/minigames/MiniGames.h"
#include "game_features/present/PresentAnimator.h"
#include "tests/game/game_test_support.h"

using engine::Object;
using Game::StoragePrefs;

namespace {

// Plays the mystery box and the soap-maker offers from the results panel to the next level, using
// the real present object and simulated videos. A test fills the box bar, asks to continue, waits
// until the rewarded video brings the box, opens it and then leaves it in different ways. The
// checks follow the coins in memory and in the record, the mark for the next level and the window
// stack. A window called Below lies under everything else, so a single pop too many shows up at
// once.
class MysteryBox : public game_test::GameScene {
 protected:
  void SetUp() override {
    GameScene::SetUp();
    build();
  }

  void build(stand_ins::NativeSettings settings = {}) {
    // The restart is part of build here, so a case in a loop needs just this one call. It comes
    // first because what follows is created in the new engine, and pointers from the previous case
    // must not be used afterwards.
    restart(std::move(settings));
    WindowManager::Reset();
    UINextButton::Reset();
    present_content::register_templates();
    s = create_main_scene().shared.get();
    wm = engine().create_object("WindowManager")->add_component<WindowManager>();
    gm = game_manager_content::build({engine().create_object("Canvas"), engine().create_object("Main Camera"),
                                      engine().create_object("KNIFE2")});
    wm->gameManager = engine::Ref<engine::Component>(gm);
    gm->windowManager = wm;
    s->gameManager = gm;
    Object* variants = engine().create_object("MiniGame");
    auto* variantManager = variants->add_component<MiniGameManager>();
    gm->miniGManager = variantManager;
    gm->MiniGame = variants;
    variantManager->InitFlow();
    Object* bar = engine().create_object("Soap");
    bar->create_child("EndOfSoap");
    s->currentSoap = bar;
    engine().run_frames(2);  // the service layer reports its videos
    layer().journal().clear();
    below = engine().create_object("Below");
    WindowManager::AddWindow(below);
  }

  // The results panel with a full box bar; `levelNo` is the already advanced number.
  void show_full_box(int levelNo) {
    StoragePrefs::SetInt("level_no", levelNo);
    s->isLevelDone = true;
    s->MYSTERY_BOX_LIMIT = 5;
    s->MYSTERY_BOX_PROGRESS = 5.0f;
    Object* fill = gm->gameOver_panel->find_child("Progress/front");
    // The bar image is filled separately from the progress number, because the two empty at
    // different moments: the number before the video, the image about a second after it.
    fill->get_component<engine::Image>()->set_fill_amount(1.0f);
    WindowManager::AddWindow(gm->gameOver_panel.get());
  }

  // Asks for the box and lets the video reward and the box appear.
  PresentAnimator* open_box_video(int levelNo = 12) {
    show_full_box(levelNo);
    gm->NextLevel();
    // The wait has a limit, so a box that does not come ends in a null result and not in an
    // endless loop. The cast passes the null on, and callers assert on it before they use the box.
    engine().run_until([this] { return gm->Present() != nullptr; }, 600);
    engine().run_frames(2);  // the box starts
    return dynamic_cast<PresentAnimator*>(gm->Present());
  }

  float box_fill() const {
    return gm->gameOver_panel->find_child("Progress/front")->get_component<engine::Image>()->fill_amount();
  }

  int shows(const std::string& placement) {
    int n = 0;
    for (auto& c : layer().journal().calls("show"))
      if (!c["args"].empty() && c["args"][0] == placement) ++n;
    return n;
  }

  void seconds(double t) { engine().run_seconds(t); }

  SingletonClass* s = nullptr;
  WindowManager* wm = nullptr;
  GameManager* gm = nullptr;
  Object* below = nullptr;
};

TEST_F(MysteryBox, AFullBarOffersTheBoxWhichPaysItsAmountOnceAndGoesOn) {
  const int before = s->CURRENCY;
  PresentAnimator* present = open_box_video();
  EXPECT_EQ(shows("OpenMysteryBox"), 1);
  ASSERT_NE(present, nullptr);
  // Copied while the box exists, since the box is destroyed when it is left and the checks after
  // that still need the amount.
  const int c = present->temp_coin;
  EXPECT_TRUE(c == 25 || c == 50) << c;
  EXPECT_EQ(present->txt_coins->text(), std::to_string(before));
  // The box takes the place of the results panel on the stack and has its own camera. Leaving it
  // has to undo both, which the end of this test checks.
  EXPECT_EQ(WindowManager::Top(), gm->temp_mysteryBox.get());
  EXPECT_FALSE(gm->gameOver_panel->active_self());
  EXPECT_TRUE(gm->camera2->active_self());
  EXPECT_FALSE(gm->camera1->active_self());
  EXPECT_EQ(s->MYSTERY_BOX_PROGRESS, 0.0f);
  seconds(1.0);
  EXPECT_EQ(box_fill(), 0.0f) << "the bar empties a second after the video";

  present->open();
  // The payment comes between 1.5 and 3 seconds after the opening tap. Other tests here rely on
  // that: waiting 3 seconds means the first amount is already paid.
  seconds(1.5);  // opened and revealed; the burst has not paid yet
  EXPECT_EQ(s->CURRENCY, before);
  seconds(1.5);
  EXPECT_EQ(s->CURRENCY, before + c) << "paid once after its burst";
  EXPECT_EQ(StoragePrefs::GetInt("currency", -1), before + c);

  present->open();  // the tap after opening continues
  seconds(3.0);
  EXPECT_EQ(s->CURRENCY, before + c);
  EXPECT_TRUE(s->goToNextLevel);
  EXPECT_FALSE(gm->temp_mysteryBox);
  EXPECT_TRUE(gm->camera1->active_self());
  EXPECT_FALSE(gm->camera2->active_self());
  EXPECT_TRUE(gm->canvas->active_self());
  ASSERT_EQ(WindowManager::list_openWindows.size(), 1u);
  EXPECT_EQ(WindowManager::Top(), below);
}

TEST_F(MysteryBox, ADoublingVideoPaysTwiceTheAmountWhenEverItLands) {
  struct Case {
    const char* name;
    // At 3.0 seconds the first amount is already paid and the video adds the same again. At 1.1
    // seconds nothing is paid yet. Both must end at twice the amount: a box of 25 gives 50, not 25
    // or 75.
    double afterOpen;  // seconds from the opening tap to the doubling request
  } cases[] = {
      {"after the first burst", 3.0},
      {"before the first burst", 1.1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    build();
    const int before = s->CURRENCY;
    PresentAnimator* present = open_box_video();
    ASSERT_NE(present, nullptr);
    const int c = present->temp_coin;
    present->open();
    seconds(k.afterOpen);
    present->WatchAd();
    present->WatchAd();
    // The box and the controller each accept this request, so the guard against a second video has
    // to hold across both.
    gm->WatchAd();
    seconds(3.0);
    EXPECT_EQ(shows("MysteryBoxDoubleCoin"), 1);
    EXPECT_EQ(present->temp_coin, 2 * c);
    EXPECT_EQ(s->CURRENCY, before + 2 * c);
    EXPECT_TRUE(present->obj_particleEffect->active_self());
    EXPECT_NE(present->txt_winning->get_component<engine::Text>()->text().find(std::to_string(2 * c)), std::string::npos);
    present->open();
    seconds(3.0);
    // Leaving the box must not pay again, although its amount now reads twice the original.
    EXPECT_EQ(s->CURRENCY, before + 2 * c);
    EXPECT_EQ(StoragePrefs::GetInt("currency", -1), before + 2 * c);
    EXPECT_TRUE(s->goToNextLevel);
  }
}

TEST_F(MysteryBox, ADoublingThatLandsAfterTheBoxWasLeftStillPaysIt) {
  stand_ins::NativeSettings settings;
  // The video takes 3 seconds to close, which leaves time to go back and lose the box while the
  // reward is still on its way.
  settings.delays.closed = stand_ins::NativeDelay::seconds(3.0);
  build(settings);
  const int before = s->CURRENCY;
  PresentAnimator* present = open_box_video();
  ASSERT_NE(present, nullptr);
  const int c = present->temp_coin;
  present->open();
  // The first amount is paid by now, so what is still missing at the end can only come from the
  // doubling.
  seconds(3.0);
  present->WatchAd();
  wm->OnBack();  // leaves the box while the video runs
  seconds(2.0);
  EXPECT_FALSE(gm->temp_mysteryBox) << "the box is gone before the video closes";
  seconds(2.0);
  // The total is twice the amount although the box was already destroyed when the video closed, so
  // the payment cannot depend on the box object.
  EXPECT_EQ(s->CURRENCY, before + 2 * c);
  EXPECT_EQ(StoragePrefs::GetInt("currency", -1), before + 2 * c);
}

TEST_F(MysteryBox, LeavingDuringTheRevealContinuesOnceAndPaysOnce) {
  enum class First { SecondTap, Skip, Back };
  for (First first : {First::SecondTap, First::Skip, First::Back}) {
    SCOPED_TRACE(static_cast<int>(first));
    build();
    const int before = s->CURRENCY;
    PresentAnimator* present = open_box_video();
    ASSERT_NE(present, nullptr);
    const int c = present->temp_coin;
    present->open();
    // At 0.3 seconds the coins are still owed. Leaving now must neither lose them nor let the
    // interrupted burst pay them a second time.
    seconds(0.3);  // the box is still opening
    if (first == First::SecondTap) present->open();
    else if (first == First::Skip) UINextButton::SkipMystery.raise();
    else wm->OnBack();
    // Everything else that could continue, again and during the fade.
    present->open();
    // The repeats follow in the same frame, before the box has had time to go. After the next wait
    // present may be gone, so the later repeats go through the controller and the window manager.
    UINextButton::SkipMystery.raise();
    wm->OnBack();
    gm->TapToContinue();
    seconds(0.2);
    wm->OnBack();
    gm->SkipRewardMysteryBox();
    seconds(4.0);
    EXPECT_EQ(s->CURRENCY, before + c);
    EXPECT_TRUE(s->goToNextLevel);
    EXPECT_FALSE(gm->temp_mysteryBox);
    ASSERT_EQ(WindowManager::list_openWindows.size(), 1u) << "one window left, once";
    EXPECT_EQ(WindowManager::Top(), below);
  }
}

TEST_F(MysteryBox, ARefusedVideoSkipsTheBox) {
  stand_ins::NativeSettings settings;
  settings.rewarded.reward = false;
  build(settings);
  const int before = s->CURRENCY;
  show_full_box(12);
  gm->NextLevel();
  engine().run_frames(8);
  EXPECT_FALSE(gm->temp_mysteryBox);
  // Without a reward the next level is marked within these few frames.
  EXPECT_TRUE(s->goToNextLevel);
  seconds(1.0);
  EXPECT_EQ(s->CURRENCY, before);
  // The progress is lost even though no box was opened, because it was reset before the video. The
  // bar therefore has to be empty as well.
  EXPECT_EQ(s->MYSTERY_BOX_PROGRESS, 0.0f);
  EXPECT_EQ(box_fill(), 0.0f);
  EXPECT_FALSE(gm->thingsToHide->active_self());
  EXPECT_FALSE(gm->gameOver_panel->active_self());
  EXPECT_EQ(WindowManager::Top(), below);
  engine().run_frames(30);
  EXPECT_FALSE(gm->temp_mysteryBox) << "no box comes later";
}

TEST_F(MysteryBox, TheSkipLinkOfTheResultsPanelSkipsOnce) {
  show_full_box(12);
  // The first skip takes the choice. The second skip and the continue come too late, so no box
  // video is requested and Below stays on the stack.
  gm->SkipRewardMysteryBox();
  gm->SkipRewardMysteryBox();
  gm->NextLevel();
  seconds(1.0);
  EXPECT_EQ(shows("OpenMysteryBox"), 0);
  EXPECT_TRUE(s->goToNextLevel);
  EXPECT_EQ(WindowManager::Top(), below);
  EXPECT_EQ(WindowManager::list_openWindows.size(), 1u);
}

TEST_F(MysteryBox, LeavingTheBoxChoosesPeelingAfterSixAndNoBonusAfterEight) {
  // Leaving the box follows a different rule from the results panel: 16 still leads to peeling,
  // but 18 goes to a regular level and not to a bonus level.
  struct Case {
    int levelNo;
    bool peeling;
  } cases[] = {{16, true}, {18, false}, {17, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.levelNo);
    build();
    StoragePrefs::SetInt("isPeelingLevelOn", 0);
    StoragePrefs::SetInt("isBonusLevelOn", 0);
    s->goToPeelingLevel = s->isPeelingLevel = s->goToBonusLevel = s->isBonusLevel = false;
    PresentAnimator* present = open_box_video(k.levelNo);
    ASSERT_NE(present, nullptr);
    present->open();
    // Waits until the coins are paid, so that the second open() is the tap that continues and not
    // one that interrupts the reveal.
    seconds(3.0);
    present->open();
    seconds(3.0);
    EXPECT_EQ(s->goToPeelingLevel, k.peeling);
    EXPECT_EQ(s->isPeelingLevel, k.peeling);
    EXPECT_EQ(s->goToNextLevel, !k.peeling);
    EXPECT_FALSE(s->goToBonusLevel);
    // The peeling mark lives in memory alone on this path, while the same choice made from the
    // results panel also writes it to the record.
    EXPECT_EQ(StoragePrefs::GetInt("isPeelingLevelOn", 0), 0) << "nothing stored";
  }
}

TEST_F(MysteryBox, SoapMakerRewardVideosOutsideTheirRowsDoNothing) {
  for (int id : {0, 5, -1}) gm->WatchSoapEditorAd(id);
  engine().run_frames(6);
  // The whole list of show calls is checked and not one placement, so a request under an
  // unexpected name would be noticed too.
  EXPECT_TRUE(layer().journal().calls("show").empty());
}

TEST_F(MysteryBox, TheSoapMakerOfferCanBeDeclined) {
  stand_ins::NativeSettings settings;
  settings.rewarded.reward = false;
  build(settings);
  StoragePrefs::SetInt("level_no", 4);
  s->isLevelDone = false;
  WindowManager::AddWindow(gm->gameOver_panel.get());
  gm->soapEditPanle->set_active(true);
  // Two requests in the same frame lead to one video. Its missing reward must leave the choice
  // open, or the skip below would be ignored and the level would not go on.
  gm->WatchOpenSoapEditorAd();
  gm->WatchOpenSoapEditorAd();
  engine().run_frames(6);
  EXPECT_EQ(shows("OpenSoapEditorReward"), 1);
  EXPECT_FALSE(s->goToSoapEditor);
  EXPECT_TRUE(gm->gameOver_panel->active_self()) << "a failed video does nothing";
  gm->NextLevelDefoult();  // the offer's skip
  seconds(1.0);
  EXPECT_TRUE(s->goToNextLevel);
}

TEST_F(MysteryBox, LeavingTheSoapMakerClearsAPendingBonusLevel) {
  StoragePrefs::SetInt("isBonusLevelOn", 1);
  const int made = SingletonClass::level_noSoapMaker();
  s->isSoapEditMode = true;
  s->goToSoapEditor = true;
  WindowManager::AddWindow(gm->panel_soapEditLevel.get());
  gm->ContinueSoapEdit();
  // The repeated call must not count a second soap or close a second window, which would be Below.
  gm->ContinueSoapEdit();
  EXPECT_EQ(StoragePrefs::GetInt("isBonusLevelOn", -1), 0);
  EXPECT_EQ(SingletonClass::level_noSoapMaker(), made + 1);
  EXPECT_FALSE(s->isSoapEditMode);
  EXPECT_FALSE(s->goToSoapEditor);
  // No time has passed since the call, so this ending marks the next level at once, without the
  // delay the other endings have.
  EXPECT_TRUE(s->goToNextLevel);
  EXPECT_EQ(WindowManager::Top(), below);
}

}  // namespace

// The soap maker's round trip, from the results panel's offer to the next level: the results
// panel leaves the stack when the maker opens, and leaving the maker closes its own windows.
TEST_F(MysteryBox, TheSoapMakersRoundTripLeavesOnlyWhatWasOpenBefore) {
  gm->canvas_soapEditor = engine().create_object("canvas_soapEditor");
  // The maker's canvas starts hidden, so that finding it on top of the stack later proves the
  // controller opened it.
  gm->canvas_soapEditor->set_active(false);
  StoragePrefs::SetInt("level_no", 4);
  s->isLevelDone = false;
  WindowManager::AddWindow(gm->gameOver_panel.get());
  gm->WatchOpenSoapEditorAd();
  seconds(2.0);
  ASSERT_TRUE(s->isSoapEditMode);
  // The results panel has to leave the stack when the maker opens. If it stayed underneath, it
  // would come to light again once the maker's windows are closed.
  EXPECT_FALSE(WindowManager::IsOpen(gm->gameOver_panel.get()));
  EXPECT_EQ(WindowManager::Top(), gm->canvas_soapEditor.get());
  WindowManager::AddWindow(gm->panel_soapEditLevel.get());  // the designed bar is done
  gm->ContinueSoapEdit();
  // Two windows were open above Below, the canvas and the finished-bar panel, and one continue has
  // to close both.
  EXPECT_EQ(WindowManager::list_openWindows.size(), 1u);
  EXPECT_EQ(WindowManager::Top(), below);
  EXPECT_FALSE(gm->canvas_soapEditor->active_self());
}
