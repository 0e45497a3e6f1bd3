// The window stack and the back key, on the stand-in native layer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/input/scripted_finger.h"
#include "engine/ui/selectable.h"
#include "foundation/connectivity/ConnectivityManager.h"
#include "game/ui/UINextButton.h"
#include "game/windows/ExitPopUp.h"
#include "game/windows/IBackClosable.h"
#include "game/windows/IBackKeyClosing.h"
#include "game/windows/ILevelEndActions.h"
#include "game/windows/Tutorial.h"
#include "game/windows/WindowManager.h"
#include "publisher_bridge/QVPServices.h"
#include "tests/game/game_test_support.h"

namespace {

// Records what the window stack asks of the level-end controller.
class FakeLevelEnd : public engine::Component, public ILevelEndActions {
 public:
  // In order of arrival. Tests compare the whole list, so an extra or repeated call fails them
  // too.
  std::vector<std::string> calls;
  // Empty unless a test sets it, in which case ResultsPanel returns null.
  engine::Ref<engine::Object> results;
  void NextLevel() override { calls.push_back("NextLevel"); }
  void SkipRewardMysteryBox() override { calls.push_back("SkipRewardMysteryBox"); }
  void TapToContinue() override { calls.push_back("TapToContinue"); }
  void ContinueBonus() override { calls.push_back("ContinueBonus"); }
  void ContinuePeeling() override { calls.push_back("ContinuePeeling"); }
  void EndGlitter() override { calls.push_back("EndGlitter"); }
  void ContinueSoapEdit() override { calls.push_back("ContinueSoapEdit"); }
  engine::Object* ResultsPanel() const override { return results.get(); }
};

// Closed until the test opens it, so back is refused by default.
class ChestGate : public engine::Component, public IBackClosable {
 public:
  bool open = false;
  bool IsCloseEnabled() const override { return open; }
};

// A window that closes itself, as the soap maker does: off the stack and hidden.
class SelfClosing : public engine::Component, public IBackKeyClosing {
 public:
  // Tells this close from an ordinary pop, since both leave the window hidden and off the stack.
  int closes = 0;
  void CloseByBackKey() override {
    ++closes;
    // Takes itself off the list and hides itself, so the caller has nothing left to pop.
    WindowManager::RemoveFromList(&object());
    object().set_active(false);
  }
};

// A window manager wired to the fake level-end controller and the exit popup, driven by a scripted
// finger. The list of open windows is static, so it is reset both before and after a test.
class WindowStackTest : public game_test::GameScene {
 protected:
  void SetUp() override {
    GameScene::SetUp();
    WindowManager::Reset();
    parts = create_main_scene();
    finger = std::make_shared<engine::ScriptedFinger>();
    engine::Input::set_driver(finger);
    // Must come before the exit popup is instantiated below, because this registers the window
    // templates.
    register_window_content();
    levelEnd = engine().create_object("GameManager")->add_component<FakeLevelEnd>();
    wm = engine().create_object("WindowManager")->add_component<WindowManager>();
    wm->gameManager = levelEnd;
    exitPopUp = engine::Resources::instantiate(ExitPopUp::kTemplate);
    wm->exitPopUp = exitPopUp;
    // The manager gets its first frame only after the controller and the popup are assigned.
    engine().step();
  }
  void TearDown() override {
    WindowManager::Reset();
    GameScene::TearDown();
  }

  // The name matters: the manager chooses what back does by it, as the level-end tests show with
  // objects that have nothing but a name. Windows start hidden by default, so a test can see
  // AddWindow show them.
  engine::Object* window(const std::string& name, bool shown = false) {
    engine::Object* o = engine().create_object(name);
    o->set_active(shown);
    return o;
  }
  void back() {
    // The press is only queued with the finger; the frames after it let the manager read and
    // handle it.
    finger->press_back();
    engine().run_frames(2);
  }
  std::vector<std::string> stack_names() const {
    std::vector<std::string> out;
    // Listed from the bottom to the top. A destroyed window gives "<gone>" instead of a read
    // through null.
    for (const auto& w : WindowManager::list_openWindows) out.push_back(w ? w->name() : "<gone>");
    return out;
  }

  game_test::MainSceneParts parts;
  std::shared_ptr<engine::ScriptedFinger> finger;
  FakeLevelEnd* levelEnd = nullptr;
  WindowManager* wm = nullptr;
  engine::Object* exitPopUp = nullptr;
};

TEST_F(WindowStackTest, BackOnAnEmptyStackOpensTheExitPopupAndASecondBackClosesIt) {
  back();
  EXPECT_EQ(stack_names(), std::vector<std::string>{"ExitPopUp"});
  EXPECT_TRUE(exitPopUp->active_self());
  // The popup is now an ordinary top window, so the same key pops it instead of opening another.
  back();
  EXPECT_TRUE(stack_names().empty());
  EXPECT_FALSE(exitPopUp->active_self());
}

TEST_F(WindowStackTest, TheBackKeyWalksTheStackFromTheTop) {
  engine::Object* a = window("knifePanel");
  engine::Object* b = window("settingsPanel");
  engine::Object* c = window("noInternetConnection_panel");
  for (engine::Object* w : {a, b, c}) WindowManager::AddWindow(w);
  // Pushing a window does not hide those below it.
  EXPECT_TRUE(a->active_self() && b->active_self() && c->active_self());
  back();
  EXPECT_FALSE(c->active_self());
  EXPECT_TRUE(b->active_self());
  back();
  EXPECT_FALSE(b->active_self());
  EXPECT_EQ(stack_names(), std::vector<std::string>{"knifePanel"});
  // The third press empties the stack by closing knifePanel; the fourth finds it empty and opens
  // the exit popup.
  back();
  back();
  EXPECT_EQ(stack_names(), std::vector<std::string>{"ExitPopUp"});
}

TEST_F(WindowStackTest, AWindowPushedTwiceNeedsTwoPopsAndCloseMeRemovesItsFirstOccurrence) {
  engine::Object* panel = window("knifePanel");
  engine::Object* other = window("settingsPanel");
  WindowManager::AddWindow(panel);
  WindowManager::AddWindow(other);
  WindowManager::AddWindow(panel);
  // The stack is knife, settings, knife. Removing the first occurrence leaves settings, knife;
  // removing the last would leave knife, settings.
  wm->CloseMe(panel);
  EXPECT_EQ(stack_names(), (std::vector<std::string>{"settingsPanel", "knifePanel"}));
  // Now settings, knife, knife. One back takes a single entry and leaves settings, knife; two more
  // empty the stack.
  WindowManager::AddWindow(panel);
  back();
  EXPECT_EQ(stack_names(), (std::vector<std::string>{"settingsPanel", "knifePanel"}));
  back();
  back();
  EXPECT_TRUE(stack_names().empty());
  EXPECT_FALSE(panel->active_self());
}

TEST_F(WindowStackTest, CloseMeOfAWindowNotOnTheStackLeavesTheWindowAsItIs) {
  engine::Object* shown = window("knifePanel", true);
  // The window was shown without being pushed, so CloseMe finds no entry and must not hide it.
  wm->CloseMe(shown);
  EXPECT_TRUE(shown->active_self());
  WindowManager::RemoveWindow();  // popping an empty stack does nothing
  EXPECT_TRUE(stack_names().empty());
}

TEST_F(WindowStackTest, CloseMeShowsTheNativeCampaignUnlessTheResultsPanelIsShown) {
  namespace QVP = Wexmoor::QVPlugins;
  engine::Object* results = window("GameOver", true);
  levelEnd->results = results;
  engine::Object* panel = window("knifePanel");
  WindowManager::AddWindow(panel);
  // The flag is static. It is set to false first, so that a true value later can only come from
  // CloseMe.
  QVP::QVPNativeCampaign::isShowingAllowed = false;
  wm->CloseMe(panel);
  EXPECT_FALSE(QVP::QVPNativeCampaign::isShowingAllowed);
  results->set_active(false);
  // The first CloseMe took the panel off the stack, so it has to be pushed again for the second to
  // have something to close.
  WindowManager::AddWindow(panel);
  wm->CloseMe(panel);
  EXPECT_TRUE(QVP::QVPNativeCampaign::isShowingAllowed);
  EXPECT_EQ(QVP::QVPNativeCampaign::Location(), "mainScreen");
}

TEST_F(WindowStackTest, BackTakenByTheNativeLayerLeavesTheStackUnchanged) {
  // The native layer now reports the key as used, so the press must not reach the stack.
  layer().settings().back_key_consumed = true;
  engine::Object* panel = window("knifePanel");
  WindowManager::AddWindow(panel);
  back();
  // A second press shows that the key is held back each time and not just once.
  back();
  EXPECT_EQ(stack_names(), std::vector<std::string>{"knifePanel"});
  EXPECT_TRUE(panel->active_self());
}

TEST_F(WindowStackTest, BackOnTheResultsPanelContinuesOrSkipsTheDueBox) {
  struct Case {
    float progress;
    int limit;
    const char* expected;
  };
  // The box is due once progress reaches the limit, the limit included: 5.0 of 5 skips it, while
  // 4.9999 of 5 is not rounded up and goes to the next level. 9 of 10 goes on as well, although 9
  // would be past a limit of 5, so the limit is read from the shared state.
  for (const Case& c : {Case{3.0f, 5, "NextLevel"}, Case{4.9999f, 5, "NextLevel"}, Case{5.0f, 5, "SkipRewardMysteryBox"},
                        Case{7.5f, 5, "SkipRewardMysteryBox"}, Case{9.0f, 10, "NextLevel"}}) {
    SCOPED_TRACE(c.progress);
    parts.shared->MYSTERY_BOX_PROGRESS = c.progress;
    parts.shared->MYSTERY_BOX_LIMIT = c.limit;
    levelEnd->calls.clear();
    engine::Object* results = window("GameOver");
    WindowManager::AddWindow(results);
    back();
    EXPECT_EQ(levelEnd->calls, std::vector<std::string>{c.expected});
    EXPECT_EQ(stack_names(), std::vector<std::string>{"GameOver"});  // the controller takes it away
    // Without this the panel would stay on the static stack below that of the next case.
    WindowManager::Reset();
  }
}

TEST_F(WindowStackTest, LevelEndWindowsContinueInsteadOfClosingOnBack) {
  struct Case {
    const char* window;
    const char* expected;
  };
  // Each name leads to one call of the controller; the continue button and the panel of the bonus
  // level share theirs.
  for (const Case& c : {Case{"mystery_box", "TapToContinue"}, Case{"btn_bonusContinue", "ContinueBonus"},
                        Case{"panel_bonusLevel", "ContinueBonus"}, Case{"btn_peelingContinue", "ContinuePeeling"},
                        Case{"btn_glitterContinue", "EndGlitter"}, Case{"panel_soapEditLevel", "ContinueSoapEdit"}}) {
    SCOPED_TRACE(c.window);
    // The list is compared as a whole, so calls of the previous case must be gone.
    levelEnd->calls.clear();
    engine::Object* w = window(c.window);
    WindowManager::AddWindow(w);
    back();
    EXPECT_EQ(levelEnd->calls, std::vector<std::string>{c.expected});
    EXPECT_TRUE(w->active_self());  // still shown: the controller's continue closes it
    WindowManager::Reset();
  }
}

TEST_F(WindowStackTest, BackPressesDuringTheFadeAfterAHandOverAreDropped) {
  engine::Object* results = window("GameOver");
  WindowManager::AddWindow(results);
  // This press hands over to the controller, which leaves the panel on top. Until the panel goes,
  // further choices are dropped, or the level would advance twice.
  back();
  back();  // the fade runs; the panel is still on top
  engine::Button* next = engine().create_object("next", results)->add_component<engine::Button>();
  next->object().add_component<UINextButton>();
  int buttonChoices = 0;
  auto sub = UINextButton::NextLevelDefoult.subscribe([&] { ++buttonChoices; });
  // A click on the panel's own button is another way to choose the same thing, so it must be
  // dropped as well: neither the controller nor the button's event hears of it.
  next->click();
  engine().run_frames(2);
  EXPECT_EQ(levelEnd->calls, std::vector<std::string>{"NextLevel"});
  EXPECT_EQ(buttonChoices, 0);

  // Taking the panel away and showing it again ends the block, so the next back is accepted and
  // the list grows to two calls.
  WindowManager::RemoveWindow();  // the next-level step takes the panel away
  WindowManager::AddWindow(results);  // shown again at the next level's end
  back();
  EXPECT_EQ(levelEnd->calls, (std::vector<std::string>{"NextLevel", "NextLevel"}));
  // The button's event is static, so its state is cleared for the tests that follow.
  UINextButton::Reset();
}

// A window with its own close (the soap maker) is popped through it; without one it is popped
// as any other window.
TEST_F(WindowStackTest, BackPopsTheSoapMakerThroughItsOwnClose) {
  engine::Object* editor = window("canvas_soapEditor");
  SelfClosing* closing = editor->add_component<SelfClosing>();
  WindowManager::AddWindow(editor);
  back();
  // The counter shows that the window's own close ran once; the empty stack alone would not tell.
  EXPECT_EQ(closing->closes, 1);
  EXPECT_TRUE(stack_names().empty());
  EXPECT_FALSE(editor->active_self());
  // Without the component the same window has only the ordinary pop left. The pointer must not be
  // used after this.
  engine::destroy(static_cast<engine::Component*>(closing));
  WindowManager::AddWindow(editor);
  back();
  EXPECT_TRUE(stack_names().empty());
  EXPECT_FALSE(editor->active_self());
}

TEST_F(WindowStackTest, TheKeyChestClosesOnBackOnlyWhileItMayClose) {
  engine::Object* chest = window("PriceMachine");
  ChestGate* gate = chest->add_component<ChestGate>();
  WindowManager::AddWindow(chest);
  // The gate is still closed, so the press changes nothing and the chest stays on top.
  back();
  EXPECT_EQ(stack_names(), std::vector<std::string>{"PriceMachine"});
  gate->open = true;
  back();
  EXPECT_TRUE(stack_names().empty());
  EXPECT_FALSE(chest->active_self());
}

TEST_F(WindowStackTest, BackOnTheRateUsDialogAnswersLater) {
  int later = 0;
  engine::Object* dialog = window("QVPRateUsCanvas(Clone)", true);
  auto* canvas = dialog->add_component<Wexmoor::QVPlugins::QVPRateUsCanvas>();
  // The third callback is the "later" answer; the others are left empty because this test does not
  // reach them.
  canvas->Init(nullptr, nullptr, [&] { ++later; }, nullptr, "png");
  WindowManager::AddWindow(dialog);
  // Called directly, without the finger and without frames, so the answer must be given within the
  // call.
  wm->OnBack();
  EXPECT_EQ(later, 1);
  // The manager was not given the canvas; it finds it on the top window and keeps it.
  EXPECT_EQ(wm->rateUs.get(), canvas);
}

TEST_F(WindowStackTest, ADestroyedWindowLeavesTheStack) {
  engine::Object* below = window("knifePanel");
  engine::Object* gone = window("settingsPanel");
  WindowManager::AddWindow(below);
  WindowManager::AddWindow(gone);
  engine().destroy(gone);
  // Lets the destruction be carried through before the key is pressed.
  engine().step();
  // One press must reach knifePanel. If the destroyed window still held the top entry, the press
  // would be spent on it and the panel would stay shown.
  back();
  EXPECT_TRUE(stack_names().empty());
  EXPECT_FALSE(below->active_self());
}

TEST_F(WindowStackTest, TheExitPopupButtonsQuitOrCloseIt) {
  back();
  ASSERT_TRUE(exitPopUp->active_self());
  exitPopUp->find_child("Panel/btn_cancel")->get_component<engine::Button>()->click();
  // Cancel closes the popup within the click, with no frame in between, and does not ask to quit.
  EXPECT_FALSE(exitPopUp->active_self());
  EXPECT_TRUE(stack_names().empty());
  EXPECT_FALSE(engine().quit_requested());
  // Opens the popup again on the empty stack, which shows that cancelling left it reusable.
  back();
  exitPopUp->find_child("Panel/btn_exit")->get_component<engine::Button>()->click();
  EXPECT_TRUE(engine().quit_requested());
}

TEST_F(WindowStackTest, TheConnectivityCheckerAsksTheServiceLayer) {
  layer().settings().connected = false;
  auto* monitor = Game::Connectivity::ConnectivityManager::Instance();
  EXPECT_FALSE(monitor->IsConnected());
  layer().settings().connected = true;
  // Seventy frames are a little more than a second at 60 frames a second, time for the monitor to
  // poll again after the setting has changed.
  engine().run_frames(70);
  EXPECT_TRUE(monitor->IsConnected());
}

}  // namespace
