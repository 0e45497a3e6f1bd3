#pragma once
// The native campaign (an in-game promotion video played by a scene video player), the
// promotion stand of more apps, privacy consent and the rate-us prompt.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/native/native_bridge.h"
#include "publisher_bridge/QVPCore.h"

namespace Wexmoor::QVPlugins {

class QVPNativeCampaignVideoPlayer;

class QVPNativeCampaign {
 public:
  static engine::Event<> OnWillShow;
  static engine::Event<> OnWillHide;
  static bool isShowingAllowed;

  static bool Show(std::string_view location);
  static bool Hide();
  static bool IsReady(std::string_view location);
  // The native side's properties of the campaign video ({"videoId","path","localFile"}).
  static std::optional<std::string> GetVideoProperties(std::string_view location);
  static void OnClicked(std::string_view location);
  // Called by the player once it has stopped.
  static void OnPlayerStopped(const std::string& videoId);

  static void AddVideoPlayer(QVPNativeCampaignVideoPlayer* player);
  static void RemoveVideoPlayer(QVPNativeCampaignVideoPlayer* player);
  static QVPNativeCampaignVideoPlayer* VideoPlayer() { return _videoPlayer.get(); }
  static const std::string& Location() { return _location; }
  static void Reset();

  class NativeCampaignDelegate : public QVPReceiver {
   public:
    NativeCampaignDelegate();
    void OnNativeCampaignIsReady(const std::optional<std::string>& message);
    void OnNativeCampaignRequestShow(const std::optional<std::string>& message);
    void OnNativeCampaignRequestHide(const std::optional<std::string>& message);
  };

 private:
  static bool TryShow();
  static void StopPlayer();
  static engine::native::NativeObjectRef Service();

  static std::string _location;
  static engine::Ref<QVPNativeCampaignVideoPlayer> _videoPlayer;
  static bool _implMade;
  static engine::native::NativeObjectRef _impl;
};

// The scene's player of the campaign video. It keeps what would be shown: the video's file,
// whether its image is visible and its button takes clicks, and whether it plays (looping).
class QVPNativeCampaignVideoPlayer : public engine::Component {
 public:
  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;

  // Plays the campaign video of the stored location. False when the native side gives no
  // usable properties, or names a file outside the folder it belongs in.
  bool Play(bool shouldOverrideForTesting);
  bool IsPlaying() const { return playing_; }
  void Stop();
  // A click on the video's image.
  void Click();
  const std::string& VideoId() const { return videoId_; }

  // What is shown.
  const std::filesystem::path& VideoPath() const { return videoPath_; }
  bool ImageVisible() const { return imageVisible_; }
  bool ButtonInteractable() const { return buttonInteractable_; }
  bool Looping() const { return looping_; }

 private:
  std::string videoId_;
  std::filesystem::path videoPath_;
  bool playing_ = false;
  bool imageVisible_ = false;
  bool buttonInteractable_ = false;
  bool looping_ = false;
  bool clickListener_ = false;
};

class QVPPromotion {
 public:
  static engine::Event<bool> ReadyEvent;

  static bool ShowStand(std::string_view location, std::function<void()> onContinueAction);
  static bool IsReady();
  static void Reset();

  class PromotionDelegate : public QVPReceiver {
   public:
    PromotionDelegate();
    void OnPromotionLoaded(const std::optional<std::string>& message);
    void OnPromotionClosed(const std::optional<std::string>& message);
  };

 private:
  static bool HasImpl();
  static engine::native::NativeObjectRef Service();
  static std::function<void()> _onContinueAction;
  static bool _implMade;
  static bool _hasImpl;
  static engine::native::NativeObjectRef _impl;
};

enum class ConsentType { UA = 0, NPA = 1, PA = 2, NE = 3, UNKNOWN = 4 };
enum class ConsentFormType { NONE = 0, ANY = 1, NO_PURCHASE = 2 };
const char* ConsentTypeName(ConsentType type);

class QVPPrivacySettings {
 public:
  static engine::Event<ConsentFormType> OnRemoteConsentModeReadyEvent;
  static engine::Event<> OnForgetMeEvent;
  static engine::Event<> _onConsentProcessDoneEvent;
  static engine::Event<> _onConsentUpdateEvent;

  static void ShowPrivacySettings(std::function<void()> onClosed);
  static ConsentType CustomConsentGetConsent();
  // Off the phone: the consent mode is ready at once, with no form to show.
  static void NotifyRemoteConsentModeReady(ConsentFormType type = ConsentFormType::NONE);
  static void Reset();

  class PrivacySettingsDelegate : public QVPReceiver {
   public:
    PrivacySettingsDelegate();
    void OnPrivacySettingsPopUpClosed(const std::optional<std::string>& message);
    void OnRemoteConsentModeReady(const std::optional<std::string>& message);
    void OnConsentUpdate(const std::optional<std::string>& message);
    void OnConsentProcessDone(const std::optional<std::string>& message);
    void OnForgetMe(const std::optional<std::string>& message);
  };

 private:
  enum class ImplKind { None, Empty, Native };
  static ImplKind Kind();
  static std::function<void()> _onPrivacySettingsClosedAction;
  static bool _implMade;
  static ImplKind _kind;
  static engine::native::NativeObjectRef _impl;
};

class QVPRateUs {
 public:
  static constexpr const char* kAppLauncher = "com.wexmoor.qvplugins.qvpcore.common.QVPAppLauncher";
  static constexpr const char* kNotConnectedCanvas = "QVPRateUsNotConnectedCanvas";

  static std::string _iconFileExtenstion;
  static engine::Ref<engine::Object> _rateUsCanvas;
  static engine::Ref<engine::Object> _notConnectedCanvas;

  static void Popup();
  static void Button();
  // The back key: closes an open rate-us dialog (with the later choice) and an open
  // no-connection dialog; true when either was open.
  static bool OnBackPressed();
  static void Later();
  static void Reset();

 private:
  static void LogPopUpEvent(const std::string& eventName, bool showrateus, bool noInternet, const std::string& response);
  static void GoToRate();
  static void InformNoInternet();
};

// The rate-us dialog. Nothing in this program creates it.
class QVPRateUsCanvas : public engine::Component {
 public:
  void Init(std::function<void()> goToStoreAction, std::function<void()> neverAction, std::function<void()> laterAction,
            std::function<void()> closeAction, std::string_view iconExtension);
  void start() override;
  void OnClickGoToStore();
  void OnClickNever();
  void OnClickLater();
  void OnClickClose();

  // What is shown.
  std::optional<std::vector<std::uint8_t>> gameIcon;
  std::string titleText;

 private:
  std::function<void()> goToStore_, never_, later_, close_;
};

}  // namespace Wexmoor::QVPlugins
