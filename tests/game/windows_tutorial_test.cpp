// The tutorial overlay: its demo sweep over soap bars and its skip.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/input/scripted_finger.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/bundles/AssetBundleManager.h"
#include "game/knife/TouchHandler.h"
#include "game/windows/Tutorial.h"
#include "game/windows/WindowManager.h"
#include "tests/game/game_test_support.h"

namespace {

// The demo begins when a test pushes the overlay on the window stack, not in SetUp.
class TutorialTest : public game_test::GameScene {
 protected:
  void SetUp() override {
    GameScene::SetUp();
    WindowManager::Reset();
    parts = create_main_scene();
    finger = std::make_shared<engine::ScriptedFinger>();
    engine::Input::set_driver(finger);
    wm = engine().create_object("WindowManager")->add_component<WindowManager>();
    canvasMain = engine().create_object("CanvasMain");
    // The main canvas and the main knife start hidden, so a test can see the skip bring them back.
    canvasMain->set_active(false);
    knifeMain = engine().create_object("KNIFE2");
    knifeMain->set_active(false);
    knifeDemo = engine().create_object("knife_tutorial");
    background = engine().create_object("backgrnd_tutorial");

    overlay = engine().create_object("CanvasTutorial");
    // Hidden before the component is added, so the tutorial cannot begin until AddWindow shows it,
    // when all fields below are set.
    overlay->set_active(false);
    tutorial = overlay->add_component<Tutorial>();
    tutorial->tutorialStartPos = 0.0f;
    tutorial->tutorialEndPos = -2.0f;
    tutorial->playerMovementSpeed = 6.0f;  // 0.1 a frame at 60 frames a second
    tutorial->knife_tutorial = knifeDemo;
    tutorial->knife_main = knifeMain;
    tutorial->canvasMain = canvasMain;
    tutorial->backgrnd_tutorial = background;
    tutorial->windowManager = wm;
    // The link is needed in both directions: the manager passes back on to the tutorial, and the
    // tutorial works on the manager's stack.
    wm->tutorial = tutorial;
  }
  void TearDown() override {
    WindowManager::Reset();
    GameScene::TearDown();
    // The bundle manager's state is static and outlives the scene, so it is reset after the
    // scene's objects are gone.
    AssetBundleManager::Reset();
  }

  int debug_lines() const {
    int n = 0;
    // The cast is needed because log() cannot be called on a const fixture. Only lines equal to
    // the whole text count.
    for (const auto& t : const_cast<TutorialTest*>(this)->log().texts()) n += t == Tutorial::kDebugLine;
    return n;
  }

  game_test::MainSceneParts parts;
  std::shared_ptr<engine::ScriptedFinger> finger;
  WindowManager* wm = nullptr;
  Tutorial* tutorial = nullptr;
  engine::Object *canvasMain = nullptr, *knifeMain = nullptr, *knifeDemo = nullptr, *background = nullptr,
                 *overlay = nullptr;
};

TEST_F(TutorialTest, TheDemoKnifeSweepsAndEachReturnReplacesTheBar) {
  WindowManager::AddWindow(overlay);
  engine().step();
  // A Ref turns false when its object is destroyed, which is how the replacement is seen below.
  engine::Ref<engine::Object> firstBar = parts.shared->currentSoap;
  ASSERT_TRUE(firstBar);
  // One line is written per demo bar, so the second line marks the knife's return.
  EXPECT_EQ(debug_lines(), 1);
  EXPECT_TRUE(tutorial->moveDown);

  float lastX = knifeDemo->transform().position().x;
  float lowest = lastX;
  int frames = 0;
  // The frame limit ends the loop even if the knife does not come back.
  while (debug_lines() < 2 && frames < 200) {
    engine().step();
    ++frames;
    const float x = knifeDemo->transform().position().x;
    // A step is at most 6.0 / 60 = 0.1, with a little room for float rounding. This also catches a
    // jump where the knife turns.
    EXPECT_LE(std::abs(x - lastX), 0.1f + 1e-4f);
    lowest = std::min(lowest, x);
    lastX = x;
  }
  EXPECT_EQ(debug_lines(), 2);
  EXPECT_FLOAT_EQ(lowest, -2.0f);  // reached the end, never beyond
  EXPECT_NEAR(frames, 40, 2);      // 20 frames each way
  // The old bar's removal takes effect with this further frame, so it is checked after it.
  engine().step();
  EXPECT_FALSE(firstBar);  // replaced
  EXPECT_TRUE(parts.shared->currentSoap);
  EXPECT_TRUE(tutorial->moveDown);
  EXPECT_FALSE(tutorial->moveUp);
}

TEST_F(TutorialTest, BackOnTheOverlaySkipsTheTutorialOnce) {
  // Lies under the overlay, so a skip that popped more than one window would be noticed.
  engine::Object* below = engine().create_object("knifePanel");
  WindowManager::AddWindow(below);
  WindowManager::AddWindow(overlay);
  engine().step();
  engine::Ref<engine::Object> demoBar = parts.shared->currentSoap;
  finger->press_back();
  engine().run_frames(2);

  EXPECT_FALSE(demoBar);
  EXPECT_EQ(Game::StoragePrefs::GetInt("is_tutorialDone", 0), 1);
  EXPECT_TRUE(canvasMain->active_self());
  EXPECT_TRUE(knifeMain->active_self());
  EXPECT_FALSE(knifeDemo->active_self());
  EXPECT_FALSE(background->active_self());
  EXPECT_FALSE(overlay->active_self());
  // The overlay is gone and knifePanel is the one window left.
  ASSERT_EQ(WindowManager::list_openWindows.size(), 1u);

  // The player's bar arrives; a late second skip must neither remove it nor close the panel.
  engine::Object* playerBar = engine().create_object("soap1");
  parts.shared->currentSoap = playerBar;
  // Called directly, as a late tap would do. The tutorial is already over, so the call must leave
  // the bar and the stack alone.
  tutorial->SkipTutorial();
  // Gives a wrongly requested removal the frame it needs to show.
  engine().step();
  EXPECT_TRUE(parts.shared->currentSoap);
  EXPECT_TRUE(below->active_self());
  EXPECT_EQ(WindowManager::list_openWindows.size(), 1u);
}

}  // namespace
