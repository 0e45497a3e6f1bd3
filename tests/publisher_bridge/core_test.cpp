/*
 * Checks the life of the service layer around QVPCore::Setup(): which receivers it attaches, the
 * order of native calls and start messages, configuration reads, music pausing during ads, and
 * application events. Tests that call phone() take the native path and the others run on the
 * desktop implementation, so that call has to come before the first use of QVPCore. Messages
 * posted to QVPluginsGameObject or sent by the native layer are delivered on later frames, and the
 * number of frames run decides what may already be seen.
 */
#include <algorithm>
#include <set>

#include "bridge_fixture.h"
#include "publisher_bridge/CoreDelegate.h"
#include "publisher_bridge/IQVPCoreInternal.h"
#include "publisher_bridge/QVPAds.h"
#include "publisher_bridge/QVPAnalytics.h"
#include "publisher_bridge/QVPAppsFlyer.h"
#include "publisher_bridge/QVPCoreDesktopImpl.h"
#include "publisher_bridge/QVPFirebaseEchoAgent.h"
#include "publisher_bridge/QVPGameObject.h"
#include "publisher_bridge/QVPIncludedServices.h"
#include "publisher_bridge/QVPOnDemandsResources.h"
#include "publisher_bridge/QVPServices.h"

using namespace Wexmoor::QVPlugins;
using bridge_test::BridgeScene;

namespace {
// Receivers that Setup is expected to find; a name in QVPCore::CLASS_LIST but not here must be
// reported as missing. The plus sign separates an outer class from its nested one. Adding or
// removing a receiver type means editing this set, whose size also feeds the component count.
const std::set<std::string> kPresentReceivers = {
    "Wexmoor.QVPlugins.QVPPrivacySettings+PrivacySettingsDelegate",
    "Wexmoor.QVPlugins.QVPInterstitials+InterstitialsDelegate",
    "Wexmoor.QVPlugins.QVPRewardedAds+RewardedAdsDelegate",
    "Wexmoor.QVPlugins.QVPAnalytics+AnalyticsDelegate",
    "Wexmoor.QVPlugins.QVPBanners+BannersDelegate",
    "Wexmoor.QVPlugins.QVPPromotion+PromotionDelegate",
    "Wexmoor.QVPlugins.QVPNativeCampaign+NativeCampaignDelegate",
    "Wexmoor.QVPlugins.QVPOnDemandsResources+OnDemandResourcesDelegate",
    "Wexmoor.QVPlugins.QVPFirebaseEchoAgent",
    "Wexmoor.QVPlugins.QVPAppsFlyer+AppsFlyerDelegate",
};
}  // namespace

TEST_F(BridgeScene, SetupAddsReceiversInListOrderAndReportsTheMissingOnes) {
  phone();
  QVPCore::Setup();

  // Built from CLASS_LIST itself, so order is checked along with content. The comparison has to
  // precede the second Setup, whose "called already" line starts with the same prefix and would
  // add an entry.
  std::vector<std::string> expected = {"QVPCore::Setup"};
  for (const char* name : QVPCore::CLASS_LIST)
    expected.push_back(kPresentReceivers.count(name) ? std::string("QVPCore::Setup: Added ") + name + " to QVPluginsGameObject"
                                                     : std::string("QVPCore::Setup: Couldn't find ") + name);
  EXPECT_EQ(lines_starting("QVPCore::Setup"), expected);
  EXPECT_EQ(count_line("QVPCore::InitDeltaDnaAgent: QVPDeltaDnaAgent not found"), 1);

  engine::Object* host = engine::find_object("QVPluginsGameObject");
  ASSERT_NE(host, nullptr);
  const auto components = host->components().size();
  // Ten receivers and two more make 12 components. The second Setup below must leave that number
  // unchanged, or messages would be handled twice.
  EXPECT_EQ(components, kPresentReceivers.size() + 2);  // plus the core receiver and the focus component

  QVPCore::Setup();
  EXPECT_TRUE(log_->contains("QVPCore::Setup:: was called already in this lifecycle."));
  EXPECT_EQ(host->components().size(), components);
  EXPECT_EQ(engine_->find_all_with_tag("Untagged").size(), 1u);  // one receiver object
}

TEST_F(BridgeScene, StartCallsTheNativeLayerInOrderAndFetchesTheServiceManagerOnce) {
  auto& layer = phone();
  QVPCore::Setup();
  EXPECT_TRUE(QVPCore::IsConnectedToTheInternet());
  EXPECT_FALSE(QVPCore::OnBackPressed());
  // The answer doesn't matter here; the call is made so that a service is used after start, which
  // would show up as another getServiceManager if the manager weren't kept.
  QVPRewardedAds::IsReady();

  std::vector<std::string> methods;
  for (const auto& c : layer.journal().calls()) methods.push_back(c["method"].get<std::string>());
  // Guards the fixed indexes that follow. getInstance has to come before setup, while
  // getServiceManager may come anywhere as long as it is called once.
  ASSERT_GE(methods.size(), 3u);
  EXPECT_EQ(methods[0], "getInstance");
  EXPECT_EQ(methods[1], "setup");
  EXPECT_EQ(std::count(methods.begin(), methods.end(), "getServiceManager"), 1);
  EXPECT_EQ(layer.journal().calls()[0]["target"], "com.wexmoor.qvplugins.qvpcore.QVPCommunicationInterface");
}

TEST_F(BridgeScene, StartMessagesArriveOnALaterFrameOnceEach) {
  stand_ins::NativeSettings s;
  s.remote_values = {{"enableForceUpdate", "false"}};  // a remote configuration of one value
  s.installation_id = "install-42";
  s.fetch_succeeded = false;
  // Nothing may arrive in frame 1, and everything must be in by frame 6, after the five further
  // frames.
  s.delays.start = stand_ins::NativeDelay::frames(2);
  phone(s);
  std::vector<std::string> configs, ids;
  std::vector<bool> fetched;
  // Subscribed before Setup so that no start message can be missed. Each list must end with
  // exactly one entry, which also catches a message delivered twice.
  auto a = QVPAnalytics::OnRemoteConfigReadyEvent.subscribe([&](const std::string& j) { configs.push_back(j); });
  auto b = QVPAnalytics::OnRecievedFirebaseInstallationIdEvent.subscribe([&](const std::string& id) { ids.push_back(id); });
  auto c = QVPAnalytics::OnRemoteFetchCompletedEvent.subscribe([&](bool ok) { fetched.push_back(ok); });

  QVPCore::Setup();
  frames(1);
  EXPECT_TRUE(configs.empty());
  frames(5);
  EXPECT_EQ(configs, std::vector<std::string>{"{\"enableForceUpdate\":\"false\"}"});
  EXPECT_EQ(ids, std::vector<std::string>{"install-42"});
  EXPECT_EQ(fetched, std::vector<bool>{false});
  // Complete means ended, not succeeded: the event carried false and the flag is still true.
  EXPECT_TRUE(QVPAnalytics::IsRemoteFetchComplete());
  EXPECT_TRUE(log_->contains("QVPAnalytics::NotifyOnRemoteFetchCompletedEvent:fetchSucceeded=False"));
  // The whole sequence is compared, so a new start message or a changed order fails here. The
  // configuration comes before the fetch result, and the installation id after both.
  EXPECT_EQ(sent_messages(), (std::vector<std::string>{"OnNewQVPSession", "RemoteConfigReady", "onRemoteFetchCompleted",
                                                      "OnReceivedInstallationId", "OnRewardedAdsReady", "OnInterstitialLoaded",
                                                      "OnRemoteConsentModeReady"}));
}

TEST_F(BridgeScene, ConfigurationSectionsThroughTheNativePath) {
  stand_ins::NativeSettings s;
  s.configurations["gameServices"] = {{"gameServicesUrl", "http://example.test/api/"}};
  phone(s);
  // The configuration read belongs to the internal interface, so it is reached by a cast from the
  // implementation that QVPCore hands out.
  auto* internal = dynamic_cast<IQVPCoreInternal*>(QVPCore::Impl());
  ASSERT_NE(internal, nullptr);
  EXPECT_EQ(internal->GetConfigurationJson("gameServices"), std::optional<std::string>("{\"gameServicesUrl\":\"http://example.test/api/\"}"));
  // Two kinds of absence are kept apart: a known section with no content gives "{}", while an
  // unknown name gives nullopt.
  EXPECT_EQ(internal->GetConfigurationJson("global"), std::optional<std::string>("{}"));
  EXPECT_EQ(internal->GetConfigurationJson("noSuchSection"), std::nullopt);
}

TEST_F(BridgeScene, ConfigurationSectionsThroughTheDesktopStub) {
  auto* internal = dynamic_cast<IQVPCoreInternal*>(QVPCore::Impl());
  // With no native layer installed, QVPCore must choose the desktop implementation; the reads
  // below depend on that choice.
  ASSERT_NE(dynamic_cast<QVPCoreDesktopImpl*>(QVPCore::Impl()), nullptr);
  for (const char* name : {"global", "gameServices", "additionalConfig"}) {
    auto text = internal->GetConfigurationJson(name);
    // Has to stop the test on a missing section, because the next line dereferences the optional.
    ASSERT_TRUE(text.has_value()) << name;
    EXPECT_TRUE(engine::parse_json(*text).has_value()) << name;
  }
  EXPECT_NE(internal->GetConfigurationJson("gameServices")->find("gameServicesUrl"), std::string::npos);
  EXPECT_EQ(internal->GetConfigurationJson("missing"), std::nullopt);
  // A name built from parent directory steps gets the same answer as a section that does not
  // exist.
  EXPECT_EQ(internal->GetConfigurationJson("../../../../../../etc/passwd"), std::nullopt);
}

TEST_F(BridgeScene, PauseIsHeldUntilTheLastOverlappingAdCloses) {
  stand_ins::NativeSettings s;
  s.delays.shown = stand_ins::NativeDelay::frames(1);
  // Counted from the moment the ad is shown, not from Show(). The interstitial is shown in frame 1
  // and closes in frame 4; the video, requested one frame later, is shown in frame 2 and closes in
  // frame 5.
  s.delays.closed = stand_ins::NativeDelay::frames(3);
  phone(s);
  QVPCore::Setup();
  // Lets the start messages announce the loaded ads, since both Show calls below must return true.
  frames(2);
  std::vector<bool> pauses;
  auto sub = QVPCore::PauseGameMusicEvent.subscribe([&](bool p) { pauses.push_back(p); });

  int continued = 0;
  bool rewarded = false;
  ASSERT_TRUE(QVPInterstitials::Show("postLevel", QVPInterstitials::ContinueAction([&] { ++continued; })));
  frames(1);  // interstitial shown
  ASSERT_TRUE(QVPRewardedAds::Show("DoubleCoins", QVPRewardedAds::ResultAction([&](bool r) { rewarded = r; })));
  frames(1);  // rewarded video shown
  // Every ad that opens raises its own true, even with the music already paused, so listeners must
  // accept a repeated pause.
  EXPECT_EQ(pauses, (std::vector<bool>{true, true}));
  frames(2);  // interstitial closed, video still showing
  // The caller's continuation runs when its own ad closes and doesn't wait for the music to
  // resume.
  EXPECT_EQ(continued, 1);
  // No false yet: the pause is tracked per ad kind, and the REWARDED_ADS entry is still True after
  // INTERSTITIAL has gone to False.
  EXPECT_EQ(pauses, (std::vector<bool>{true, true}));
  EXPECT_TRUE(log_->contains("QVPSoundMgr::PauseGameMusic: current music pause dictionary entry :: INTERSTITIAL, False"));
  EXPECT_TRUE(log_->contains("QVPSoundMgr::PauseGameMusic: current music pause dictionary entry :: REWARDED_ADS, True"));
  frames(1);  // video closed
  // One false for the two trues: the resume is raised when the last entry clears, not once per
  // closed ad.
  EXPECT_EQ(pauses, (std::vector<bool>{true, true, false}));
  EXPECT_TRUE(rewarded);
}

TEST_F(BridgeScene, FocusAndPauseOfTheApplicationAreLoggedAndRaised) {
  phone();
  QVPCore::Setup();
  std::vector<bool> focus;
  auto sub = QVPGameObject::OnApplicationFocusEvent.subscribe([&](bool f) { focus.push_back(f); });
  // Both calls take effect at once, with no frame needed, unlike posted messages.
  engine_->send_application_focus(false);
  engine_->send_application_pause(true);
  EXPECT_TRUE(log_->contains("QVPCore::QVPGameObject:OnApplicationFocus:focus=False"));
  EXPECT_TRUE(log_->contains("QVPCore::QVPGameObject:OnApplicationPause:pause=True"));
  // One entry after two calls: the application pause is logged but doesn't raise the focus event.
  EXPECT_EQ(focus, std::vector<bool>{false});
}

TEST_F(BridgeScene, CoreMessagesRaiseTheirEvents) {
  phone();
  QVPCore::Setup();
  // The start sequence contains an OnNewQVPSession of its own, which would spoil the session count
  // if it arrived after subscribing.
  frames(2);  // the start messages
  std::vector<engine::Boxed> updates;
  int sessions = 0;
  auto a = QVPCore::OnRemoteConfigUpdateEvent.subscribe([&](const engine::Boxed& m) { updates.push_back(m); });
  auto b = QVPCore::OnNewQVPSessionEvent.subscribe([&] { ++sessions; });
  engine_->post_message("QVPluginsGameObject", "OnRemoteConfigUpdate", std::string("{\"k\":\"v\"}"));
  engine_->post_message("QVPluginsGameObject", "OnRemoteConfigUpdate", std::string("[1]"));
  engine_->post_message("QVPluginsGameObject", "OnRemoteConfigUpdate", std::string(""));
  engine_->post_message("QVPluginsGameObject", "OnNewQVPSession", std::string(""));
  frames(1);
  // Three update messages give two events. The JSON object arrives as a map; of the array and the
  // empty text, one raises an event with null and the other raises none, so subscribers must cope
  // with null.
  ASSERT_EQ(updates.size(), 2u);
  ASSERT_TRUE(updates[0].is_map());
  EXPECT_EQ(*updates[0].as_map()->find("k"), engine::Boxed("v"));
  EXPECT_TRUE(updates[1].is_null());
  EXPECT_EQ(sessions, 1);
  EXPECT_TRUE(log_->contains("CoreDelegate::OnRemoteConfigUpdate:message={\"k\":\"v\"}"));
  EXPECT_TRUE(log_->contains("CoreDelegate:: OnNewQVPSession"));
}

TEST_F(BridgeScene, DesktopStubRunsWithoutAnalyticsOrAds) {
  std::vector<ConsentFormType> consent;
  // Must precede Setup, because the desktop path raises the consent event during Setup itself; the
  // value is checked without running a frame.
  auto sub = QVPPrivacySettings::OnRemoteConsentModeReadyEvent.subscribe([&](ConsentFormType t) { consent.push_back(t); });
  QVPCore::Setup();
  EXPECT_EQ(consent, std::vector<ConsentFormType>{ConsentFormType::NONE});
  EXPECT_TRUE(QVPCore::IsConnectedToTheInternet());

  // Without a native implementation the event is lost with a log line, and the caller gets no
  // exception.
  QVPAnalytics::LogEvent("levelStart", nullptr, false, false);
  EXPECT_TRUE(log_->contains("QVPAnalytics::Impl: failed to create native impl"));
  int calls = 0;
  EXPECT_FALSE(QVPRewardedAds::Show("DoubleCoins", QVPRewardedAds::ResultAction([&](bool) { ++calls; })));
  EXPECT_FALSE(QVPInterstitials::Show("postLevel", QVPInterstitials::ContinueAction([&] { ++calls; })));
  // Time for a late callback to show itself. On this path a refused Show returns false and never
  // runs the action, so callers have to act on the return value.
  frames(5);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(QVPAnalytics::GetStringValue("anything"), std::optional<std::string>(""));
}

TEST_F(BridgeScene, SwitchedOffServicesRefuseWithoutReachingTheNativeSide) {
  auto& layer = phone();
  auto switches = std::make_shared<QVPIncludedServices>();
  switches->rvs = false;
  switches->analytics = false;
  // The switches are found by asset name, so the asset is in place before Setup. SetUp clears
  // Resources, which keeps these switches out of the next test.
  engine::Resources::add_asset("qvpIncludedServices_gp", switches);
  QVPCore::Setup();

  std::vector<bool> results;
  EXPECT_FALSE(QVPRewardedAds::Show("DoubleCoins", QVPRewardedAds::ResultAction([&](bool r) { results.push_back(r); })));
  // Unlike the desktop path, a switched off service answers the action too: it gets false, before
  // Show returns and without a frame.
  EXPECT_EQ(results, std::vector<bool>{false});
  EXPECT_FALSE(QVPRewardedAds::IsReady());
  QVPAnalytics::LogEvent("levelStart", nullptr, true, false);
  // With analytics switched off the event goes to an implementation that only logs it. The null
  // parameters are printed as {}, and the third argument as timed: True.
  EXPECT_TRUE(log_->contains("QVPAnalytics::EditorImpl::LogEvent: eventName: levelStart\neventParams: {}\ntimed: True"));
  EXPECT_TRUE(layer.journal().calls("show").empty());
  EXPECT_TRUE(layer.journal().calls("logEvent").empty());
}
