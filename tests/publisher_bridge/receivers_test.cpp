#include "bridge_fixture.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "publisher_bridge/QVPAds.h"
#include "publisher_bridge/QVPAppsFlyer.h"
#include "publisher_bridge/QVPFirebaseEchoAgent.h"
#include "publisher_bridge/QVPOnDemandsResources.h"
#include "publisher_bridge/QVPServices.h"

using namespace Wexmoor::QVPlugins;
using bridge_test::BridgeScene;

TEST_F(BridgeScene, FurtherReceiversLogAndReachNoGameCode) {
  auto& layer = phone();
  QVPCore::Setup();
  std::vector<std::pair<std::string, engine::BoxedMap>> echoed;
  std::vector<QVPOnDemandsResources::DownloadResult> downloads;
  // Puts a request straight into the pending list, so the download messages below have something
  // to answer without a real download.
  QVPOnDemandsResources::PendingRequests().push_back({"soaps", false, [&](const auto& r) { downloads.push_back(r); }});

  auto post = [&](const char* method, const char* arg) { engine_->post_message("QVPluginsGameObject", method, std::string(arg)); };
  post("AppsFlyerInstallationReceived", "{\"af_status\":\"Organic\"}");
  post("CallFirebaseLogEvent", "{\"name\":\"e\",\"params\":{}}");
  post("SetInstanceIdFirebase", "fid-1");
  // Both download messages name the same bundle. The failure comes first and uses up the request,
  // so the installed message finds nothing left to complete and the callback runs once, with error
  // code 7.
  post("OnODRFailed", "{\"bundleName\":\"soaps\",\"errorCode\":7}");
  post("OnODRInstalled", "{\"bundleName\":\"soaps\"}");
  frames(1);
  EXPECT_TRUE(log_->contains(
      "QVPAppsFlyer::AppsFlyerInstallationReceived: No listeners for OnInstallAttribution event. Message: {\"af_status\":\"Organic\"}. "
      "Please subscribe to this event before QVPCore.Init to receive installation ID updates."));
  EXPECT_TRUE(log_->contains("CallFirebaseLogEvent:: called but not implemented"));
  EXPECT_EQ(layer.journal().calls("setFirebaseInstanceId").at(0)["args"], engine::OrderedJson::array({"fid-1"}));
  ASSERT_EQ(downloads.size(), 1u);  // the request completed once, then was dropped
  EXPECT_FALSE(downloads[0].success);
  EXPECT_EQ(downloads[0].errorCode, 7);

  // With a listener, the echo agent checks its message.
  auto sub = QVPFirebaseEchoAgent::FirebaseLogEvent.subscribe(
      [&](const std::string& name, const engine::BoxedMap& params) { echoed.emplace_back(name, params); });
  // The four messages fail one check each, then pass: a list is no dictionary, the second lacks
  // params, the third has a number for params, and only the last reaches the listener.
  post("CallFirebaseLogEvent", "[1]");
  post("CallFirebaseLogEvent", "{\"name\":\"e\"}");
  post("CallFirebaseLogEvent", "{\"name\":\"e\",\"params\":3}");
  post("CallFirebaseLogEvent", "{\"name\":\"e\",\"params\":{\"a\":null,\"b\":1}}");
  frames(1);
  EXPECT_TRUE(log_->contains("CallFirebaseLogEvent:: dictionary null"));
  EXPECT_TRUE(log_->contains("CallFirebaseLogEvent:: keys missing"));
  EXPECT_TRUE(log_->contains("CallFirebaseLogEvent:: incorrect values"));
  ASSERT_EQ(echoed.size(), 1u);
  // A null parameter reaches the listener as the text NULL, not as a null value.
  EXPECT_EQ(*echoed[0].second.find("a"), engine::Boxed("NULL"));
}

TEST_F(BridgeScene, PrivacyMessagesRaiseTheirEvents) {
  phone();
  QVPCore::Setup();
  // Running these before subscribing keeps messages sent at the start out of the counts below.
  frames(10);  // the start messages have all arrived
  std::vector<ConsentFormType> modes;
  int updates = 0;
  auto a = QVPPrivacySettings::OnRemoteConsentModeReadyEvent.subscribe([&](ConsentFormType t) { modes.push_back(t); });
  auto b = QVPPrivacySettings::_onConsentUpdateEvent.subscribe([&] { ++updates; });
  engine_->post_message("QVPluginsGameObject", "OnRemoteConsentModeReady", std::string("{\"consentFormType\":\"NO_PURCHASE\"}"));
  engine_->post_message("QVPluginsGameObject", "OnConsentUpdate", std::string(""));
  // Nothing subscribes to this one, so it must end in a log line.
  engine_->post_message("QVPluginsGameObject", "OnForgetMe", std::string(""));
  frames(1);
  EXPECT_EQ(modes, std::vector<ConsentFormType>{ConsentFormType::NO_PURCHASE});
  EXPECT_EQ(updates, 1);
  EXPECT_TRUE(log_->contains("QVPPrivacySettings::OnForgetMe fired but no one is registered to it."));
}

TEST_F(BridgeScene, CampaignFrameFollowsTheFacade) {
  phone();
  engine::Object* facade_object = engine::create_object("QVPManager");
  QVPManager* facade = facade_object->add_component<QVPManager>();
  engine::Object* player_object = engine::create_object("CampaignPlayer");
  player_object->add_component<QVPNativeCampaignVideoPlayer>();
  engine::Object* frame = engine::create_object("NativeFrame");
  auto* image = frame->add_component<engine::Image>();
  engine::Object* border = frame->create_child("Border");
  frame->set_active(false);  // the scene sets the fields before the frame wakes
  auto* controller = frame->add_component<NativeController>();
  controller->border = border;
  // On waking, the controller copies this rectangle to the static NativeController_Rect, which is
  // what the check below reads. Setting it after the frame woke would be too late for that copy.
  controller->NativeControllerRect = {10, 20, 300, 200};
  frame->set_active(true);
  frames(1);
  // The image was never assigned here: the controller takes it from its own object. Both image and
  // border start hidden until a show.
  EXPECT_EQ(controller->image.get(), image);
  EXPECT_FALSE(image->enabled());
  EXPECT_FALSE(border->active_self());
  EXPECT_TRUE(NativeController::NativeController_Rect.contains({15, 25}));

  // This test sets no event lookup, and without one the facade's date gate is open, so the show
  // goes through.
  facade->ShowNative("mainScreen");
  EXPECT_TRUE(image->enabled());
  EXPECT_TRUE(border->active_self());
  facade->HideNative();
  EXPECT_FALSE(image->enabled());
  EXPECT_FALSE(border->active_self());
  // A hide leaves the frame able to follow the next show.
  facade->ShowNative("mainScreen");
  EXPECT_TRUE(image->enabled());
  EXPECT_TRUE(border->active_self());

  engine::destroy(frame);
  frames(1);
  // One event is static and the other belongs to a facade that is still alive, so both outlive the
  // frame and it must remove its handlers from each.
  EXPECT_TRUE(QVPManager::ToggleNativeCampaing.empty());
  EXPECT_TRUE(facade->OnNativeShown.empty());
}

TEST_F(BridgeScene, BannerControllerAsksForTheBannerAfterOneSecond) {
  auto& layer = phone();
  engine::create_object("QVPManager")->add_component<QVPManager>();
  engine::create_object("Banner")->add_component<BannerController>();
  // 0.9 seconds is short of the one-second wait and 0.2 more brings it to 1.1, so the journal goes
  // from no show call to exactly one.
  engine_->run_seconds(0.9);
  EXPECT_TRUE(layer.journal().calls("show").empty());
  engine_->run_seconds(0.2);
  EXPECT_EQ(layer.journal().calls("show").size(), 1u);
  EXPECT_TRUE(QVPManager::Instance->isBannerShown);
}
