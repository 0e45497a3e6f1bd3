#pragma once
// A run of the game that loads the main scene: the program-wide window stack, the results
// panel's events and the bars' shared level-end state start empty and are forgotten after.
#include "engine/input/input.h"
#include "game/bundles/AssetBundleManager.h"
#include "game/soap/HandleCuttedSoap.h"
#include "game/ui/UINextButton.h"
#include "game/windows/WindowManager.h"
#include "tests/game/game_test_support.h"

namespace scene_test {

class MainSceneFixture : public game_test::GameScene {
 protected:
  void SetUp() override {
    GameScene::SetUp();
    forget_level_state();
  }
  void TearDown() override {
    engine::Input::set_driver(nullptr);
    AssetBundleManager::Reset();
    forget_level_state();
    game_test::GameScene::TearDown();
  }
  // What outlives a scene: the open windows, the results panel's events, the bars' level end.
  static void forget_level_state() {
    WindowManager::Reset();
    UINextButton::Reset();
    HandleCuttedSoap::ResetForTests();
  }
};

}  // namespace scene_test
