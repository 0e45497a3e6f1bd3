// The start-up's game services: the declared table started on the stand-in phone, as the
// start-up scene starts it.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/native/native_bridge.h"
#include "engine/storage/paths.h"
#include "engine/storage/prefs.h"
#include "engine/support/log.h"
#include "game/settings/PrintUserId.h"
#include "game/startup/GameServiceDeclarations.h"
#include "game_services/Coupons.h"
#include "game_services/EventsToggle.h"
#include "game_services/core/Main.h"
#include "game_services/core/support/GameServiceEnumerator.h"
#include "game_services/core/support/StatePersistenceRegistry.h"
#include "publisher_bridge/QVPCore.h"
#include "publisher_bridge/QVPManager.h"
#include "session_state/profiles.h"
#include "session_state/session_state_plugin.h"
#include "session_state/sinks.h"
#include "stand_ins/native/native_service_layer.h"
#include "tests/support/temp_folder.h"

namespace {

namespace SS = Quillfen::GameServices::SessionState;
namespace Core = Quillfen::GameServices::Core;
using Quillfen::GameServices::Coupons;
using Quillfen::GameServices::EventsToggle;

class StartupServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::log::set_stderr_enabled(false);
    engine::Paths::set_persistent_data_path(folder_.path());
    engine::Prefs::reset_for_tests();
    engine::Resources::clear();
    Wexmoor::QVPlugins::reset_service_layer();
    reset();
    SS::register_session_state_content();
    engine_ = std::make_unique<engine::Engine>();
    log_ = std::make_unique<engine::LogCapture>();
  }
  void TearDown() override {
    engine_.reset();
    engine::native::NativeBridge::install(nullptr);
    layer_.reset();
    Wexmoor::QVPlugins::reset_service_layer();
    reset();
    engine::Prefs::reset_for_tests();
    engine::Paths::set_persistent_data_path({});
    engine::log::set_stderr_enabled(true);
  }
  static void reset() {
    Core::Main::ResetForTests();
    Core::Support::GameServiceEnumerator::ResetForTests();
    Coupons::ResetForTests();
    EventsToggle::ResetForTests();
    SS::SessionStatePlugin::ResetForTests();
    QVPManager::SetEventLookup(nullptr);
  }
  stand_ins::NativeSettings settings_with_files() {
    auto s = stand_ins::parse_native_settings(R"({
      "remote_values": {"fileConfig_coupons": "{\"coupons\":\"coupons.json\"}",
                        "fileConfig_cloud": {"sessionState.json": "sessionState.json"},
                        "fileConfig_calendar_override": "{\"calendar\":\"calendar.json\"}"},
      "files": {"coupons.json": {"coupons": [{"couponType": "Closed", "couponID": 1, "expirationDate": "2999-01-01T00:00:00Z",
                                              "rewards": [{"type": "coins", "amount": 250}],
                                              "targetUsers": ["standin-installation-0001"]}]},
                "sessionState.json": {"enablePlayerData": true},
                "calendar.json": {"events": [{"eventId": "native_campaign_001", "startDate": "2000-01-01T00:00:00Z",
                                              "duration": 3650000, "enabled": false}]}}
    })", "test");
    return s;
  }
  engine::Task<void> start(stand_ins::NativeSettings settings) {
    layer_ = stand_ins::NativeServiceLayer::create(std::move(settings));
    engine::native::NativeBridge::install(layer_);
    frothwick::startup::DeclareGameServices();
    frothwick::startup::WireGameServices();
    config_.ProfileTemplate = SS::ProfileDefs::Production;
    config_.DataSerializer = std::make_shared<JsonDataSerializer>();
    return Core::Main::Init(&config_);
  }
  int count(const std::string& text) const {
    int n = 0;
    for (const auto& t : log_->texts()) n += t == text;
    return n;
  }

  test_support::TempFolder folder_;
  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<engine::LogCapture> log_;
  std::shared_ptr<stand_ins::NativeServiceLayer> layer_;
  SS::SessionStateConfig config_;
};

TEST_F(StartupServicesTest, TheRegistryStartsTheGameServicesWithTheFilesTheRemoteConfigurationNames) {
  engine::Task<void> init = start(settings_with_files());
  engine_->run_frames(10);
  ASSERT_TRUE(init.is_succeeded());
  EXPECT_EQ(count("Core: All Initializers:\nCoupons\nEventsToggle\nSessionStatePlugin"), 1);
  EXPECT_TRUE(SS::SessionStatePlugin::IsInitialized());
  EXPECT_TRUE(SS::SessionStatePlugin::GetManager().EnablePlayerDataByRemote());  // read from the ZARP file
  EXPECT_EQ(Coupons::GetUserId(), "standin-installation-0001");
  EXPECT_EQ(Coupons::GetClosedCoupons().size(), 1u);
  // The facade's gate asks the events toggle: the campaign is switched off by the calendar.
  QVPManager* facade = engine_->create_object("QVPManager")->add_component<QVPManager>();
  EXPECT_FALSE(facade->IsNativeCampaignEventEnabled());
  // The settings label shows the coupon service's user id.
  engine::Object* label = engine_->create_object("UserId");
  label->add_component<engine::Text>();
  label->add_component<PrintUserId>();
  EXPECT_EQ(count("~~~~ PrintUserId.OnEnable: standin-installation-0001"), 1);
  // Sign-in is declared but has no initializer; the coupons' state is the only persisted one.
  EXPECT_EQ(Core::Support::StatePersistenceRegistry::GetPersistenceInterfaces().size(), 1u);
}

TEST_F(StartupServicesTest, OfflineTheServicesStartFromTheCachedValuesAfterTheTimeOut) {
  auto settings = settings_with_files();
  settings.delays.start = stand_ins::NativeDelay::seconds(60);  // the phone stays silent
  engine::Prefs::set_string(Core::Main::REMOTE_CONFIG_KEY,
                            "{\"fileConfig_cloud\":{\"sessionState.json\":\"sessionState.json\"}}");
  engine::Task<void> init = start(settings);
  engine_->run_seconds(4.5);
  EXPECT_FALSE(init.is_completed());
  EXPECT_FALSE(SS::SessionStatePlugin::IsInitialized());
  engine_->run_seconds(1.0);
  ASSERT_TRUE(init.is_succeeded());
  EXPECT_TRUE(SS::SessionStatePlugin::IsInitialized());
  EXPECT_EQ(Coupons::GetUserId(), "");
}

}  // namespace
