// The cloud module against the stand-in game server over loopback HTTP.
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud_test_support.h"
#include "engine/support/dates.h"
#include "game_services/auth/Authenticator.h"
#include "game_services/auth/SocialPlatform.h"
#include "game_services/auth/protected_store.h"
#include "game_services/core/ApplicationInfo.h"
#include "game_services/net/Network.h"
#include "session_state/CloudEvents.h"
#include "session_state/CloudModule.h"
#include "session_state/sample.h"
#include "session_state/session_state_plugin.h"
#include "session_state/sinks.h"
#include "stand_ins/server/game_server.h"
#include "stand_ins/userpool/user_pool_server.h"
#include "tests/game_services/auth_test_support.h"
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
using Quillfen::GameServices::Internal::Auth::ProtectedStore;
using Quillfen::GameServices::Internal::Auth::ScriptedSocialPlatform;
using Quillfen::GameServices::Internal::Auth::SocialPlatform;
using Quillfen::GameServices::Support::Authenticator;

namespace {

// Saves and fetches records through the cloud module and judges the outcome by the server's
// journal and stored archives, the reported events and the log lines. KeptEvents collects the
// events. CloudModuleNet starts the server, points the configuration at it and builds a module
// with a fixed token; CloudSignedIn adds real sign-ins and a second device. Uploads and fetches
// progress while the engine runs, so tests wait, mostly through settle() or await(), before they
// check. Static services keep state between tests, so set-up and tear-down reset them in a fixed
// order.
class KeptEvents : public IEventReporter {
 public:
  std::vector<std::pair<std::string, engine::BoxedMap>> events;
  // A missing map is kept as an empty one, so the event still counts and gives an empty line in
  // texts().
  void SendEvent(const std::string& name, const std::optional<engine::BoxedMap>& data) override {
    events.emplace_back(name, data.value_or(engine::BoxedMap{}));
  }
  // Gives one line per event of that name, in the order sent, with its pairs joined by spaces, for
  // example "status=success triggerKey=level_end". Comparing the whole list also proves that no
  // further event of that name was sent.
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
    // A record without a level makes at() throw, which is how a test below gets one that cannot be
    // compared.
    return tree.at("level").get<int>();
  };
  // The sign decides: local 4 against cloud 5 gives -1 and the upload is skipped, while 5 against
  // 5 gives 0 and it goes ahead.
  c.compare = [](const std::any& local, const std::any& cloud) {
    return std::any_cast<int>(local) - std::any_cast<int>(cloud);
  };
  return c;
}

// record(7) gives {"level":7}. Tests compare this text exactly with what the server stored.
std::string record(int level) { return R"({"level":)" + std::to_string(level) + "}"; }

class CloudModuleNet : public game_services_test::GameServicesScene {
 protected:
  // The server starts first because its base address goes into the configuration, and the module
  // is made last because it takes the profile built here.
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
    // A trigger can be refused in two ways, mapped to false like off or missing from the map; menu
    // also passes during the cooldown.
    profile_->triggers = {{"level_end", true}, {"menu", true}, {"off", false}};
    profile_->cooldownBypassTriggersLookup = {"menu"};
    profile_->recoverPluginStates = true;
    module_ = make_module();
  }
  // The module goes before the authenticator and server it uses. The authenticator is cleared
  // because Network holds it statically and would carry it into the next test.
  void TearDown() override {
    module_.reset();
    Network::SetAuthenticator(nullptr);
    Quillfen::GameServices::Core::ApplicationInfo::Reset();
    server_.stop();
    GameServicesScene::TearDown();
  }
  // The modules share profile_, logger_ and events_, so a test can change the profile of a living
  // module and reads one combined list of events.
  std::shared_ptr<CloudModule> make_module() {
    auto m = std::make_shared<CloudModule>();
    m->Init(profile_, logger_, events_, std::make_shared<JsonDataSerializer>());
    m->EnableModule(true);
    return m;
  }
  // Returns at once when nothing is being uploaded, so it also suits the tests that expect no
  // upload; the bound keeps a stuck upload from hanging the run.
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
  // Reads the record as the server holds it, not the module's cache. Gives nothing both when the
  // player has no record and when the archive has no readable gamestate entry.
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
  // The clock is pinned to the present so that the cooldown moves only when the test advances it.
  engine::CalendarClock::set_override(engine::CalendarClock::now());
  module_->TryTriggerCloudSave("off", record(1), {}, nullptr);
  module_->TryTriggerCloudSave("unknown", record(1), {}, nullptr);
  settle(*module_);
  EXPECT_EQ(puts(), 0u);

  // The refused triggers before this one started no cooldown, or this save would be skipped.
  module_->TryTriggerCloudSave("level_end", record(2), {}, nullptr);
  settle(*module_);
  EXPECT_EQ(puts(), 1u);
  EXPECT_EQ(events_->texts("session_state_cloud_post"), (std::vector<std::string>{"status=success triggerKey=level_end"}));

  // The 44 in the log line fits a cooldown of 60 seconds: 60 - 15.7 leaves 44.3, cut to whole
  // seconds.
  engine::CalendarClock::advance(std::chrono::duration_cast<engine::Ticks>(std::chrono::milliseconds(15700)));
  module_->TryTriggerCloudSave("level_end", record(3), {}, nullptr);
  settle(*module_);
  EXPECT_EQ(puts(), 1u);
  EXPECT_TRUE(logger_->has(LogLevel::Debug, "[CloudProvider] Cloud save skipped due to cooldown. Remaining: 44s"));

  // The cooldown is still running; menu gets through because it is in the bypass list.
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
  // The preference is written before the reset so that Coupons reads it afresh. "3,5" is the three
  // bytes the log line reports.
  engine::Prefs::set_string(Coupons::CONSUMED_COUPONS_KEY, "3,5");
  Coupons::ResetForTests();
  module_->SaveToCloud("menu", record(7), {{"profile.playerId", "player-1"}});
  settle(*module_);
  auto rec = server_.record_of("phone");
  ASSERT_TRUE(rec.has_value());
  std::string names = unzip_output(rec->bytes, "-Z1");
  // The prefix test fixes the first two entries and their order but allows more service states
  // after them.
  EXPECT_EQ(names.rfind("gamestate\nCoupons\n", 0), 0u) << names;
  // The checksum is the Base64 SHA-1 of the whole archive, and the upload request carries the same
  // value in its query.
  EXPECT_EQ(rec->checksum, CloudUtils::ComputeSha1Base64(rec->bytes));
  EXPECT_EQ(server_.journal().back()["query"]["checksum"], rec->checksum);
  EXPECT_EQ(CloudUtils::ExtractEntryAsUtf8(rec->bytes, "Coupons", nullptr), "3,5");
  EXPECT_TRUE(logger_->has(LogLevel::Debug, "[CloudProvider] Added registry state: Coupons (3 bytes)"));
}

TEST_F(CloudModuleNet, AFailedRestoreIsNotMarkedDone) {
  module_->SaveToCloud("menu", record(1), {});
  settle(*module_);
  // An archive whose service entry cannot be read: nothing is marked, the cache stays empty.
  auto zip = CloudUtils::CreateZipFromEntries(
      {{"gamestate", bytes_of(record(1))}, {"Coupons", CloudUtils::Bytes(CloudUtils::MaxEntryBytes + 1, 'x')}}, nullptr);
  // A fetch has two steps: the player data answer gives a fileURL, and the archive is then loaded
  // from there. Scripting both routes lets the test serve its own archive.
  OrderedJson d = OrderedJson::object();
  d["fileURL"] = server_.base_url() + "/v1/files/bomb";
  server_.script_route("GET /v1/player/data", stand_ins::RouteStep::reply(200, d.dump()));
  server_.script_route("GET /v1/files/bomb", stand_ins::RouteStep::reply(200, std::string(zip.begin(), zip.end())));
  // The gamestate entry itself is good, yet one unreadable service entry fails the whole fetch.
  // With the flag still 0, a later fetch can try the restore again.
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
  // The scripted list holds one 503, so it answers this fetch only and the next one reaches the
  // server's own route.
  EXPECT_EQ(await(module_->GetFromCloudAsync("start")), std::nullopt);
  EXPECT_FALSE(module_->HasAttemptedCloudFetch());
  module_->TryTriggerCloudSave("menu", record(1), {}, &comparison);
  settle(*module_);
  EXPECT_EQ(puts(), 0u);

  // No record stored: answered, so the next save uploads.
  EXPECT_EQ(await(module_->GetFromCloudAsync("start")), std::nullopt);
  // An answer of no record counts as a fetch, since it proves there is nothing in the cloud to
  // lose; a failure proves nothing.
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
  // The calls return before the first upload ends, so records 2 and 3 wait; 3 replaces 2, which
  // the server never sees.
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

  // A link that is not HTTP must be refused after the descriptor is read, so no second request
  // follows.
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
  // Made after phone() so that it starts with the configuration that lacks the base address.
  // events_ is shared, so the lists below hold the events of both modules.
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
  // The plugin is static, so it is reset before use and again at the end, where it would otherwise
  // carry this test's logger and events into the next test.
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
  // The module is hidden inside the plugin, so the test waits on the server's journal instead of
  // settle().
  engine_->run_until([&] { return puts() == 1; }, 3000);
  EXPECT_EQ(stored_game_state(), "12");

  ASSERT_TRUE(await(SessionStatePlugin::GetFromCloudAsync("start")).has_value());
  EXPECT_EQ(SessionStatePlugin::GetCachedCloudData<int>(), 12);
  SessionStatePlugin::ResetForTests();
}

// Two devices of one player, each signing in for real: the user-pool stand-in and the game
// server share one identity directory, and both devices have the same scripted platform
// account, so the second adopts the account the first one made and gets the same player.
class CloudSignedIn : public CloudModuleNet {
 protected:
  // Rebuilds part of what the base class set up: the fixed token goes, and the configuration and
  // module are made again because both depend on the user pool's address. The pool must be running
  // before url() is read.
  void SetUp() override {
    CloudModuleNet::SetUp();
    Network::SetAuthenticator(nullptr);
    const stand_ins::IdentitySettings identity = auth_test::test_identity_settings();
    directory_ = std::make_shared<stand_ins::IdentityDirectory>(identity);
    pool_ = std::make_unique<stand_ins::UserPoolServer>(directory_);
    ASSERT_TRUE(pool_->start());
    server_.use_identity(directory_);
    stand_ins::NativeSettings settings;
    settings.configurations["gameServices"] = auth_test::sign_in_section(server_.base_url(), identity, pool_->url(), true);
    Wexmoor::QVPlugins::reset_service_layer();
    phone(std::move(settings));
    ProtectedStore::reset_for_tests();
    SocialPlatform::SetProvider(std::make_shared<ScriptedSocialPlatform>("platform-player-1", "server-code-1"));
    module_ = make_module();
  }
  // The services that use the pool are reset before it stops, and the base class then stops the
  // game server.
  void TearDown() override {
    SessionStatePlugin::ResetForTests();
    SocialPlatform::SetProvider(nullptr);
    Authenticator::ResetForTests();
    ProtectedStore::reset_for_tests();
    pool_->stop();
    CloudModuleNet::TearDown();
  }
  // Signs this device in; gives the player id.
  std::string sign_in() {
    await(Authenticator::Init());
    EXPECT_FALSE(Authenticator::PlayerId().empty());
    return Authenticator::PlayerId();
  }
  // The player's second device: a fresh data folder and a new process.
  void second_device() {
    // The new path is set before the preferences and stores are reset, so they reload from the
    // empty folder instead of the first device's. The servers and the platform account stay, as
    // they belong to the player.
    SessionStatePlugin::ResetForTests();
    Authenticator::ResetForTests();
    engine::Paths::set_persistent_data_path(data_.path() / "second");
    engine::ensure_directory(data_.path() / "second");
    engine::Prefs::reset_for_tests();
    ProtectedStore::reset_for_tests();
    Coupons::ResetForTests();
  }
  void register_sample_content() {
    register_session_state_content();
    SessionStatePlugin::ResetForTests();
  }

  std::shared_ptr<stand_ins::IdentityDirectory> directory_;
  std::unique_ptr<stand_ins::UserPoolServer> pool_;
};

TEST_F(CloudSignedIn, TheSecondDeviceSignsInAsTheSamePlayerFetchesAndRestoresServiceStatesOnce) {
  const std::string player = sign_in();
  const std::string username = engine::Prefs::get_string(Authenticator::USERNAME_KEY);
  engine::Prefs::set_string(Coupons::CONSUMED_COUPONS_KEY, "3,5");
  Coupons::ResetForTests();
  module_->SaveToCloud("menu", record(9), {});
  settle(*module_);
  ASSERT_EQ(puts(), 1u);

  second_device();
  // Proves that the coupons did not survive locally, so finding them later can only be the work of
  // the cloud.
  EXPECT_EQ(engine::Prefs::get_string(Coupons::CONSUMED_COUPONS_KEY), "");
  EXPECT_EQ(sign_in(), player);
  EXPECT_EQ(engine::Prefs::get_string(Authenticator::USERNAME_KEY), username);
  EXPECT_TRUE(log_->contains("Authentication: check for returning user; mark opted in"));
  EXPECT_EQ(pool_->user_count(), 1u);
  // The default token phone means nothing once real identities are in use, so the record is looked
  // up by the signed-in player's id token.
  EXPECT_EQ(stored_game_state(Authenticator::IdToken()), record(9));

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
  // The size is that of the unpacked text, not of the archive: {"level":9} gives size=11.
  EXPECT_EQ(events_->texts("session_state_cloud_game_data_unpacked"),
            (std::vector<std::string>{"size=" + std::to_string(record(9).size())}));

  // Restored once per installation.
  engine::Prefs::set_string(Coupons::CONSUMED_COUPONS_KEY, "8");
  Coupons::ResetForTests();
  // The archive still holds "3,5"; without the flag this fetch would overwrite the newer "8".
  await(tablet->GetFromCloudAsync("start"));
  EXPECT_TRUE(logger_->has(LogLevel::Debug, "[CloudProvider] Plugin registries already recovered."));
  EXPECT_EQ(engine::Prefs::get_string(Coupons::CONSUMED_COUPONS_KEY), "8");
}

TEST_F(CloudSignedIn, TheSampleSignsInAndTakesTheCloudRecordOnTheSecondDevice) {
  register_sample_content();
  Sample::SessionStateSample phoneSample;
  phoneSample.enableCloud = true;
  phoneSample.data = {"ann", 5, 50};
  await(phoneSample.Initialize());
  ASSERT_TRUE(SessionStatePlugin::IsCloudSaveEnabled());
  const std::string player = Authenticator::PlayerId();
  EXPECT_FALSE(player.empty());
  phoneSample.Save();
  engine_->run_until([&] { return puts() == 1; }, 3000);
  ASSERT_EQ(puts(), 1u);

  second_device();
  // This sample is given no data, so the values checked later can come only from the cloud.
  Sample::SessionStateSample tabletSample;
  tabletSample.enableCloud = true;
  await(tabletSample.Initialize());
  EXPECT_EQ(Authenticator::PlayerId(), player);
  // Raising this event is what starts the sample's fetch, whose task ReadyFetch then holds.
  CloudEvents::RaiseReadyToFetch();
  ASSERT_TRUE(tabletSample.ReadyFetch().has_value());
  await(*tabletSample.ReadyFetch());
  EXPECT_TRUE(log_->contains("cloud load : succeed"));
  EXPECT_EQ(tabletSample.data, (Sample::DataSample{"ann", 5, 50}));
  EXPECT_TRUE(log_->contains("[SessionStateSample] Local data updated from cloud."));
  bool response = false;
  for (const auto& line : log_->texts())
    response = response || line.rfind(R"([SessionStateSample] Cloud fetch response: {"playerName":"ann")", 0) == 0;
  EXPECT_TRUE(response);
}

TEST_F(CloudSignedIn, TheSampleJoinsASessionStateTheHostStartedWithoutCloud) {
  register_sample_content();
  SessionStateConfig host;
  host.ProfileTemplate = ProfileDefs::Production;
  // An empty object neither allows nor forbids player data, so the cloud is off but can still be
  // turned on; the explicit false further down keeps it off.
  SessionStatePlugin::Init(&host, nullptr, R"({})");
  EXPECT_FALSE(SessionStatePlugin::IsCloudSaveEnabled());
  Sample::SessionStateSample sample;
  sample.enableCloud = true;
  await(sample.Initialize());
  EXPECT_TRUE(SessionStatePlugin::IsCloudSaveEnabled());
  // The sample must notice the running plugin and switch the cloud on there; a second Init would
  // log this line and be ignored.
  EXPECT_FALSE(log_->contains("[SessionStatePlugin] Already initialized. Subsequent calls to Init will be ignored."));
  sample.data = {"bo", 2, 20};
  sample.Save();
  engine_->run_until([&] { return puts() == 1; }, 3000);
  EXPECT_EQ(stored_game_state(Authenticator::IdToken()), R"({"playerName":"bo","level":2,"xp":20})");

  // A ZARP file that turned the player data off keeps it off.
  SessionStatePlugin::ResetForTests();
  Authenticator::ResetForTests();
  SessionStatePlugin::Init(&host, nullptr, R"({"enablePlayerData": false})");
  Sample::SessionStateSample later;
  later.enableCloud = true;
  await(later.Initialize());
  EXPECT_FALSE(SessionStatePlugin::IsCloudSaveEnabled());

}

}  // namespace

namespace {

// The SDK's user properties come back from an archive only when the archived progress differs
// from the current one, once per installation; nothing on a download does it.
TEST_F(CloudModuleNet, RecoverQVPPropertiesRestoresAnotherProgressOnce) {
  profile_->recoverQVPProperties = true;
  module_ = make_module();
  Wexmoor::QVPlugins::QVPAnalytics::SetUserProperties(R"({"progress_id":"p-now","userLevel":"gold"})");
  auto archive = [](const std::string& properties) {
    return CloudUtils::CreateZipFromEntries(
        {{"gamestate", bytes_of(record(1))}, {CloudModule::QVPPropertiesName, bytes_of(properties)}}, nullptr);
  };
  // Names and bytes come from the same properties. The task is complete without running the
  // engine, so its result can be checked straight away.
  auto recover = [&](const std::string& properties) {
    auto t = module_->RecoverQVPProperties(CloudUtils::EnumerateZipEntryNames(archive(properties)), archive(properties));
    EXPECT_TRUE(t.is_completed());
    return t;
  };
  auto restores = [&] { return layer_->journal().calls("restoreUserProperties").size(); };

  // Cases that must restore nothing and leave the flag at 0, so that a later archive can still be
  // restored. They succeed, because having nothing to do is no error.
  struct Case {
    const char* properties;
    const char* line;  // the Debug line it logs, if any
  } nothing[] = {{"", "[CloudProvider] QVP user properties entry is empty."},
                 {"{}", "[CloudProvider] QVP user properties deserialized to null or empty."},
                 {R"({"userLevel":"silver"})", nullptr},                          // no archived progress
                 {R"({"progress_id":"p-now","userLevel":"silver"})", nullptr}};  // the same progress
  for (const Case& c : nothing) {
    EXPECT_TRUE(recover(c.properties).is_succeeded()) << c.properties;
    if (c.line) {
      EXPECT_TRUE(logger_->has(LogLevel::Debug, c.line)) << c.properties;
    }
    EXPECT_EQ(restores(), 0u) << c.properties;
    EXPECT_EQ(engine::Prefs::get_int(CloudModule::PropertyPrefsKey), 0) << c.properties;
  }
  // Unreadable properties fault the task instead of counting as nothing to restore, but they leave
  // the flag alone too, and the next call succeeds.
  EXPECT_TRUE(recover("not json").is_faulted());
  EXPECT_EQ(engine::Prefs::get_int(CloudModule::PropertyPrefsKey), 0);

  // No platform sign-in on this device: the restore names no account.
  EXPECT_TRUE(recover(R"({"progress_id":"p-old","userLevel":"silver"})").is_succeeded());
  ASSERT_EQ(restores(), 1u);
  EXPECT_EQ(layer_->journal().calls("restoreUserProperties")[0]["args"][0], "n/a");
  EXPECT_TRUE(logger_->has(LogLevel::Warning,
                           "[CloudProvider] SocialPlatformUserId is empty, using 'n/a' as userId for QVP properties restore."));
  EXPECT_TRUE(logger_->has(LogLevel::Info, "[CloudProvider] Recovered QVP user properties from cloud."));
  EXPECT_EQ(events_->texts("session_state_qvp_properties_recovered"), (std::vector<std::string>{"count=2"}));
  EXPECT_EQ(layer_->user_properties().value("userLevel", ""), "silver");
  engine::Prefs::reset_for_tests();  // the flag was saved, not only set
  EXPECT_EQ(engine::Prefs::get_int(CloudModule::PropertyPrefsKey), 1);

  // p-older differs from the current progress too, so only the flag can stop this restore.
  EXPECT_TRUE(recover(R"({"progress_id":"p-older"})").is_succeeded());
  EXPECT_TRUE(logger_->has(LogLevel::Debug, "[CloudProvider] QVP user properties already recovered."));
  EXPECT_EQ(restores(), 1u);

  // Off in the profile, or no entry of that exact name: nothing.
  engine::Prefs::delete_all();
  // Deleting the preferences cleared the flag, so from here only the name and the profile setting
  // can stop a restore. The properties entry was added last, so back() is its name.
  auto names = CloudUtils::EnumerateZipEntryNames(archive(R"({"progress_id":"p-old"})"));
  names.back() = "qvpuserproperties.old";
  EXPECT_TRUE(module_->RecoverQVPProperties(names, archive(R"({"progress_id":"p-old"})")).is_succeeded());
  // The module shares this profile object, so the change takes hold without making a new one.
  profile_->recoverQVPProperties = false;
  EXPECT_TRUE(recover(R"({"progress_id":"p-old"})").is_succeeded());
  EXPECT_TRUE(logger_->has(LogLevel::Info, "[CloudProvider] Skipping recovery of QVP user properties (disabled in profile)."));
  EXPECT_EQ(restores(), 1u);
}

TEST_F(CloudModuleNet, ClearCachedCloudDataForgetsTheFetchedGameState) {
  module_->SaveToCloud("menu", record(6), {});
  settle(*module_);
  ASSERT_TRUE(await(module_->GetFromCloudAsync("start")).has_value());
  EXPECT_EQ(module_->GetCachedCloudDataString(), record(6));
  module_->ClearCachedCloudData();
  // The second call finds an empty cache and logs nothing, so the count below stays at 1.
  module_->ClearCachedCloudData();
  int cleared = 0;
  for (const auto& [level, text] : logger_->lines) cleared += level == LogLevel::Info && text == "[CloudProvider] The cached cloud data cleared";
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(module_->GetCachedCloudDataString(), std::nullopt);
  EXPECT_TRUE(logger_->has(LogLevel::Warning, "[CloudProvider] No cached cloud data available"));
}

}  // namespace
