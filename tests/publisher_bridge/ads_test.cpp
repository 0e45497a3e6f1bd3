#include "bridge_fixture.h"
#include <unistd.h>

#include <fstream>

#include "engine/ui/graphic.h"
#include "publisher_bridge/QVPRateUsCanvas.h"
#include "publisher_bridge/QVPAds.h"
#include "publisher_bridge/QVPAnalytics.h"
#include "publisher_bridge/QVPServices.h"

using namespace Wexmoor::QVPlugins;
using bridge_test::BridgeScene;

namespace {
// With these delays an ad is shown after one frame and closed after two, so a handful of frames
// covers its whole run.
stand_ins::NativeSettings quick_ads() {
  stand_ins::NativeSettings s;
  s.delays.shown = stand_ins::NativeDelay::frames(1);
  s.delays.closed = stand_ins::NativeDelay::frames(2);
  return s;
}
}  // namespace

TEST_F(BridgeScene, RewardedVideoCallbackRules) {
  struct Case {
    const char* name;
    bool ready, refuse, reward;
    bool shown;                         // what Show answers
    // Holds the full history and not just the last result, so {false} in both columns means the
    // callback ran once, inside Show, and not again later.
    std::vector<bool> at_once, after;  // callback results right after Show, and after the ad
  } cases[] = {
      {"rewarded", true, false, true, true, {}, {true}},
      {"not rewarded", true, false, false, true, {}, {false}},
      {"refused", true, true, true, false, {false}, {false}},
      {"not ready", false, false, true, false, {false}, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs a new engine and layer. The pair ends with SetUp, so the framework's own
    // TearDown after the test finds a live scene.
    TearDown();
    SetUp();
    auto s = quick_ads();
    s.rewarded.ready = c.ready;
    s.rewarded.refuse_show = c.refuse;
    s.rewarded.reward = c.reward;
    auto& layer = phone(s);
    QVPCore::Setup();
    frames(2);
    EXPECT_EQ(QVPRewardedAds::IsReady(), c.ready);
    std::vector<bool> results;
    EXPECT_EQ(QVPRewardedAds::Show("DoubleCoins", QVPRewardedAds::ResultAction([&](bool r) { results.push_back(r); })), c.shown);
    // An accepted ad has reported nothing yet, while a refused or unready one has already answered
    // false.
    EXPECT_EQ(results, c.at_once);
    // Six frames are more than the ad's delays need, which leaves room for a wrong second callback
    // to show itself.
    frames(6);
    EXPECT_EQ(results, c.after);
    // An ad that never opened must not send a closed message either.
    EXPECT_EQ(layer.journal().messages("OnRewardedAdsClosed").size(), c.shown ? 1u : 0u);
    // The request reaches the native side in every row, even when no ad is ready.
    EXPECT_EQ(layer.journal().calls("show").at(0)["args"], engine::OrderedJson::array({"DoubleCoins"}));
  }
}

TEST_F(BridgeScene, ClosedMessageWithoutARecordEndsTheRequestAsAFailure) {
  auto s = quick_ads();
  // Keeps the layer's own closed message out of the test, so the one posted below by hand is the
  // first to arrive.
  s.delays.closed = stand_ins::NativeDelay::frames(10000);
  phone(s);
  QVPCore::Setup();
  std::vector<bool> results;
  ASSERT_TRUE(QVPRewardedAds::Show("DoubleCoins", QVPRewardedAds::ResultAction([&](bool r) { results.push_back(r); })));
  frames(2);
  // The empty text carries no reward record. The request must still end, as not rewarded, or the
  // game would wait forever.
  engine_->post_message("QVPluginsGameObject", "OnRewardedAdsClosed", std::string(""));
  frames(1);
  EXPECT_EQ(results, std::vector<bool>{false});
  EXPECT_EQ(QVPRewardedAds::PendingRequests(), 0u);
  // This message does grant a reward, but the request is already spent, so the result list must
  // stay as it is.
  engine_->post_message("QVPluginsGameObject", "OnRewardedAdsClosed", std::string("{\"shouldReward\":true}"));
  frames(1);
  EXPECT_EQ(results, std::vector<bool>{false});  // a spent request is not run again
}

TEST_F(BridgeScene, ASecondRewardedShowBeforeTheFirstClosesKeepsBothCallbacks) {
  auto& layer = phone(quick_ads());
  QVPCore::Setup();
  std::vector<std::string> order;
  ASSERT_TRUE(QVPRewardedAds::Show("DoubleCoins", QVPRewardedAds::ResultAction([&](bool r) { order.push_back(std::string("first ") + (r ? "rewarded" : "failed")); })));
  // The first ad is still open here. With room for one callback only, this call would displace the
  // first one.
  ASSERT_TRUE(QVPRewardedAds::Show("ClaimCoins", QVPRewardedAds::ResultAction([&](bool r) { order.push_back(std::string("second ") + (r ? "rewarded" : "failed")); })));
  frames(10);
  // The closed messages are matched to the requests in the order of the Show calls.
  EXPECT_EQ(order, (std::vector<std::string>{"first rewarded", "second rewarded"}));
  EXPECT_EQ(layer.journal().messages("OnRewardedAdsClosed").size(), 2u);
}

TEST_F(BridgeScene, RewardedReadinessMessages) {
  phone();
  QVPCore::Setup();
  // Lets the start messages pass before subscribing, so that the lists hold only what is posted
  // below.
  frames(3);  // the start messages
  std::vector<bool> ready;
  std::vector<std::string> located;
  auto a = QVPRewardedAds::ReadyEvent.subscribe([&](bool r) { ready.push_back(r); });
  auto b = QVPRewardedAds::ReadyEventLocation.subscribe([&](bool r, const std::string& l) { located.push_back(l + (r ? "+" : "-")); });
  engine_->post_message("QVPluginsGameObject", "OnRewardedAdsReady", std::string("{\"loaded\":true,\"error\":\"\",\"location\":\"postLevel\"}"));
  engine_->post_message("QVPluginsGameObject", "OnRewardedAdsReady", std::string("{\"loaded\":false,\"location\":\"default\"}"));
  engine_->post_message("QVPluginsGameObject", "OnRewardedAdsReady", std::string("not json"));
  frames(1);
  // Three messages give a single value here, and it isn't the true one of postLevel: the plain
  // event doesn't follow every location.
  EXPECT_EQ(ready, std::vector<bool>{false});
  // The event with a location hears all three. Unreadable text counts as not ready with an empty
  // location, hence the bare "-".
  EXPECT_EQ(located, (std::vector<std::string>{"postLevel+", "default-", "-"}));
}

TEST_F(BridgeScene, InterstitialContinuesOnceOnCloseOrAtOnceWhenRefused) {
  auto s = quick_ads();
  auto& layer = phone(s);
  QVPCore::Setup();
  int continued = 0;
  EXPECT_TRUE(QVPInterstitials::Show("postLevel", QVPInterstitials::ContinueAction([&] { ++continued; })));
  // The game must not continue while the ad is open; the callback waits for the closed message.
  EXPECT_EQ(continued, 0);
  frames(5);
  EXPECT_EQ(continued, 1);
  EXPECT_EQ(layer.journal().messages("OnInterstitialClosed").size(), 1u);

  layer.settings().interstitial.refuse_show = true;
  EXPECT_FALSE(QVPInterstitials::Show("postLevel", QVPInterstitials::ContinueAction([&] { ++continued; })));
  // After a refusal no closed message will come, so the callback runs inside Show and the game can
  // go on.
  EXPECT_EQ(continued, 2);
  frames(5);
  // The extra frames would expose a second run of the same callback.
  EXPECT_EQ(continued, 2);
}

TEST_F(BridgeScene, BannerStatusChangesCarryTheHeight) {
  auto& layer = phone(quick_ads());
  layer.settings().banner.height = 90;
  QVPCore::Setup();
  std::vector<int> heights;
  auto sub = QVPBanners::OnStatusChangeEvent.subscribe([&](int h) { heights.push_back(h); });
  EXPECT_TRUE(QVPBanners::Show());
  frames(2);
  EXPECT_EQ(QVPBanners::GetAdHeight(), 90);
  EXPECT_TRUE(QVPBanners::Hide());
  frames(2);
  // Showing reports the banner's height of 90 and hiding reports 0, so a listener can lay out the
  // screen from the number alone.
  EXPECT_EQ(heights, (std::vector<int>{90, 0}));
}

TEST_F(BridgeScene, NativeCampaignNeedsAPlayerAndStaysInItsFolder) {
  auto& layer = phone();
  QVPCore::Setup();
  int will_show = 0, will_hide = 0;
  auto a = QVPNativeCampaign::OnWillShow.subscribe([&] { ++will_show; });
  auto b = QVPNativeCampaign::OnWillHide.subscribe([&] { ++will_hide; });
  // Without a player component in the scene, Show fails before OnWillShow is raised, so the game
  // isn't told to make way for a video that can't play.
  EXPECT_FALSE(QVPNativeCampaign::Show("mainScreen"));
  EXPECT_EQ(will_show, 0);
  EXPECT_TRUE(log_->contains("QVPNativeCampaign::Show: mainScreen there is no video player for this location in the scene."));

  engine::Object* holder = engine::create_object("CampaignPlayer");
  auto* player = holder->add_component<QVPNativeCampaignVideoPlayer>();
  // Gives the new component a frame in the scene before Show looks for a player.
  frames(1);
  ASSERT_TRUE(QVPNativeCampaign::Show("mainScreen"));
  EXPECT_EQ(will_show, 1);
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_TRUE(player->ImageVisible());
  // The native side supplies a path relative to the streaming-assets folder, and the player turns
  // it into a full one.
  EXPECT_EQ(player->VideoPath(), engine::Paths::streaming_assets_path() / "qvp/campaign/campaign_001.mp4");
  EXPECT_EQ(layer.journal().calls("onShown").at(0)["args"], engine::OrderedJson::array({"campaign_001", "mainScreen"}));
  player->Click();
  EXPECT_EQ(layer.journal().calls("onClicked").size(), 1u);

  EXPECT_TRUE(QVPNativeCampaign::Hide());
  EXPECT_EQ(will_hide, 1);
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(layer.journal().calls("onHidden").at(0)["args"], engine::OrderedJson::array({"campaign_001"}));

  // One path climbs out of the folder and the other is absolute; both must be refused without
  // starting the player.
  for (const char* path : {"../../../etc/passwd", "/etc/passwd"}) {
    layer.settings().native_campaign.path = path;
    EXPECT_FALSE(QVPNativeCampaign::Show("mainScreen")) << path;
    EXPECT_FALSE(player->IsPlaying());
  }
  EXPECT_TRUE(log_->contains("QVPNativeCampaignVideoPlayer::Play: refusing the video path \"/etc/passwd\": it leaves the streaming-assets folder"));
}

TEST_F(BridgeScene, PromotionStandContinuesOnce) {
  auto& layer = phone(quick_ads());
  QVPCore::Setup();
  int continued = 0;
  EXPECT_TRUE(QVPPromotion::ShowStand("moreApps", [&] { ++continued; }));
  frames(4);
  EXPECT_EQ(continued, 1);
  // A repeated closed message finds the callback already used up.
  engine_->post_message("QVPluginsGameObject", "OnPromotionClosed", std::string(""));
  frames(1);
  EXPECT_EQ(continued, 1);
  layer.settings().promotion.refuse_show = true;
  EXPECT_FALSE(QVPPromotion::ShowStand("moreApps", [&] { ++continued; }));
  // A refused stand continues at once, inside the call, in the same way as a refused interstitial.
  EXPECT_EQ(continued, 2);
}

TEST_F(BridgeScene, ConsentTextsMapToConsentTypes) {
  // Mixed-case texts such as "Ua" check that letter case is ignored; an unlisted text and no text
  // at all both map to UNKNOWN.
  struct Case {
    std::optional<std::string> text;
    ConsentType expected;
  } cases[] = {{"pa", ConsentType::PA},   {"NPA", ConsentType::NPA}, {"Ua", ConsentType::UA},
               {"ne", ConsentType::NE},   {"xyz", ConsentType::UNKNOWN}, {std::nullopt, ConsentType::UNKNOWN}};
  auto& layer = phone();
  for (const Case& c : cases) {
    // The consent is changed on the live layer, so each round also shows that the bridge asks
    // again instead of keeping its first answer.
    layer.settings().consent = c.text;
    EXPECT_EQ(QVPPrivacySettings::CustomConsentGetConsent(), c.expected) << c.text.value_or("null");
  }
}

TEST_F(BridgeScene, PrivacySettingsRunTheirClosedCallback) {
  phone(quick_ads());
  QVPCore::Setup();
  int closed = 0;
  QVPPrivacySettings::ShowPrivacySettings([&] { ++closed; });
  frames(4);
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(log_->contains("OnPrivacySettingsPopUpClosed NOT null"));
}

TEST_F(BridgeScene, RateUsSendsItsEventsToTargetsSeven) {
  auto& layer = phone();
  QVPCore::Setup();
  // The first popup happens offline and must only report why nothing was shown; the second runs
  // with a connection and with the popup allowed.
  layer.settings().connected = false;
  QVPRateUs::Popup();
  layer.settings().connected = true;
  layer.settings().popup_should_show = true;
  QVPRateUs::Popup();
  QVPRateUs::Button();

  auto events = layer.journal().calls("logEvent");
  std::vector<engine::OrderedJson> rate;
  // Other targets log under the same call name, so only the calls to the analytics target are
  // kept.
  for (auto& e : events)
    if (e["target"].get<std::string>().find("Analytics") != std::string::npos) rate.push_back(e["args"]);
  ASSERT_EQ(rate.size(), 3u);
  // The third argument is itself a JSON text inside the array, hence the escaped quotes; its field
  // order is part of the comparison.
  EXPECT_EQ(rate[0], engine::OrderedJson::parse(R"([7,"rateUsPopup","{\"showrateus\":false,\"noInternet\":true,\"response\":\"NA\"}",false,true])"));
  EXPECT_EQ(rate[1], engine::OrderedJson::parse(R"([7,"rateUsPopup","{\"showrateus\":true,\"noInternet\":false,\"response\":\"NA\"}",false,true])"));
  EXPECT_EQ(rate[2], engine::OrderedJson::parse(R"([7,"rateUsButton","{\"showrateus\":true,\"noInternet\":false,\"response\":\"rate\"}",false,true])"));
  // Two popups and one button press lead to a single review request and a single opening of the
  // store page, since the offline popup asks for neither.
  EXPECT_EQ(layer.journal().calls("ShowInAppReview").size(), 1u);
  auto open = layer.journal().calls("OpenAppImpl");
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0]["args"][0], "google");
  EXPECT_TRUE(open[0]["args"][1].is_null());
  EXPECT_TRUE(open[0]["args"][3].is_object());
  EXPECT_TRUE(log_->contains("QVPRateUs::ShouldSuggestRateUs: not connected to the internet. will not show."));
}

TEST_F(BridgeScene, TheRateUsDialogFillsItsIconAndTitleChildren) {
  // The process id in the name keeps test runs at the same time from sharing, or deleting, each
  // other's folder.
  const auto folder = std::filesystem::temp_directory_path() / ("frothwick-rateus-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "qvp" / "rateus");
  std::ofstream(folder / "qvp" / "rateus" / "game_icon.png") << "PNGBYTES";
  // Must be set before Init, which looks for the icon below this folder.
  engine::Paths::set_streaming_assets_path(folder);
  engine::Object* dialog = engine::create_object("QVPRateUsCanvas(Clone)");
  // The children must exist before Init: it is given no pointers to them and has to find them
  // below the dialog.
  auto* icon = dialog->create_child("GameIconImage")->add_component<engine::Image>();
  auto* title = dialog->create_child("TitleText")->add_component<engine::Text>();
  auto* canvas = dialog->add_component<QVPRateUsCanvas>();
  int closed = 0;
  // The last argument is the extension of the icon file, so "png" leads to game_icon.png. Only the
  // closed callback is supplied, as the other three aren't needed for the Later button.
  canvas->Init(nullptr, nullptr, nullptr, [&] { ++closed; }, "png");
  EXPECT_EQ(title->text(), "Enjoying Frothwick?");
  ASSERT_NE(icon->sprite(), nullptr);
  ASSERT_NE(icon->sprite()->texture, nullptr);
  // The file holds plain text instead of an image, and the texture must carry its eight bytes
  // unchanged.
  EXPECT_EQ(icon->sprite()->texture->pixels, (std::vector<std::uint8_t>{'P', 'N', 'G', 'B', 'Y', 'T', 'E', 'S'}));
  canvas->OnClickLater();
  EXPECT_EQ(closed, 1);
  std::filesystem::remove_all(folder);
}
