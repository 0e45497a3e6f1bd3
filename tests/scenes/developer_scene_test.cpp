// The developer scene over the game (its level picker kept across a restart, and refused below
// the saved level; the test pickers and dropdowns; the screen grab), and the knife panel of the
// main scene as it ships, with the store switched off by the shared state.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/input/input.h"
#include "engine/input/scripted_finger.h"
#include "engine/render/screen.h"
#include "engine/ui/selectable.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/devtools/ABToggleMiniGame.h"
#include "game/devtools/GroupSelection.h"
#include "game/devtools/LevelSelector.h"
#include "game/devtools/Match3_Dropdown.h"
#include "game/devtools/ReadPixels.h"
#include "game/level/GameManager.h"
#include "game/soap/HandleCuttedSoap.h"
#include "game/store/KnifePanelContent.h"
#include "game/store/KnifeSelection.h"
#include "game/windows/WindowManager.h"
#include "scenes/developer_scene.h"
#include "scenes/main_scene.h"
#include "tests/game/game_test_support.h"

namespace {

using engine::Object;
using Game::StoragePrefs;

// Loads a scene by name with a scripted finger as input. The finger and the singleton pointer
// belong to the latest load, so a test that restarts must call load again before using them.
class DeveloperSceneTest : public game_test::GameScene {
 protected:
  // The finger and the static instances are cleared before the base class takes the scene down, so
  // the next test does not meet pointers into this one.
  void TearDown() override {
    engine::Input::set_driver(nullptr);
    HandleCuttedSoap::ResetForTests();
    ABToggleMiniGame::instance = nullptr;
    Match3_Dropdown::Instance = nullptr;
    game_test::GameScene::TearDown();
  }

  // The developer scene has to be registered before it can be loaded by name. The 30 frames let
  // the scene's objects wake and settle before the singleton is read.
  void load(const char* scene) {
    WindowManager::Reset();
    developer_scene::register_developer_scene();
    engine().load_scene(scene);
    finger = std::make_shared<engine::ScriptedFinger>();
    engine::Input::set_driver(finger);
    engine().run_frames(30);
    s = SingletonClass::instance.get();
    ASSERT_NE(s, nullptr);
  }

  // Found through its canvas: a hidden picker is not found by name.
  Object* tool(const char* name) {
    Object* canvas = engine().find(developer_scene::kCanvasName);
    return canvas ? canvas->find_child(name) : nullptr;
  }
  Object* picker() { return tool("LevelSelector"); }
  // The buttons are named after their level, so the level's text finds the button.
  void pick(const std::string& level) {
    Object* panel = picker()->get_component<LevelSelector>()->panel.get();
    ASSERT_NE(panel->find_child(level), nullptr);
    ASSERT_TRUE(panel->find_child(level)->get_component<engine::Button>()->click());
  }
  std::string message() { return picker()->get_component<LevelSelector>()->txt_message->text(); }

  std::shared_ptr<engine::ScriptedFinger> finger;
  SingletonClass* s = nullptr;
};

TEST_F(DeveloperSceneTest, TheLevelPickerKeepsAPickAtOrAboveTheSavedLevelAndRefusesOneBelow) {
  load(developer_scene::kSceneName);
  ASSERT_NE(picker(), nullptr);
  EXPECT_EQ(picker()->get_component<LevelSelector>()->panel->child_count(), LevelSelector::kLevels);
  EXPECT_EQ(SingletonClass::level_no(), 1);
  pick("6");
  EXPECT_FALSE(picker()->active_self()) << "the picker hides once the level is set";
  engine().run_seconds(6.0);  // the level completion advances the counters
  EXPECT_EQ(SingletonClass::level_no(), 6);
  EXPECT_EQ(SingletonClass::soap_number(), 6);

  restart();
  // The scene is new after the restart, so a level of 6 here can only come from what was saved.
  load(developer_scene::kSceneName);
  EXPECT_EQ(SingletonClass::level_no(), 6) << "kept after a restart";
  // 3 is below the saved 6: the picker stays open with its message and neither counter moves.
  pick("3");
  EXPECT_TRUE(picker()->active_self());
  EXPECT_EQ(message(), "cannot go below level 6");
  EXPECT_EQ(SingletonClass::level_no(), 6);
  EXPECT_EQ(SingletonClass::soap_number(), 6);
  // The limit includes the saved level. Picking 6 again must leave it at 6, not move on to 7.
  pick("6");  // the saved level itself
  engine().run_seconds(6.0);
  EXPECT_EQ(SingletonClass::level_no(), 6);
  restart();
  load(developer_scene::kSceneName);
  EXPECT_EQ(SingletonClass::level_no(), 6);
}

// load registers the developer scene here too, so this also shows that registering it adds nothing
// to the main scene.
TEST_F(DeveloperSceneTest, TheToolsStayOutOfTheMainScene) {
  load(main_scene::kSceneName);
  EXPECT_EQ(engine().find("LevelSelector"), nullptr);
  EXPECT_EQ(engine().find(developer_scene::kCanvasName), nullptr);
}

TEST_F(DeveloperSceneTest, PickersAndDropdownsKeepTheirValuesForUnknownInput) {
  load(developer_scene::kSceneName);
  auto* groups = tool("GroupSelection")->get_component<GroupSelection>();
  // A group that matches none leaves the toggles as they were.
  s->QVP_GROUP_NO = "Z";
  // Switching the object off and on makes it read the group again, here one that matches no
  // toggle.
  groups->object().set_active(false);
  groups->object().set_active(true);
  EXPECT_FALSE(groups->A->is_on() || groups->B->is_on() || groups->C->is_on() || groups->D->is_on());
  s->QVP_GROUP_NO = "C";
  groups->object().set_active(false);
  groups->object().set_active(true);
  EXPECT_TRUE(groups->C->is_on());
  // The other direction: turning a toggle on writes its group back to the shared state.
  groups->B->set_is_on(true);
  EXPECT_EQ(s->QVP_GROUP_NO, "B");
  EXPECT_FALSE(s->touchHandler->btn_openSoapEditor->active_self());

  Match3_Dropdown* m3 = Match3_Dropdown::Instance.get();
  ASSERT_NE(m3, nullptr);
  EXPECT_FALSE(m3->object().active_self()) << "hidden by itself";
  m3->Apply(4);
  m3->Apply(6);
  // Read after both calls, so neither choice may undo what the other one set.
  EXPECT_EQ(m3->RV_FOR_FREE, "Free");
  EXPECT_EQ(m3->NUMBER_OF_MOVES, 8);
  ABToggleMiniGame* mini = ABToggleMiniGame::instance.get();
  ASSERT_NE(mini, nullptr);
  EXPECT_FALSE(mini->object().active_self());
  mini->Apply(3);
  mini->Apply(6);
  EXPECT_TRUE(mini->_isknife_minigame);
  // The mini game choices exclude each other: turning on double coins turns the knife game off.
  mini->Apply(1);
  EXPECT_TRUE(mini->_isdoubleCoin);
  EXPECT_FALSE(mini->_isknife_minigame);
}

TEST_F(DeveloperSceneTest, TheSpaceKeyGrabsTheScreenAfterTheNextFrame) {
  load(developer_scene::kSceneName);
  auto* probe = engine().find("ReadPixels")->get_component<ReadPixels>();
  // The key only asks for a grab; the pixels are read once a frame has been drawn, hence the
  // frames below. The request flag must be cleared afterwards, or each frame would grab again.
  finger->press_key(engine::Key::Space);
  engine().run_frames(3);
  ASSERT_NE(probe->grabbed, nullptr);
  EXPECT_FALSE(probe->grab);
  EXPECT_EQ(probe->grabbed->width, engine::Screen::width());
  EXPECT_EQ(probe->grabbed->height, engine::Screen::height());
  EXPECT_EQ(probe->grabbed->channels, 3);
  // Three bytes a pixel with no row padding: a screen of 100 by 50 would need 15000. The cast
  // makes the product a size_t from the first factor on.
  EXPECT_EQ(probe->grabbed->pixels.size(), std::size_t(engine::Screen::width()) * engine::Screen::height() * 3);
  EXPECT_EQ(probe->m_Display->material()->main_texture(), probe->grabbed);
}

TEST_F(DeveloperSceneTest, TheShippedKnifePanelShowsOnlyItsLastChildAndBackClosesIt) {
  load(main_scene::kSceneName);
  GameManager* gm = s->gameManager.get();
  Object* panel = gm->knifePanel.get();
  auto* store = panel->get_component<KnifeSelection>();
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(s->store);
  // The store component is on the panel but disabled, because the shared store flag is set. That
  // is why no pages are built below.
  EXPECT_FALSE(store->enabled());
  gm->OpenKnifePanel();
  engine().run_frames(2);
  EXPECT_TRUE(panel->active_self());
  EXPECT_EQ(WindowManager::Top(), panel);
  // Writing i + 1 < count stops before the last child, the only one that may be visible.
  for (int i = 0; i + 1 < panel->child_count(); ++i) EXPECT_FALSE(panel->child(i)->active_self()) << i;
  EXPECT_TRUE(panel->child(panel->child_count() - 1)->active_self());
  EXPECT_EQ(store->scrollView->page_count(), 0);
  // The store's operations stay callable with no page built.
  s->UpdateCurrency(100);
  // With no page there is no knife to unlock, so the unlocking state must end by itself within the
  // second and the unlocked list must hold 2 entries.
  store->UnlockKnife();
  engine().run_seconds(1.0);
  EXPECT_FALSE(store->is_unlocking);
  EXPECT_EQ(s->unlocked_knifes.size(), 2u);
  s->IS_CARD_OPEN = true;
  // Called by hand while the component is disabled, to show that it copes with an open card and no
  // pages.
  store->update();
  // The back key is read in a later frame, while the close button further down hides the panel
  // inside click.
  finger->press_back();
  engine().run_frames(3);
  EXPECT_FALSE(panel->active_self());
  EXPECT_FALSE(WindowManager::IsOpen(panel));
  // Its close button does the same.
  gm->OpenKnifePanel();
  engine().run_frames(1);
  Object* close = panel->child(panel->child_count() - 1)->find_child(knife_panel_content::kCloseButton);
  ASSERT_NE(close, nullptr);
  EXPECT_TRUE(close->get_component<engine::Button>()->click());
  EXPECT_FALSE(panel->active_self());
}

}  // namespace
