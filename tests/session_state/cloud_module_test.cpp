// The cloud module against the stand-in game server over loopback HTTP.
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud_test_support.h"
#include "engine/support/dates.h"
#include "game_services/core/ApplicationInfo.h"
#include "game_services/net/Network.h"
#include "session_state/CloudEvents.h"
#include "session_state/CloudModule.h"
#include "session_state/sample.h"
#include "session_state/session_state_plugin.h"
#include "session_state/sinks.h"
#include "stand_ins/server/game_server.h"
#include "tests/game_services/game_services_fixture.h"
#include "tests/game_services/server_fixture.h"

using namespace Quillfen::GameServices::SessionState;
using namespace Quillfen::GameServices::SessionState::Internal;
using cloud_test::bytes_of;
using cloud_test::KeptLogger;
using cloud_test::unzip_output;
using engine::OrderedJson;
using Quillfen::GameServices::Coupons;
using Quillfen::GameServices::Core::Support::GameServiceEnumerator;
using Quillfen::GameServices::Core::Support::Network;

namespace {

class KeptEvents : public IEventReporter {
 public:
  std::vector<std::pair<std::string, engine::BoxedMap>> events;
  void SendEvent(const std::string& name, const std::optional<engine::BoxedMap>& data) override {
    events.emplace_back(name, data.value_or(engine::BoxedMap{}));
  }
  std::vector<std::string> texts(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& [n, d] : events) {
      if (n != name) continue;
      std::string line;
      for (const auto& [k, v] : d) line += (line.empty() ? "" : " ") + k + "=" + v.to_display_text();
      out.push_back(line);
    }
    return out;
  }
};

// A record holding one level number; later levels are ahead.
ErasedComparison level_comparison() {
  ErasedComparison c;
  c.deserialize = [](IDataSerializer& s, const std::string& text) -> std::any {
    auto tree = s.DeserializeTree(text);
    if (tree.is_null()) return {};
    return tree.at("level").get<int>();
  };
  c.compare = [](const std::any& local, const std::any& cloud) {
    return std::any_cast<int>(local) - std::any_cast<int>(cloud);
  };
  return c;
}

std::string record(int level) { return R"({"level":)" + std::to_string(level) + "}"; }

class CloudModuleNet : public game_services_test::GameServicesScene {
 protected:
  void SetUp() override {
    GameServicesScene::SetUp();
    server_.start();
    server_.load_script_text(R"({"players": {"phone": "player-1", "tablet": "player-1"}})");
    auth_ = std::make_shared<game_services_test::TestAuthenticator>();
    auth_->token = "phone";
    Network::SetAuthenticator(auth_);
    stand_ins::NativeSettings settings;
    settings.configurations = OrderedJson::parse(R"({"gameServices": {"gameServicesUrl": ")" + server_.base_url() + R"("}})");
    phone(std::move(settings));
    GameServiceEnumerator::DeclareClass(Coupons::Declaration());
    profile_ = std::make_shared<CloudProfile>();
    profile_->triggers = {{"level_end", true}, {"menu", true}, {"off", false}};
    profile_->cooldownBypassTriggersLookup = {"menu"};
    profile_->recoverPluginStates = true;
    module_ = make_module();
  }
  void TearDown() override {
    module_.reset();
    Network::SetAuthenticator(nullptr);
    Quillfen::GameServices::Core::ApplicationInfo::Reset();
    server_.stop();
    GameServicesScene::TearDown();
  }
  std::shared_ptr<CloudModule> make_module() {
    auto m = std::make_shared<CloudModule>();
    m->Init(profile_, logger_, events_, std::make_shared<JsonDataSerializer>());
    m->EnableModule(true);
    return m;
  }
  void settle(CloudModule& m) { engine_->run_until([&] { return !m.IsUploading(); }, 3000); }
  template <class T>
  T await(const engine::Task<T>& task) {
    engine_->run_until([&] { return task.is_completed(); }, 3000);
    EXPECT_TRUE(task.is_completed());
    return task.result();
  }
  std::size_t puts() const {
    std::size_t n = 0;
    for (const auto& j : server_.journal())
      if (j["method"] == "PUT" && j["status"] == 200) ++n;
    return n;
  }
  std::optional<std::string> stored_game_state(const std::string& token = "phone") {
    auto rec = server_.record_of(token);
    if (!rec) return std::nullopt;
    return CloudUtils::ExtractEntryAsUtf8(rec->bytes, "gamestate", nullptr);
  }

  stand_ins::GameServer server_;
  std::shared_ptr<game_services_test::TestAuthenticator> auth_;
  std::shared_ptr<CloudProfile> profile_;
  std::shared_ptr<KeptLogger> logger_ = std::make_shared<KeptLogger>();
  std::shared_ptr<KeptEvents> events_ = std::make_shared<KeptEvents>();
  std::shared_ptr<CloudModule> module_;
};

TEST_F(CloudModuleNet, TriggerGateCooldownAndBypass) {
  engine::CalendarClock::set_override(engine::CalendarClock::now());
  module_->TryTriggerCloudSave("off", record(1), {}, nullptr);
  module_->TryTriggerCloudSave("unknown", record(1), {}, nullptr);
  settle(*module_);
  EXPECT_EQ(puts(), 0u);

  module_->TryTriggerCloudSave("level_end", record(2), {}, nullptr);
  settle(*module_);
  EXPECT_EQ(puts(), 1u);
  EXPECT_EQ(events_->texts("session_state_cloud_post"), (std::vector<std::string>{"status=success triggerKey=level_end"}));

  engine::CalendarClock::advance(std::chrono::duration_cast<engine::Ticks>(std::chrono::milliseconds(15700)));
  module_->TryTriggerCloudSave("level_end", record(3), {}, nullptr);
  settle(*module_);
  EXPECT_EQ(puts(), 1u);
  EXPECT_TRUE(logger_->has(LogLevel::Debug, "[CloudProvider] Cloud save skipped due to cooldown. Remaining: 44s"));

  module_->TryTriggerCloudSave("menu", record(4), {}, nullptr);
  settle(*module_);
  EXPECT_EQ(puts(), 2u);
  EXPECT_EQ(stored_game_state(), record(4));

  // A disabled module uploads nothing.
  module_->EnableModule(false);
  module_->TryTriggerCloudSave("menu", record(5), {}, nullptr);
  settle(*module_);
  EXPECT_EQ(puts(), 2u);
}

TEST_F(CloudModuleNet, ArchiveHoldsGameStateThenServiceStatesAndTheServerCheckedItsChecksum) {
  engine::Prefs::set_string(Coupons::CONSUMED_COUPONS_KEY, "3,5");
  Coupons::ResetForTests();
  module_->SaveToCloud("menu", record(7), {{"profile.playerId", "player-1"}});
  settle(*module_);
  auto rec = server_.record_of("phone");
  ASSERT_TRUE(rec.has_value());
  std::string names = unzip_output(rec->bytes, "-Z1");
  EXPECT_EQ(names.rfind("gamestate\nCoupons\n", 0), 0u) << names;
  EXPECT_EQ(rec->checksum, CloudUtils::ComputeSha1Base64(rec->bytes));
  EXPECT_EQ(server_.journal().back()["query"]["checksum"], rec->checksum);
  EXPECT_EQ(CloudUtils::ExtractEntryAsUtf8(rec->bytes, "Coupons", nullptr), "3,5");
  EXPECT_TRUE(logger_->has(LogLevel::Debug, "[CloudProvider] Added registry state: Coupons (3 bytes)"));
}

TEST_F(CloudModuleNet, AnotherDeviceOfThePlayerFetchesAndRestoresServiceStatesOnce) {
  engine::Prefs::set_string(Coupons::CONSUMED_COUPONS_KEY, "3,5");
  Coupons::ResetForTests();
  module_->SaveToCloud("menu", record(9), {});
  settle(*module_);

  // The second device: fresh stored preferences, another token naming the same player.
  engine::Prefs::delete_all();
  Coupons::ResetForTests();
  auth_->token = "tablet";
  auto tablet = make_module();
  int fetched = 0;
  auto sub = CloudEvents::OnGameStateFetched().subscribe([&] { ++fetched; });
  auto text = await(tablet->GetFromCloudAsync("start"));
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(fetched, 1);
  EXPECT_EQ(tablet->GetCachedCloudDataString(), record(9));
  EXPECT_EQ(engine::Prefs::get_string(Coupons::CONSUMED_COUPONS_KEY), "3,5");
  EXPECT_EQ(engine::Prefs::get_int(CloudModule::RegistryPrefsKey), 1);
  EXPECT_EQ(events_->texts("session_state_registry_recovered"), (std::vector<std::string>{"registry=Coupons"}));
  EXPECT_EQ(events_->texts("session_state_cloud_game_data_unpacked"),
            (std::vector<std::string>{"size=" + std::to_string(record(9).size())}));

  engine::Prefs::set_string(Coupons::CONSUMED_COUPONS_KEY, "8");
  Coupons::ResetForTests();
  await(tablet->GetFromCloudAsync("start"));
  EXPECT_TRUE(logger_->has(LogLevel::Debug, "[CloudProvider] Plugin registries already recovered."));
  EXPECT_EQ(engine::Prefs::get_string(Coupons::CONSUMED_COUPONS_KEY), "8");
}

TEST_F(CloudModuleNet, AFailedRestoreIsNotMarkedDone) {
  module_->SaveToCloud("menu", record(1), {});
  settle(*module_);
  // An archive whose service entry cannot be read: nothing is marked, the cache stays empty.
  auto zip = CloudUtils::CreateZipFromEntries(
      {{"gamestate", bytes_of(record(1))}, {"Coupons", CloudUtils::Bytes(CloudUtils::MaxEntryBytes + 1, 'x')}}, nullptr);
  OrderedJson d = OrderedJson::object();
  d["fileURL"] = server_.base_url() + "/v1/files/bomb";
  server_.script_route("GET /v1/player/data", stand_ins::RouteStep::reply(200, d.dump()));
  server_.script_route("GET /v1/files/bomb", stand_ins::RouteStep::reply(200, std::string(zip.begin(), zip.end())));
  EXPECT_EQ(await(module_->GetFromCloudAsync("start")), std::nullopt);
  EXPECT_EQ(engine::Prefs::get_int(CloudModule::RegistryPrefsKey), 0);
  EXPECT_FALSE(module_->HasAttemptedCloudFetch());
}

TEST_F(CloudModuleNet, ComparisonWaitsForAnAnsweredFetchAndKeepsABetterCloudCopy) {
  auto comparison = level_comparison();
  // No fetch yet.
  module_->TryTriggerCloudSave("menu", record(1), {}, &comparison);
  settle(*module_);
  EXPECT_EQ(puts(), 0u);

  // A failed fetch: still no upload with the comparison.
  server_.script_route("GET /v1/player/data", std::vector<stand_ins::RouteStep>{stand_ins::RouteStep::reply(503, "busy")});
  EXPECT_EQ(await(module_->GetFromCloudAsync("start")), std::nullopt);
  EXPECT_FALSE(module_->HasAttemptedCloudFetch());
  module_->TryTriggerCloudSave("menu", record(1), {}, &comparison);
  settle(*module_);
  EXPECT_EQ(puts(), 0u);

  // No record stored: answered, so the next save uploads.
  EXPECT_EQ(await(module_->GetFromCloudAsync("start")), std::nullopt);
  EXPECT_TRUE(module_->HasAttemptedCloudFetch());
  EXPECT_EQ(events_->texts("session_state_cloud_get"),
            (std::vector<std::string>{"status=fail triggerKey=start", "status=success reason=no_record triggerKey=start"}));
  module_->TryTriggerCloudSave("menu", record(5), {}, &comparison);
  settle(*module_);
  EXPECT_EQ(puts(), 1u);

  // The cloud copy is at 5: a record behind it is not sent, an equal one is.
  ASSERT_TRUE(await(module_->GetFromCloudAsync("start")).has_value());
  module_->TryTriggerCloudSave("menu", record(4), {}, &comparison);
  settle(*module_);
  EXPECT_EQ(puts(), 1u);
  EXPECT_TRUE(logger_->has(LogLevel::Info, "[CloudProvider] Comparison result: -1, decision: skip upload"));
  module_->TryTriggerCloudSave("menu", record(5), {}, &comparison);
  settle(*module_);
  EXPECT_EQ(puts(), 2u);

  // A record that cannot be compared is not sent.
  module_->TryTriggerCloudSave("menu", R"({"no_level":1})", {}, &comparison);
  settle(*module_);
  EXPECT_EQ(puts(), 2u);
  EXPECT_TRUE(logger_->mentions("skipping upload"));
}

TEST_F(CloudModuleNet, SavesInQuickSuccessionLandInOrderNewestWinning) {
  module_->SaveToCloud("menu", record(1), {});
  module_->SaveToCloud("menu", record(2), {});
  module_->SaveToCloud("menu", record(3), {});
  EXPECT_TRUE(module_->IsUploading());
  settle(*module_);
  EXPECT_EQ(puts(), 2u);  // the first, then only the newest of those made meanwhile
  EXPECT_EQ(stored_game_state(), record(3));
}

TEST_F(CloudModuleNet, MalformedArchivesAndFileLinksAreRefused) {
  OrderedJson d = OrderedJson::object();
  d["fileURL"] = server_.base_url() + "/v1/files/junk";
  server_.script_route("GET /v1/player/data", stand_ins::RouteStep::reply(200, d.dump()));
  server_.script_route("GET /v1/files/junk", stand_ins::RouteStep::reply(200, "PK\x03\x04 not really"));
  EXPECT_EQ(await(module_->GetFromCloudAsync("start")), std::nullopt);
  EXPECT_TRUE(logger_->mentions("[CloudProvider] DownloadLinkedFileAsync exception: "));
  EXPECT_EQ(module_->GetCachedCloudDataString(), std::nullopt);
  EXPECT_FALSE(module_->HasAttemptedCloudFetch());

  d["fileURL"] = "file:///etc/passwd";
  server_.script_route("GET /v1/player/data", stand_ins::RouteStep::reply(200, d.dump()));
  const std::size_t before = server_.requests_received();
  EXPECT_EQ(await(module_->GetFromCloudAsync("start")), std::nullopt);
  EXPECT_EQ(server_.requests_received(), before + 1);  // the descriptor only
  EXPECT_FALSE(module_->HasAttemptedCloudFetch());
}

TEST_F(CloudModuleNet, DisabledOrUnconfiguredFetchesSayWhy) {
  module_->EnableModule(false);
  EXPECT_EQ(await(module_->GetFromCloudAsync("start")), std::nullopt);
  EXPECT_FALSE(module_->HasAttemptedCloudFetch());
  module_->EnableModule(true);
  phone();  // no configuration sections
  auto unconfigured = make_module();
  EXPECT_EQ(await(unconfigured->GetFromCloudAsync("start")), std::nullopt);
  unconfigured->SaveToCloud("menu", record(1), {});
  settle(*unconfigured);
  EXPECT_EQ(events_->texts("session_state_cloud_get"),
            (std::vector<std::string>{"status=fail reason=disabled triggerKey=start",
                                      "status=fail reason=no_baseurl triggerKey=start"}));
  EXPECT_EQ(events_->texts("session_state_cloud_post"),
            (std::vector<std::string>{"status=fail reason=no_baseurl triggerKey=menu"}));
}

TEST_F(CloudModuleNet, TheFacadeUploadsACriticalSaveWithTheCloudProfileAndFetchesItBack) {
  register_session_state_content();
  SessionStatePlugin::ResetForTests();
  SessionStateConfig config;
  config.ProfileTemplate = ProfileDefs::Production;
  config.CloudProfileTemplate = ProfileDefs::Cloud;
  config.EventReporter = events_;
  config.DataSerializer = std::make_shared<JsonDataSerializer>();
  config.Logger = logger_;
  SessionStatePlugin::Init(&config, nullptr, R"({"enablePlayerData": true})");
  SessionStatePlugin::EnableCloudSave(true);
  ASSERT_TRUE(SessionStatePlugin::IsCloudSaveEnabled());

  EXPECT_TRUE(SessionStatePlugin::Save<int>(TriggerDefs::OnCriticalProgress, 12));
  engine_->run_until([&] { return puts() == 1; }, 3000);
  EXPECT_EQ(stored_game_state(), "12");

  auth_->token = "tablet";
  ASSERT_TRUE(await(SessionStatePlugin::GetFromCloudAsync("start")).has_value());
  EXPECT_EQ(SessionStatePlugin::GetCachedCloudData<int>(), 12);
  SessionStatePlugin::ResetForTests();
}

TEST_F(CloudModuleNet, TheSampleTakesTheCloudRecordOnAFreshDevice) {
  register_session_state_content();
  SessionStatePlugin::ResetForTests();
  Sample::SessionStateSample phoneSample;
  phoneSample.enableCloud = true;
  phoneSample.data = {"ann", 5, 50};
  phoneSample.Initialize();
  phoneSample.Save();
  engine_->run_until([&] { return puts() == 1; }, 3000);
  ASSERT_EQ(puts(), 1u);

  // A fresh folder on the player's second device.
  SessionStatePlugin::ResetForTests();
  engine::Prefs::reset_for_tests();
  engine::Paths::set_persistent_data_path(data_.path() / "second");
  engine::ensure_directory(data_.path() / "second");
  auth_->token = "tablet";
  Sample::SessionStateSample tabletSample;
  tabletSample.enableCloud = true;
  tabletSample.Initialize();
  CloudEvents::RaiseReadyToFetch();
  engine_->run_until([&] { return log_->contains("cloud load : succeed"); }, 3000);
  EXPECT_EQ(tabletSample.data, (Sample::DataSample{"ann", 5, 50}));
  EXPECT_TRUE(log_->contains("[SessionStateSample] Local data updated from cloud."));
  bool response = false;
  for (const auto& line : log_->texts())
    response = response || line.rfind(R"([SessionStateSample] Cloud fetch response: {"playerName":"ann")", 0) == 0;
  EXPECT_TRUE(response);
  SessionStatePlugin::ResetForTests();
}

}  // namespace
