/*
 * Drives the analytics events, user properties and remote values through the public calls, and
 * checks what reaches the native side. A test calls phone() to install a native layer that
 * journals calls, then acts and reads back the journal, the captured log or the values its
 * subscribers collected. Native settings for the fetch and remote values go into phone() up front,
 * while the connection flag is changed on the live layer. Native messages are delivered on engine
 * frames, so tests that depend on them run frames after QVPCore::Setup().
 */
#include "bridge_fixture.h"
#include "publisher_bridge/QVPAnalytics.h"
#include "publisher_bridge/QVPJson.h"
#include "publisher_bridge/QVPSupport.h"

using namespace Wexmoor::QVPlugins;
using QVPAnalyticsNamespace::QVPAnalyticsCore;
using bridge_test::BridgeScene;
using engine::OrderedJson;

namespace {
// The JSON of the event named `name` among the native logEvent calls (its third argument).
std::vector<OrderedJson> analytics_events(stand_ins::NativeServiceLayer& layer, const std::string& name) {
  // Two kinds of call share the journal name logEvent, told apart by argument count. The size test
  // comes first, so args[1] and args[2] are read only on the five-argument form.
  std::vector<OrderedJson> out;
  for (auto& c : layer.journal().calls("logEvent")) {
    const auto& args = c["args"];
    if (args.size() == 5 && args[1] == name) out.push_back(OrderedJson::parse(args[2].get<std::string>()));
  }
  return out;
}
// Same search for the two-argument logEvent form, where the name comes first and the JSON text
// second. A completed mission produces both forms, so each helper has to skip the other's calls.
std::vector<OrderedJson> apps_flyer_events(stand_ins::NativeServiceLayer& layer, const std::string& name) {
  std::vector<OrderedJson> out;
  for (auto& c : layer.journal().calls("logEvent")) {
    const auto& args = c["args"];
    if (args.size() == 2 && args[0] == name) out.push_back(OrderedJson::parse(args[1].get<std::string>()));
  }
  return out;
}
}  // namespace

TEST_F(BridgeScene, MissionEventsCarryTheirParametersExtrasAndUserProperties) {
  auto& layer = phone();
  // Stored before the mission events so that the completion can pick it up: it comes back below as
  // "level":12, while the start event carries no level.
  engine::Prefs::set_int("qvpGameProgressionLevel", 12);
  QVPCore::Setup();

  QVPAnalyticsCore::MissionStarted(7, "7", std::nullopt, "", nullptr);
  EXPECT_EQ(analytics_events(layer, "missionStarted"),
            std::vector<OrderedJson>{OrderedJson::parse(R"({"missionName":"7","online":1,"isTutorial":false})")});
  // The mission id is kept as a number in the extras, but the user property holds text: 7 against
  // "7".
  EXPECT_EQ(layer.extras(), OrderedJson::parse(R"({"missionID":7})"));
  EXPECT_EQ(layer.user_properties(), OrderedJson::parse(R"({"userLevel":"7"})"));
  auto started = layer.journal().calls("logEvent").back()["args"];
  EXPECT_EQ(started[0], 4);
  EXPECT_EQ(started[3], false);
  EXPECT_EQ(started[4], false);

  // A second start with no completion between replaces the mission extra, so missionID goes from 7
  // to 8 and nothing of the first mission stays behind.
  QVPAnalyticsCore::MissionStarted(8, "8", std::nullopt, "", nullptr);
  EXPECT_EQ(layer.extras(), OrderedJson::parse(R"({"missionID":8})"));

  // The connection is looked up when an event is sent, not remembered from the start: online was 1
  // for mission 7 and is 0 in the completion below.
  layer.settings().connected = false;
  // No mission name is passed here. The completion takes "8" from the latest MissionStarted, which
  // makes the order of the two calls matter.
  QVPAnalyticsCore::MissionComplete(nullptr);
  EXPECT_EQ(analytics_events(layer, "missionCompleted"),
            std::vector<OrderedJson>{OrderedJson::parse(R"({"missionName":"8","online":0,"level":12,"caller":"firebase"})")});
  EXPECT_EQ(apps_flyer_events(layer, "levelComplete"),
            std::vector<OrderedJson>{OrderedJson::parse(R"({"missionName":"8","online":0,"level":12,"caller":"firebase"})")});
  EXPECT_EQ(layer.extras(), OrderedJson::object());
  EXPECT_EQ(layer.journal().calls("setMissionCompletedId").at(0)["args"], OrderedJson::array({"8"}));
  // The keys go to the native side as one string joined by semicolons, and all four are named even
  // though missionID was the one extra present.
  auto removed = layer.journal().calls("removeExtras");
  EXPECT_EQ(removed.back()["args"], OrderedJson::array({"missionID;missionName;missionType;missionStartedType"}));
}

// Relies on the fixture's QVPAnalyticsCore::Reset(): without it, a mission name left by an earlier
// test would replace the null.
TEST_F(BridgeScene, MissionCompleteBeforeAnyStartSendsANullName) {
  auto& layer = phone();
  QVPCore::Setup();
  QVPAnalyticsCore::MissionComplete(nullptr);
  ASSERT_EQ(analytics_events(layer, "missionCompleted").size(), 1u);
  EXPECT_TRUE(analytics_events(layer, "missionCompleted")[0]["missionName"].is_null());
  // missionName is a key the start event fills in itself. A caller's parameter with the same key
  // is refused by an exception instead of overwriting the value.
  engine::BoxedMap clash{{"missionName", "x"}};
  EXPECT_THROW(QVPAnalyticsCore::MissionStarted(1, "1", std::nullopt, "", &clash), std::invalid_argument);
}

TEST_F(BridgeScene, MissionEventsWithoutTheAnalyticsWrapperWarnAndSendNothing) {
  auto& layer = phone();
  QVPCore::Setup();
  // Removed after Setup, which shows that the wrapper is looked up by its registered name when an
  // event is sent. A failed lookup costs a warning and the event, not an exception.
  QVPTypeRegistry::RemoveType("Wexmoor.QVPlugins.QVPAnalytics");
  QVPAnalyticsCore::MissionStarted(3, "3", std::nullopt, "", nullptr);
  EXPECT_TRUE(log_->contains("CallAnalyticsByReflection:: could not find QVPAnalytics class"));
  EXPECT_TRUE(layer.journal().calls("logEvent").empty());
}

TEST_F(BridgeScene, LogEventRulesForReservedNamesAndMissingParameters) {
  auto& layer = phone();
  // The value is a float on purpose. It must be written as 0.1, not as the longer digits that show
  // up when 0.1f is widened to double.
  engine::BoxedMap params{{"location", "DoubleCoins"}, {"value", 0.1f}};
  QVPAnalytics::LogEvent("ad_impression", &params, false, false);
  EXPECT_TRUE(log_->contains(
      "QVPAnalytics::LogEvent: eventName is ad_impression. This is a reserved event name and should not be used. It will not be "
      "sent."));
  QVPAnalyticsCore::SendCustomEvent("rvClicked", nullptr);
  QVPAnalyticsCore::SendCustomEvent("rvWatched", &params);
  auto calls = layer.journal().calls("logEvent");
  // Three events were attempted and two arrive, because the reserved name stops before the native
  // call. Null parameters are sent as the text "{}", not as null.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["args"], OrderedJson::parse(R"([4,"rvClicked","{}",false,false])"));
  EXPECT_EQ(calls[1]["args"][2], R"({"location":"DoubleCoins","value":0.1})");
}

TEST_F(BridgeScene, RemoteValuesComeFromTheNativeSide) {
  stand_ins::NativeSettings s;
  s.set_remote_value("knife_speed", "1.5");
  phone(s);
  EXPECT_EQ(QVPAnalytics::GetStringValue("knife_speed"), std::optional<std::string>("1.5"));
  // A key unknown to the native side gives an empty string, not nullopt, so callers can't use
  // has_value() to detect it.
  EXPECT_EQ(QVPAnalytics::GetStringValue("unknown"), std::optional<std::string>(""));
  // The override map wins over the native value, so "2" hides "1.5". An override that isn't text,
  // such as the number 3, gives nullopt and is not converted.
  QVPAnalytics::_overrideConfig = std::make_unique<engine::BoxedMap>(engine::BoxedMap{{"knife_speed", "2"}, {"n", 3}});
  EXPECT_EQ(QVPAnalytics::GetStringValue("knife_speed"), std::optional<std::string>("2"));
  EXPECT_EQ(QVPAnalytics::GetStringValue("n"), std::nullopt);
}

TEST_F(BridgeScene, UserPropertiesAreReadAndRestored) {
  auto& layer = phone();
  // Covers the three value kinds: text is kept, the number 2 is read back as "2", and the null
  // entry is left out. The order of the pairs follows the JSON.
  QVPAnalytics::SetUserProperties(R"({"userLevel":"4","qvpRvShows":2,"none":null})");
  auto props = QVPAnalytics::GetUserProperties();
  ASSERT_TRUE(props.has_value());
  EXPECT_EQ(*props, (std::vector<std::pair<std::string, std::string>>{{"userLevel", "4"}, {"qvpRvShows", "2"}}));

  QVPAnalytics::RestoreUserProperties("", {{"progress_id", "p"}});
  EXPECT_TRUE(log_->contains("QVPAnalytics::RestoreUserProperties: accountId can't be null"));
  EXPECT_TRUE(layer.journal().calls("restoreUserProperties").empty());

  // A bad integer drops only its own property; the remaining three are still restored. The order
  // of the pairs is kept in the JSON that is sent.
  QVPAnalytics::RestoreUserProperties("acc-1", {{"qvpRvShows", "abc"}, {"qvpInterShows", "x"}, {"progress_id", "p-9"},
                                                {"qvpAdRev", "0.25"}, {"userLevel", "5"}});
  EXPECT_TRUE(log_->contains(
      "PARSING FAILED for RestoreUserProperties:: 'qvpRvShows' user property will not be restored because it's not a valid integer"));
  // This message has a single colon after RestoreUserProperties where the one for qvpRvShows has
  // two, so the texts must be matched separately.
  EXPECT_TRUE(log_->contains(
      "PARSING FAILED for RestoreUserProperties: 'qvpInterShows' user property will not be restored because it's not a valid integer"));
  auto restored = layer.journal().calls("restoreUserProperties");
  ASSERT_EQ(restored.size(), 1u);
  // The second argument is JSON text inside JSON, hence the escaped quotes. qvpAdRev has turned
  // from "0.25" into a number, while userLevel stays the text "5".
  EXPECT_EQ(restored[0]["args"], OrderedJson::parse(R"(["acc-1","{\"progress_id\":\"p-9\",\"qvpAdRev\":0.25,\"userLevel\":\"5\"}"])"));
}

TEST_F(BridgeScene, RemoteConfigHelperTypedReads) {
  stand_ins::NativeSettings s;
  for (auto [k, v] : std::vector<std::pair<const char*, const char*>>{
           {"glitter_simple", "true"}, {"zero", "0"}, {"one", "1"}, {"yes", "yes"}, {"upper", "TRUE"}, {"abc", "abc"},
           {"seven", "7"}, {"empty", ""}, {"f", "0.25"}, {"text", "hello"}})
    s.set_remote_value(k, v);
  phone(s);
  EXPECT_FALSE(RemoteConfigHelper::GetBool("glitter_simple", true));
  // Each default here is the opposite of the expected result, so falling back to the default would
  // fail the check.
  EXPECT_FALSE(RemoteConfigHelper::GetBool("zero", true));
  EXPECT_TRUE(RemoteConfigHelper::GetBool("one", false));
  // "yes" is not understood as a boolean, so the default comes back; asking with both defaults
  // proves it.
  EXPECT_TRUE(RemoteConfigHelper::GetBool("yes", true));
  EXPECT_FALSE(RemoteConfigHelper::GetBool("yes", false));
  EXPECT_TRUE(RemoteConfigHelper::GetBool("upper", false));
  EXPECT_EQ(RemoteConfigHelper::GetInt("seven", 1), 7);
  EXPECT_EQ(RemoteConfigHelper::GetInt("empty", 7), 7);
  // Must stay ahead of the "abc" read, which logs a warning. Up to here an empty integer has
  // quietly given its default.
  EXPECT_TRUE(log_->texts(engine::LogLevel::Warning).empty());
  EXPECT_EQ(RemoteConfigHelper::GetInt("abc", 7), 7);
  EXPECT_TRUE(log_->contains("can't parse firebase value abc for key abc, returning default value (7)"));
  EXPECT_FLOAT_EQ(RemoteConfigHelper::GetFloat("f", 1.0f), 0.25f);
  EXPECT_FLOAT_EQ(RemoteConfigHelper::GetFloat("abc", 1.5f), 1.5f);
  EXPECT_EQ(RemoteConfigHelper::GetString("text", "d"), "hello");
  EXPECT_EQ(RemoteConfigHelper::GetString("missing", "d"), "d");
}

TEST_F(BridgeScene, AFailedFetchStillMakesTheRemoteReady) {
  stand_ins::NativeSettings s;
  s.fetch_succeeded = false;
  phone(s);
  engine::Object* holder = engine::create_object("Remote");
  holder->add_component<RemoteConfigHelper>();
  std::vector<bool> ready;
  auto sub = RemoteConfigHelper::OnRemoteReady.subscribe([&](bool r) { ready.push_back(r); });
  QVPCore::Setup();
  // Setup alone doesn't make the helper ready; the completion message needs frames to arrive.
  EXPECT_FALSE(RemoteConfigHelper::IsRemoteReady());
  frames(3);
  EXPECT_TRUE(RemoteConfigHelper::IsRemoteReady());
  // Ready means that the fetch has ended: subscribers get true, once, although the fetch failed.
  EXPECT_EQ(ready, std::vector<bool>{true});

  engine::destroy(holder);
  frames(1);
  // The helper has to take its handler off this static event when destroyed, or a later fetch
  // would call into a component that is gone.
  EXPECT_TRUE(QVPAnalytics::OnRemoteFetchCompletedEvent.empty());
}

TEST_F(BridgeScene, AHelperMadeAfterTheFetchCompletedIsReadyAtOnce) {
  phone();
  QVPCore::Setup();
  frames(3);
  ASSERT_TRUE(QVPAnalytics::IsRemoteFetchComplete());
  // Clears the helper's own state but leaves the fetch complete. The new helper must pick that up
  // while being added, since no further completion message is awaited and no frame runs.
  RemoteConfigHelper::Reset();
  engine::create_object("Remote")->add_component<RemoteConfigHelper>();
  EXPECT_TRUE(RemoteConfigHelper::IsRemoteReady());
}

TEST_F(BridgeScene, RemoteTimeOutRoutineEndsAfterItsTime) {
  stand_ins::NativeSettings s;
  // Holds the start messages back far beyond the 2.5 seconds run here, so that the timeout is the
  // only thing that can make the helper ready.
  s.delays.start = stand_ins::NativeDelay::seconds(100);
  phone(s);
  engine::Object* holder = engine::create_object("Remote");
  auto* helper = holder->add_component<RemoteConfigHelper>();
  QVPCore::Setup();
  helper->start_routine(helper->TimeOutRemoteConfig(2.0f));
  engine_->run_seconds(1.5);
  EXPECT_FALSE(RemoteConfigHelper::IsRemoteReady());
  // 1.5 + 1.0 = 2.5 seconds in total, past the 2.0 second limit; the check before it was at 1.5.
  engine_->run_seconds(1.0);
  EXPECT_TRUE(RemoteConfigHelper::IsRemoteReady());
}

TEST_F(BridgeScene, AnInstallationIdThatIsNotTextIsIgnoredWithAWarning) {
  phone();
  QVPCore::Setup();
  // Lets the start messages go by before subscribing, so ids collects just the messages posted
  // below.
  frames(3);
  std::vector<std::string> ids;
  auto sub = QVPAnalytics::OnRecievedFirebaseInstallationIdEvent.subscribe([&](const std::string& id) { ids.push_back(id); });
  // A number, a null, a missing key and a message that isn't an object: each must be dropped
  // without raising the event.
  for (const char* message : {R"({"installationId":42})", R"({"installationId":null})", R"({})", R"([1])"}) {
    engine_->post_message("QVPluginsGameObject", "OnReceivedInstallationId", std::string(message));
    frames(1);
  }
  EXPECT_TRUE(ids.empty());
  EXPECT_TRUE(log_->contains("AnalyticsDelegate::OnReceivedInstallationId: the message holds no installation id text; ignored"));
  // A valid message after the four bad ones still gets through, so a bad one does not stop the
  // receiver.
  engine_->post_message("QVPluginsGameObject", "OnReceivedInstallationId", std::string(R"({"installationId":"abc"})"));
  frames(1);
  EXPECT_EQ(ids, std::vector<std::string>{"abc"});
}
