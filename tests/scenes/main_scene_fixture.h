#pragma once
// A run of the game that loads the main scene: the program-wide window stack, the results
// panel's events and the bars' shared level-end state start empty and are forgotten after.
#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "engine/support/random.h"
#include "game/SingletonClass.h"
#include "game/level/GameManager.h"
#include "scenes/main_scene.h"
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
  // Loads the main scene on a seeded game stream and lets its first bar prepare; `s` and `gm`
  // are the shared state and the level-end controller.
  void load_main_scene(std::uint64_t seed) {
    engine::Random::seed(seed);
    main_scene::register_main_scene();
    engine().load_scene(main_scene::kSceneName);
    s = SingletonClass::instance.get();
    ASSERT_NE(s, nullptr);
    gm = s->gameManager.get();
    ASSERT_NE(gm, nullptr);
    engine().run_frames(30);  // the bar prepares
    ASSERT_NE(s->currentSoap.get(), nullptr);
  }
  // What outlives a scene: the open windows, the results panel's events, the bars' level end.
  static void forget_level_state() {
    WindowManager::Reset();
    UINextButton::Reset();
    HandleCuttedSoap::ResetForTests();
  }

  SingletonClass* s = nullptr;
  GameManager* gm = nullptr;
};

}  // namespace scene_test
