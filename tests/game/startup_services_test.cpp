// The start-up's game services: the declared table started on the stand-in phone, as the
// start-up scene starts it.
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
#include "tests/game/startup_test_support.h"

namespace {

namespace SS = Quillfen::GameServices::SessionState;
namespace Core = Quillfen::GameServices::Core;
using Quillfen::GameServices::Coupons;
using Quillfen::GameServices::EventsToggle;

// Starts the services without the start-up scene. The test holds the task that start returns and
// runs frames itself, so it can look at the state before and after completion.
class StartupServicesTest : public game_test::StartupScene {
 protected:
  // The remote values only name the files; the contents are under "files". Two values are JSON
  // inside a string and the cloud one is a plain object, so both forms are read. The coupon is
  // aimed at the installation id that the test later expects as user id.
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
    // The phone comes first, then the service table and its wiring, and Init last, because Init
    // works on what has been declared by then.
    phone(std::move(settings));
    frothwick::startup::DeclareGameServices();
    frothwick::startup::WireGameServices();
    config_.ProfileTemplate = SS::ProfileDefs::Production;
    config_.DataSerializer = std::make_shared<JsonDataSerializer>();
    return Core::Main::Init(&config_);
  }
  // A member and not a local of start: Init receives its address and goes on working over later
  // frames, after start has returned.
  SS::SessionStateConfig config_;
};

TEST_F(StartupServicesTest, TheRegistryStartsTheGameServicesWithTheFilesTheRemoteConfigurationNames) {
  engine::Task<void> init = start(settings_with_files());
  // The task needs frames to move on; ten are enough when the phone answers without delay.
  engine_->run_frames(10);
  ASSERT_TRUE(init.is_succeeded());
  EXPECT_EQ(count("Core: All Initializers:\nCoupons\nEventsToggle\nSessionStatePlugin"), 1);
  EXPECT_TRUE(SS::SessionStatePlugin::IsInitialized());
  EXPECT_TRUE(SS::SessionStatePlugin::GetManager().EnablePlayerDataByRemote());  // read from the ZARP file
  EXPECT_EQ(Coupons::GetUserId(), "standin-installation-0001");
  // The coupon is found because its target user is the id checked above.
  EXPECT_EQ(Coupons::GetClosedCoupons().size(), 1u);
  // The facade's gate asks the events toggle: the campaign is switched off by the calendar.
  QVPManager* facade = engine_->create_object("QVPManager")->add_component<QVPManager>();
  EXPECT_FALSE(facade->IsNativeCampaignEventEnabled());
  // The settings label shows the coupon service's user id; the log holds it masked.
  engine::Object* label = engine_->create_object("UserId");
  // The text must be there before PrintUserId is added: that component writes the label as soon as
  // it is enabled, and no frame is run before the checks.
  label->add_component<engine::Text>();
  label->add_component<PrintUserId>();
  EXPECT_EQ(count("~~~~ PrintUserId.OnEnable: " + PrintUserId::Masked("standin-installation-0001")), 1);
  EXPECT_EQ(label->get_component<engine::Text>()->text(), "User ID: standin-installation-0001");
  // Sign-in is declared but has no initializer; the coupons' state is the only persisted one.
  EXPECT_EQ(Core::Support::StatePersistenceRegistry::GetPersistenceInterfaces().size(), 1u);
}

TEST_F(StartupServicesTest, OfflineTheServicesStartFromTheCachedValuesAfterTheTimeOut) {
  auto settings = settings_with_files();
  // Far longer than the 5.5 seconds this test runs, so no answer from the phone can arrive.
  settings.delays.start = stand_ins::NativeDelay::seconds(60);  // the phone stays silent
  // Stored before the start, so it serves as the cached configuration. It names the session state
  // file but no coupon or calendar file.
  engine::Prefs::set_string(Core::Main::REMOTE_CONFIG_KEY,
                            "{\"fileConfig_cloud\":{\"sessionState.json\":\"sessionState.json\"}}");
  engine::Task<void> init = start(settings);
  // The two runs bracket the time-out: still waiting at 4.5 seconds, finished by 5.5. A changed
  // time-out must stay between them or these numbers must follow it.
  run_seconds(4.5);
  EXPECT_FALSE(init.is_completed());
  EXPECT_FALSE(SS::SessionStatePlugin::IsInitialized());
  run_seconds(1.0);
  ASSERT_TRUE(init.is_succeeded());
  EXPECT_TRUE(SS::SessionStatePlugin::IsInitialized());
  // The silent phone has given no id, so it stays empty although the services have started.
  EXPECT_EQ(Coupons::GetUserId(), "");
}

}  // namespace
