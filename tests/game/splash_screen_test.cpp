// The start-up scene: the registry, the update check and the two update popups.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/device/device.h"
#include "engine/native/native_bridge.h"
#include "engine/storage/paths.h"
#include "engine/storage/prefs.h"
#include "engine/support/log.h"
#include "engine/ui/selectable.h"
#include "game/startup/SplashScreen.h"
#include "game/startup/StartupScene.h"
#include "game_services/Coupons.h"
#include "game_services/EventsToggle.h"
#include "game_services/core/Main.h"
#include "game_services/core/support/GameServiceEnumerator.h"
#include "publisher_bridge/QVPCore.h"
#include "publisher_bridge/QVPManager.h"
#include "session_state/profiles.h"
#include "session_state/session_state_plugin.h"
#include "stand_ins/native/native_service_layer.h"
#include "tests/game/startup_test_support.h"

namespace {

namespace SS = Quillfen::GameServices::SessionState;
namespace Core = Quillfen::GameServices::Core;
using Quillfen::GameServices::ForceUpdateContext;
using Requirement = Quillfen::GameServices::UpdateRequirement;

class SplashScreenTest : public game_test::StartupScene {
 protected:
  void SetUp() override {
    StartupScene::SetUp();
    // The tests compare the whole list of opened pages, so entries of an earlier test must not
    // remain.
    engine::Device::reset();
    startup_scene::register_startup_scene();
    // The main scene's stand-in: a marker object.
    engine::SceneRegistry::add(SplashScreen::kMainScene, [](engine::Scene&) { engine::create_object("MainSceneMarker"); });
    phone();
  }
  void TearDown() override {
    StartupScene::TearDown();
    // The check and the scene table are static. Both are replaced here, the main scene by an empty
    // one, so that a later test gets neither this answer nor the marker.
    SplashScreen::SetUpdateCheck(nullptr);
    engine::SceneRegistry::add(SplashScreen::kMainScene, [](engine::Scene&) {});
  }
  // Answers the update check with this requirement.
  void answer(Requirement requirement) {
    // The task is finished when it is handed over, so the answer costs no waiting. The requirement
    // is captured by value because the check runs after this method has returned.
    SplashScreen::SetUpdateCheck([requirement] { return engine::task_from_result(ForceUpdateContext(requirement, 0)); });
  }
  // The player's choices reported to analytics.
  int reported(const std::string& choice) {
    int n = 0;
    // An event without a choice reads as an empty string and is not counted; a match adds one.
    for (const auto& e : analytics_events("forceUpdatePopup")) n += e.value("userChoice", "") == choice;
    return n;
  }
  void start() {
    engine_->load_scene(startup_scene::kSceneName);
    // One second covers the start of the services, the update check and the load that may follow.
    engine_->run_seconds(1);
  }
  bool main_loaded() { return engine_->find("MainSceneMarker") != nullptr; }
  engine::Object* popup(const char* name) { return engine_->find(std::string("Canvas/") + name); }
  void press(const char* popup_name, const char* button) {
    // The popup and the button must exist, since neither lookup is checked for null.
    popup(popup_name)->find_child(button)->get_component<engine::Button>()->click();
    // A few frames let the effects of the click, such as a scene load, take place before the test
    // looks.
    engine_->run_frames(3);
  }
};

TEST_F(SplashScreenTest, NoUpdateStartsTheServicesAndLoadsTheMainScene) {
  answer(Requirement::None);
  start();
  // The monitor is made by this first use and has not polled yet.
  EXPECT_EQ(count("~~~~ SplashScreen.Awake - False"), 1);
  EXPECT_TRUE(engine_->find("_ConnectivityManager"));
  // The whole line is compared, so declaring another service or changing the order changes this
  // text.
  EXPECT_EQ(count("Core: All Initializers:\nCoupons\nEventsToggle\nSessionStatePlugin"), 1);
  EXPECT_TRUE(SS::SessionStatePlugin::IsInitialized());
  EXPECT_TRUE(main_loaded());
  EXPECT_TRUE(analytics_events("forceUpdatePopup").empty());
}

TEST_F(SplashScreenTest, TheOptionalPopupOpensTheStoreOrGoesOnLater) {
  answer(Requirement::Optional);
  start();
  ASSERT_TRUE(popup(startup_scene::kOptionalUpdatePopup)->active_self());
  press(startup_scene::kOptionalUpdatePopup, "btn_update");
  EXPECT_EQ(engine::Device::opened_urls(), std::vector<std::string>{SplashScreen::StorePageUrl()});
  EXPECT_EQ(reported("Update"), 1);
  // Going to the store does not let the game go on: the popup stays usable, and the press on
  // "Later" below is what loads the main scene.
  EXPECT_FALSE(main_loaded());
  press(startup_scene::kOptionalUpdatePopup, "btn_later");
  EXPECT_EQ(reported("Later"), 1);
  EXPECT_TRUE(main_loaded());
}

TEST_F(SplashScreenTest, TheMandatoryPopupNeverLetsTheGameGoOn) {
  answer(Requirement::Mandatory);
  start();
  ASSERT_TRUE(popup(startup_scene::kMandatoryUpdatePopup)->active_self());
  // Repeated presses show that the popup survives each one and that each opens the store and is
  // reported.
  for (int i = 0; i < 3; ++i) press(startup_scene::kMandatoryUpdatePopup, "btn_update");
  // Extra time, so that a delayed load of the main scene would show up as well.
  engine_->run_seconds(2);
  EXPECT_EQ(engine::Device::opened_urls().size(), 3u);
  EXPECT_EQ(reported("Update"), 3);
  EXPECT_FALSE(main_loaded());
}

TEST_F(SplashScreenTest, AFailingRegistryOrUpdateCheckStillReachesTheMainScene) {
  // A misdeclared table: a second service named like the session state.
  Core::Support::GameServiceEnumerator::DeclareClass(Core::Support::ServiceClass("Impostor").GameService("SessionState"));
  // Throws in the call itself instead of returning a failed task. The return type is written out
  // because a body that only throws would be deduced as void.
  SplashScreen::SetUpdateCheck([]() -> engine::Task<ForceUpdateContext> { throw std::runtime_error("no network stack"); });
  start();
  // The two failures are independent: the registry stops on the duplicate name, the update check
  // on its exception. Each is logged once, and the main scene loads in spite of both.
  EXPECT_EQ(count("SplashScreen: the game services did not all start: Core: duplicate module name detected -- SessionState"), 1);
  EXPECT_EQ(count("SplashScreen: the session state did not start; the game's progress will not be saved"), 1);
  EXPECT_EQ(count("SplashScreen: the update check failed; going on without an update: no network stack"), 1);
  EXPECT_TRUE(main_loaded());
}

}  // namespace
