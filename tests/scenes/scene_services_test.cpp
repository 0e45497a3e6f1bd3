// The main scene's service components: the remote-configuration helper, the banner with its
// backdrop, the native-campaign frame and video player, and the user-id label of the settings.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/support/random.h"
#include "game/bundles/AssetBundleManager.h"
#include "game/soap/HandleCuttedSoap.h"
#include "game/windows/WindowManager.h"
#include "engine/device/device.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game/settings/PrintUserId.h"
#include "publisher_bridge/QVPManager.h"
#include "publisher_bridge/QVPNativeCampaign.h"
#include "publisher_bridge/QVPRateUs.h"
#include "publisher_bridge/RemoteConfigHelper.h"
#include "scenes/main_scene.h"
#include "scenes/service_content.h"
#include "tests/game/game_test_support.h"

namespace {

using engine::Object;

class SceneServices : public game_test::GameScene {
 protected:
  void SetUp() override {
    GameScene::SetUp();
    WindowManager::Reset();
  }
  void TearDown() override {
    // These classes keep static state that would otherwise carry over into the next test. They are
    // reset before the base teardown, the reverse of the order in SetUp.
    AssetBundleManager::Reset();
    HandleCuttedSoap::ResetForTests();
    WindowManager::Reset();
    game_test::GameScene::TearDown();
  }

  void load() {
    // Seeding comes before the load, so anything drawn at random while the scene is built is the
    // same on every run.
    engine::Random::seed(5);
    main_scene::register_main_scene();
    engine().load_scene(main_scene::kSceneName);
  }
};

TEST_F(SceneServices, TheRemoteReadyFlagIsSetWhenTheServiceLayerReportsItsFetch) {
  bool raised = false;
  // The subscription is made before load() so that an event raised during loading would be caught
  // as well.
  auto sub = RemoteConfigHelper::OnRemoteReady.subscribe([&](bool ready) { raised = ready; });
  load();
  ASSERT_NE(engine().find("RemoteConfigHelper"), nullptr);
  // No frame has run since the load, so the flag must still be down; the fetch report is expected
  // within the next ten frames.
  EXPECT_FALSE(RemoteConfigHelper::IsRemoteReady());
  engine().run_frames(10);
  EXPECT_TRUE(RemoteConfigHelper::IsRemoteReady());
  EXPECT_TRUE(raised);
}

TEST_F(SceneServices, ALateRemoteConfigurationFromTheTimelineMakesTheRemoteReadyThen) {
  // With remote_at_start off, the only fetch report is the one the timeline sends at 2 seconds.
  // The checks stand on either side of it, at 1.5 and at 2.5 seconds.
  auto settings = stand_ins::parse_native_settings(R"({"remote_at_start": false, "timeline": [
      {"at": {"seconds": 2}, "send": "onRemoteFetchCompleted", "arg": {"fetchSucceeded": true}}]})",
                                                    "test");
  // The settings must be in place before load(), since the services start reporting as soon as the
  // scene runs.
  restart(settings);
  load();
  engine().run_seconds(1.5);
  EXPECT_FALSE(RemoteConfigHelper::IsRemoteReady());
  engine().run_seconds(1.0);
  EXPECT_TRUE(RemoteConfigHelper::IsRemoteReady());
  EXPECT_TRUE(layer().fetch_completed());
}

TEST_F(SceneServices, TheBannerIsRequestedASecondAfterTheStartAndItsBackdropFitsIt) {
  load();
  // 30 frames are half a second at 60 frames per second; the 60 that follow bring the total to 90
  // frames, or 1.5 seconds, past the one-second wait.
  engine().run_frames(30);
  EXPECT_FALSE(layer().banner_showing()) << "half a second in";
  engine().run_frames(60);  // past one second of game time
  EXPECT_TRUE(layer().banner_showing());
  QVPManager* facade = QVPManager::Instance.get();
  ASSERT_NE(facade, nullptr);
  EXPECT_TRUE(facade->isBannerShown);
  engine().run_frames(3);  // the status change arrives
  Object* backdrop = facade->bannersBackground.get();
  ASSERT_NE(backdrop, nullptr);
  EXPECT_TRUE(backdrop->active_self());
  EXPECT_EQ(backdrop->get_component<RectState>()->sizeDelta.y, 70.0f);  // a 50-pixel banner
  // The backdrop sits at half the banner's height, 50 / 2 = 25, and its height of 70 is the
  // banner's 50 plus 20.
  EXPECT_EQ(backdrop->get_component<RectState>()->anchoredPosition.y, 25.0f);
  // Other errors do not matter here; only a message that speaks of the banner backdrop fails the
  // test, and the whole line is then printed.
  for (const auto& line : log().texts(engine::LogLevel::Error)) EXPECT_EQ(line.find("banner backdrop"), std::string::npos) << line;
}

TEST_F(SceneServices, TheCampaignShowsInItsFrameAndHidesWithTheSettings) {
  load();
  engine().run_frames(5);
  Object* frame = engine().find(service_content::kNativeFrame);
  ASSERT_NE(frame, nullptr);
  auto* controller = frame->get_component<NativeController>();
  ASSERT_NE(controller, nullptr);
  // The rectangle is static, so it can be read without the instance; a width above zero shows that
  // the frame has been measured by now.
  EXPECT_TRUE(NativeController::NativeController_Rect.width > 0);
  auto* player = Wexmoor::QVPlugins::QVPNativeCampaign::VideoPlayer();
  ASSERT_NE(player, nullptr);

  // Hiding first gives a known start, whatever the load has already shown. The count of onShown
  // calls is taken after that, so the later comparison sees only what ShowNative adds.
  QVPManager::Instance->HideNative();
  const std::size_t shown = layer().journal().calls("onShown").size();
  QVPManager::Instance->ShowNative("mainScreen");
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_TRUE(controller->image->enabled());
  EXPECT_TRUE(controller->border->active_self());
  EXPECT_EQ(layer().journal().calls("onShown").size(), shown + 1);
  // click() returns false when the button does not take the tap, so this also proves that the
  // button is usable while the campaign is showing.
  ASSERT_TRUE(player->object().get_component<engine::Button>()->click());
  EXPECT_EQ(layer().journal().calls("onClicked").size(), 1u);

  QVPManager::Instance->HideNative();
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_FALSE(controller->image->enabled());
  // A hidden campaign must not take taps, or a click would be reported for something the player
  // cannot see.
  EXPECT_FALSE(player->object().get_component<engine::Button>()->interactable());
  EXPECT_FALSE(log().contains("there is no video player for this location"));
}

TEST_F(SceneServices, ACampaignFileThatIsNotThereIsNotReportedShown) {
  stand_ins::NativeSettings settings;
  settings.native_campaign.path = "qvp/campaign/missing.mp4";
  restart(settings);
  load();
  engine().run_frames(5);
  QVPManager::Instance->ShowNative("mainScreen");
  // The journal is not cleared after the load, so an empty list means that neither the start nor
  // the explicit call reported the campaign as shown.
  EXPECT_TRUE(layer().journal().calls("onShown").empty());
  EXPECT_FALSE(Wexmoor::QVPlugins::QVPNativeCampaign::VideoPlayer()->IsPlaying());
  bool warned = false;
  // Only the start of the message is compared, because the file's path follows it. The flag stays
  // set once one line has matched.
  for (const auto& line : log().texts(engine::LogLevel::Warning))
    warned = warned || line.starts_with("QVPNativeCampaignVideoPlayer::Play: there is no video file at ");
  EXPECT_TRUE(warned) << ::testing::PrintToString(log().texts());
}

TEST_F(SceneServices, TheUserIdReachesTheClipboardOnlyWhenItsLabelIsTapped) {
  // The source is installed before the scene exists, so the label already finds it the first time
  // it is enabled.
  PrintUserId::SetUserIdSource([] { return std::string("standin-installation-0001"); });
  load();
  engine().run_frames(5);
  // Starting from an empty clipboard lets the later check prove that merely opening the settings
  // copies nothing.
  engine::Device::set_clipboard("");
  Object* settings = engine().find("Canvas")->find_child("SettingsPanel");
  ASSERT_NE(settings, nullptr);
  WindowManager::AddWindow(settings);
  engine().run_frames(2);
  Object* label = settings->find_child("txt_userId");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->get_component<engine::Text>()->text(), "User ID: standin-installation-0001");
  EXPECT_EQ(engine::Device::clipboard(), "");
  // The log may carry only the last four characters of the id in clear; the full id appears on the
  // label and, after the tap, on the clipboard.
  EXPECT_TRUE(log().contains("~~~~ PrintUserId.OnEnable: *********************0001"));
  ASSERT_TRUE(label->get_component<engine::Button>()->click());
  EXPECT_EQ(engine::Device::clipboard(), "standin-installation-0001");
  // The source is static and would otherwise still answer in the tests that follow.
  PrintUserId::SetUserIdSource(nullptr);
}

TEST_F(SceneServices, TheNoConnectionDialogOfTheRateUsButtonIsThereAndCloses) {
  stand_ins::NativeSettings settings;
  // Being offline is what sends the button to the no-connection dialog.
  settings.connected = false;
  restart(settings);
  load();
  engine().run_frames(5);
  Wexmoor::QVPlugins::QVPRateUs::Button();
  engine().run_frames(1);
  Object* dialog = engine().find(std::string(Wexmoor::QVPlugins::QVPRateUs::kNotConnectedCanvas) + "(Clone)");
  // An object made from a template may carry the template's name with "(Clone)" added or the plain
  // name, so both are tried before the dialog counts as absent.
  if (!dialog) dialog = engine().find(Wexmoor::QVPlugins::QVPRateUs::kNotConnectedCanvas);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->find_child("Panel/btn_close")->get_component<engine::Button>()->click());
  engine().run_frames(1);
  EXPECT_EQ(engine().find(Wexmoor::QVPlugins::QVPRateUs::kNotConnectedCanvas), nullptr);
}

}  // namespace
