#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/native/native_bridge.h"
#include "engine/support/log.h"
#include "stand_ins/native/native_service_layer.h"
#include "tests/support/temp_folder.h"

using engine::OrderedJson;
using engine::native::NativeBridge;
using engine::native::NativeValue;
using stand_ins::NativeServiceLayer;

namespace {

// A file of its own in a folder that goes when the test program ends.
std::filesystem::path temp_file(const std::string& name) {
  // Built at the first call and shared by all later ones. The counter gives each call a folder of
  // its own, so two tests can both ask for "journal.jsonl" without meeting.
  static test_support::TempFolder root;
  static std::atomic<int> n{0};
  auto dir = root.path() / std::to_string(n++);
  std::filesystem::create_directories(dir);
  return dir / name;
}

// The stream is a temporary that closes at the end of the statement, so the text is on file before
// the caller reads it back.
void write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }

// Records the messages that reach the receiver object.
class Receiver : public engine::Component {
 public:
  std::vector<std::pair<std::string, std::string>> got;
  void listen(const std::string& method) {
    // The name is captured by copy, because the handler runs frames later, when the caller's
    // string may be gone.
    register_method(method, [this, method](const engine::MethodArg& a) {
      const auto* s = std::any_cast<std::string>(&a);
      got.emplace_back(method, s ? *s : "<none>");
    });
  }
};

class NativeLayer : public ::testing::Test {
 protected:
  void SetUp() override { engine::log::set_stderr_enabled(false); }
  void TearDown() override {
    // Without this the next test would find the old layer still installed. The engine is a member
    // and is destroyed after TearDown, so it is still there at this point.
    NativeBridge::install(nullptr);
    engine::log::set_stderr_enabled(true);
  }
  engine::Engine engine_;
  engine::LogCapture log_;
};

}  // namespace

TEST_F(NativeLayer, JournalRecordsEveryCallWithItsArgumentsAndEveryMessage) {
  const auto journal_path = temp_file("journal.jsonl");
  auto layer = NativeServiceLayer::create({}, journal_path);
  NativeBridge::install(layer);
  engine::Object* host = engine::create_object("QVPluginsGameObject");
  auto* receiver = host->add_component<Receiver>();
  receiver->listen("OnRewardedAdsShown");
  receiver->listen("OnRewardedAdsClosed");

  auto comm = NativeBridge::call_static(NativeServiceLayer::kCommunicationInterface, "getInstance").as_object();
  auto manager = NativeBridge::call(comm, "getServiceManager").as_object();
  auto analytics = NativeBridge::call(manager, "getAnalytics").as_object();
  NativeBridge::call(analytics, "logEvent", {std::int64_t{4}, "levelStart", "{\"level\":1}", false, true});
  auto rewarded = NativeBridge::call(manager, "getRewardedAds").as_object();
  EXPECT_EQ(NativeBridge::call(rewarded, "show", {"DoubleCoins"}), NativeValue(true));
  NativeBridge::call(rewarded, "noSuchMethod");
  engine_.run_frames(5);

  ASSERT_EQ(receiver->got.size(), 2u);
  EXPECT_EQ(receiver->got[0].first, "OnRewardedAdsShown");
  EXPECT_EQ(receiver->got[1].first, "OnRewardedAdsClosed");
  EXPECT_EQ(OrderedJson::parse(receiver->got[1].second)["shouldReward"], true);

  const auto& entries = layer->journal().entries();
  std::vector<std::string> seen;
  for (const auto& e : entries) seen.push_back(e["kind"].get<std::string>() + " " + e["method"].get<std::string>());
  // Calls are journaled as they are made and messages as they are delivered, so both messages come
  // after noSuchMethod although show queued them before it. The checks below use these positions:
  // 1 is getServiceManager, 3 is logEvent, 7 and 8 are the messages.
  EXPECT_EQ(seen, (std::vector<std::string>{"call getInstance", "call getServiceManager", "call getAnalytics", "call logEvent",
                                            "call getRewardedAds", "call show", "call noSuchMethod",
                                            "message OnRewardedAdsShown", "message OnRewardedAdsClosed"}));
  // Types must survive: the third argument is text that happens to hold JSON and stays a string,
  // not a nested object.
  EXPECT_EQ(entries[3]["args"], OrderedJson::parse(R"([4,"levelStart","{\"level\":1}",false,true])"));
  EXPECT_EQ(entries[1]["result"]["object"].get<std::string>().rfind("QVPServiceManager#", 0), 0u);
  EXPECT_LT(entries[7]["frame"].get<int>(), entries[8]["frame"].get<int>());
  EXPECT_TRUE(log_.contains("NativeBridge: no method noSuchMethod on class com.wexmoor.qvplugins.qvpcore.ads.QVPRewardedAdsService"));

  // The file holds the same lines.
  std::ifstream in(journal_path);
  std::string line;
  std::size_t lines = 0;
  // The layer is still alive here, so its lines must reach the file as they are recorded and not
  // when the journal closes.
  while (std::getline(in, line)) {
    ASSERT_LT(lines, entries.size());
    EXPECT_EQ(OrderedJson::parse(line), entries[lines]);
    ++lines;
  }
  EXPECT_EQ(lines, entries.size());
}

TEST_F(NativeLayer, ArgumentsThatDoNotFitAreRefusedAndJournaled) {
  auto layer = NativeServiceLayer::create();
  NativeBridge::install(layer);
  auto comm = NativeBridge::call_static(NativeServiceLayer::kCommunicationInterface, "getInstance").as_object();
  auto manager = NativeBridge::call(comm, "getServiceManager").as_object();
  auto rewarded = NativeBridge::call(manager, "getRewardedAds").as_object();
  // show is called with a number where it takes text: the answer is null, the call is still
  // journaled, an error is logged and no message is queued.
  EXPECT_TRUE(NativeBridge::call(rewarded, "show", {std::int32_t{3}}).is_null());
  EXPECT_EQ(layer->journal().calls("show").size(), 1u);
  EXPECT_EQ(layer->pending_messages(), 0u);
  EXPECT_FALSE(log_.texts(engine::LogLevel::Error).empty());
}

TEST_F(NativeLayer, DelaysCountFramesOrSeconds) {
  stand_ins::NativeSettings s;
  s.delays.start = stand_ins::NativeDelay::seconds(0.5);
  auto layer = NativeServiceLayer::create(s);
  NativeBridge::install(layer);
  engine::create_object("QVPluginsGameObject");
  auto comm = NativeBridge::call_static(NativeServiceLayer::kCommunicationInterface, "getInstance").as_object();
  NativeBridge::call(comm, "setup");
  NativeBridge::call(comm, "setup");  // the start messages come once
  // The start delay is 0.5 seconds: nothing may come by 0.4, and everything must be there by 0.6.
  engine_.run_seconds(0.4);
  EXPECT_TRUE(layer->journal().messages().empty());
  engine_.run_seconds(0.2);
  EXPECT_EQ(layer->journal().messages("RemoteConfigReady").size(), 1u);
  EXPECT_EQ(layer->journal().messages("OnReceivedInstallationId").size(), 1u);
  layer->send("OnPopupShown", "", stand_ins::NativeDelay::frames(0));  // still a later frame
  EXPECT_EQ(layer->journal().messages("OnPopupShown").size(), 0u);
  engine_.run_frames(1);
  EXPECT_EQ(layer->journal().messages("OnPopupShown").size(), 1u);
}

TEST_F(NativeLayer, SettingsFileIsReadFieldByField) {
  const auto path = temp_file("settings.json");
  write(path, R"({
    "remote_values": {"a": "1", "b": 2},
    "installation_id": "iid",
    "configurations": {"global": {"x": 1}, "additionalConfig": null},
    "connected": false,
    "consent": null,
    "rewarded": {"ready": false, "reward": false},
    "banner": {"height": 70},
    "delays": {"shown": {"frames": 3}, "closed": {"seconds": 1.5}}
  })");
  // Fields are merged into the defaults one by one. The number 2 becomes the text "2", a null
  // configuration removes its default entry while the unnamed "gameServices" stays, and a null
  // consent means no value. None of this counts as a mistake, so no warning may appear.
  auto s = stand_ins::load_native_settings(path);
  ASSERT_NE(s.remote_value("a"), nullptr);
  EXPECT_EQ(*s.remote_value("a"), "1");
  EXPECT_EQ(*s.remote_value("b"), "2");
  EXPECT_EQ(s.installation_id, "iid");
  EXPECT_EQ(s.configurations["global"], OrderedJson::parse(R"({"x":1})"));
  EXPECT_FALSE(s.configurations.contains("additionalConfig"));
  EXPECT_TRUE(s.configurations.contains("gameServices"));
  EXPECT_FALSE(s.connected);
  EXPECT_FALSE(s.consent.has_value());
  EXPECT_FALSE(s.rewarded.ready);
  EXPECT_FALSE(s.rewarded.reward);
  EXPECT_EQ(s.banner.height, 70);
  EXPECT_EQ(s.delays.shown.amount, 3);
  EXPECT_TRUE(s.delays.closed.in_seconds);
  EXPECT_TRUE(log_.texts(engine::LogLevel::Warning).empty());
}

TEST_F(NativeLayer, MissingOrMalformedSettingsGiveTheDefaultsWithALogLine) {
  const stand_ins::NativeSettings defaults;
  const auto missing = temp_file("none.json");
  auto s = stand_ins::load_native_settings(missing);
  EXPECT_TRUE(log_.contains("NativeStandIn: settings file " + missing.string() +
                            " is missing or unreadable; using the stand-in's defaults"));
  EXPECT_EQ(s.installation_id, defaults.installation_id);

  const auto broken = temp_file("broken.json");
  // Cut off in the middle of a value: the file must be dropped whole, leaving "connected" at its
  // default.
  write(broken, "{\"connected\": fal");
  s = stand_ins::load_native_settings(broken);
  EXPECT_TRUE(log_.contains("NativeStandIn: settings " + broken.string() + " is not a JSON object; using the stand-in's defaults"));
  EXPECT_TRUE(s.connected);

  const auto wrong = temp_file("wrong.json");
  // Each field is wrong in its own way: a text for a boolean, a height far past a 32-bit int, a
  // negative delay and a boolean for an object. The default must stand in each place without
  // spoiling the rest.
  write(wrong, R"({"connected": "yes", "banner": {"height": 1e12}, "delays": {"closed": -1}, "rewarded": true})");
  s = stand_ins::load_native_settings(wrong);
  EXPECT_TRUE(s.connected);
  EXPECT_EQ(s.banner.height, defaults.banner.height);
  EXPECT_EQ(s.delays.closed.amount, defaults.delays.closed.amount);
  EXPECT_TRUE(log_.contains("NativeStandIn: settings " + wrong.string() + ": 'connected' is not a boolean; using the default"));
  EXPECT_TRUE(log_.contains("NativeStandIn: settings " + wrong.string() + ": 'rewarded' is not an object; using the default"));
  // The capture has run since the start of the test, so this count covers all three loads.
  EXPECT_EQ(log_.texts(engine::LogLevel::Warning).size(), 4u);
}

TEST_F(NativeLayer, InstallPicksThePhoneOrTheDesktop) {
  auto layer = stand_ins::install_native_layer({}, {});
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(NativeBridge::available());
  EXPECT_TRUE(log_.contains("NativeStandIn: no settings file given; using the stand-in's defaults"));

  const auto path = temp_file("desktop.json");
  write(path, R"({"platform": "desktop"})");
  // Choosing the desktop returns no layer and must also take away the one installed above, or the
  // bridge would still report itself available.
  EXPECT_EQ(stand_ins::install_native_layer(path, {}), nullptr);
  EXPECT_FALSE(NativeBridge::available());
}

TEST(NativeBridgeWithoutLayer, AnswersNull) {
  engine::log::set_stderr_enabled(false);
  engine::LogCapture log;
  NativeBridge::install(nullptr);
  EXPECT_EQ(NativeBridge::find_class("x"), nullptr);
  EXPECT_TRUE(NativeBridge::call_static("x", "y").is_null());
  EXPECT_TRUE(NativeBridge::call(nullptr, "y").is_null());
  EXPECT_EQ(NativeBridge::new_object("x"), nullptr);
  EXPECT_TRUE(log.contains("NativeBridge: class not found: x"));
  engine::log::set_stderr_enabled(true);
}

TEST_F(NativeLayer, TheTimelineSendsMessagesAndChangesAnswersAtItsTimesFromTheSetUp) {
  auto s = stand_ins::parse_native_settings(R"({"timeline": [
      {"at": {"seconds": 1}, "send": "onRemoteFetchCompleted", "arg": {"fetchSucceeded": true}},
      {"at": 10, "send": "OnBannersStatusChange", "arg": "{\"adHeight\":90}"},
      {"at": 20, "set": {"back_key_consumed": true, "banner": {"height": 0}}},
      {"at": -1, "send": "Never"},
      {"at": 5},
      {"at": 5, "set": {"platform": "desktop"}},
      {"at": 5, "send": ""}
    ]})",
                                             "test");
  // The first three entries are kept. The other four are refused: a negative time, an entry with
  // neither "send" nor "set", a change of platform, and an empty message name.
  ASSERT_EQ(s.timeline.size(), 3u);
  EXPECT_EQ(log_.texts(engine::LogLevel::Warning).size(), 4u) << "each wrong entry is named";
  auto layer = NativeServiceLayer::create(s);
  NativeBridge::install(layer);
  engine::create_object("QVPluginsGameObject");
  engine_.run_frames(30);
  EXPECT_TRUE(layer->journal().messages().empty()) << "the timeline counts from the set-up";

  auto comm = NativeBridge::call_static(NativeServiceLayer::kCommunicationInterface, "getInstance").as_object();
  NativeBridge::call(comm, "setup");
  auto manager = NativeBridge::call(comm, "getServiceManager").as_object();
  // Nine frames after setup the message due at 10 must still be waiting; the next frame brings it.
  engine_.run_frames(9);
  EXPECT_TRUE(layer->journal().messages("OnBannersStatusChange").empty());
  engine_.run_frames(1);
  ASSERT_EQ(layer->journal().messages("OnBannersStatusChange").size(), 1u);
  EXPECT_EQ(layer->journal().messages("OnBannersStatusChange")[0]["arg"], "{\"adHeight\":90}");
  // The fallback is the opposite of the expected answer, so a reply that is not a boolean fails
  // the check instead of passing by luck.
  EXPECT_FALSE(NativeBridge::call(manager, "onBackPressed").as_bool().value_or(true));
  engine_.run_frames(10);
  EXPECT_TRUE(NativeBridge::call(manager, "onBackPressed").as_bool().value_or(false));
  EXPECT_EQ(layer->settings().banner.height, 0);
  // Setup sends this message once by itself, so the timeline's own copy, due after one second, is
  // the second in the journal.
  EXPECT_EQ(layer->journal().messages("onRemoteFetchCompleted").size(), 1u) << "the start's own report";
  engine_.run_seconds(1.0);
  ASSERT_EQ(layer->journal().messages("onRemoteFetchCompleted").size(), 2u) << "and the late one";
  EXPECT_EQ(layer->journal().messages("onRemoteFetchCompleted")[1]["arg"], "{\"fetchSucceeded\":true}");
  bool journaled = false;
  for (const auto& e : layer->journal().entries()) journaled = journaled || e["kind"] == "settings";
  EXPECT_TRUE(journaled);
}

TEST(NativeJournalTail, KeepsTheLastEntriesInMemoryAndEveryLineInTheFile) {
  const auto journal_path = temp_file("journal.jsonl");
  {
    // Three is the number of entries kept in memory. After five records the size is still 5 and
    // entries keep their numbers, so the first one left is 5 - 3 = 2 and asking for 1 throws.
    stand_ins::NativeJournal journal(journal_path, 3);
    for (int i = 0; i < 5; ++i) journal.record_message("Receiver", "M" + std::to_string(i), "");
    const auto& entries = journal.entries();
    EXPECT_EQ(entries.size(), 5u) << "counts every entry";
    EXPECT_EQ(entries.first_kept(), 2u);
    EXPECT_EQ(entries[2]["method"], "M2") << "read by its number";
    EXPECT_EQ(entries[4]["method"], "M4");
    EXPECT_THROW((void)entries[1], std::out_of_range) << "a dropped entry is not read as another";
    std::vector<std::string> kept;
    for (const auto& e : entries) kept.push_back(e["method"].get<std::string>());
    EXPECT_EQ(kept, (std::vector<std::string>{"M2", "M3", "M4"}));
    ASSERT_EQ(journal.messages().size(), 3u);
    EXPECT_EQ(journal.messages("M0").size(), 0u);
    // Clearing starts the positions again at 0, but the sequence numbers in the file run on: M5 is
    // entry 0 in memory and has seq 6 on its line.
    journal.clear();
    EXPECT_EQ(journal.entries().size(), 0u);
    journal.record_message("Receiver", "M5", "");
    EXPECT_EQ(journal.entries()[0]["method"], "M5");
  }
  std::ifstream in(journal_path);
  std::string line;
  std::vector<std::uint64_t> seqs;
  while (std::getline(in, line)) seqs.push_back(OrderedJson::parse(line)["seq"].get<std::uint64_t>());
  EXPECT_EQ(seqs, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));
}
