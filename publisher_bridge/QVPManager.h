#pragma once
// The game's facade over the service layer, the game's analytics calls, and a small JSON-like
// text writer.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/support/boxed.h"
#include "engine/support/dates.h"
#include "publisher_bridge/QVPEvents.h"

// The rectangle of a screen element, as a layout would place it: the size and the position of
// its anchor. The scene's banner backdrop carries one.
class RectState : public engine::Component {
 public:
  glm::vec2 sizeDelta{0.0f};
  glm::vec2 anchoredPosition{0.0f};
};

// What the facade needs of a live event: whether it is enabled and its date window.
struct LiveEventWindow {
  bool enabled = false;
  std::optional<engine::DateTime> StartDate;
  int duration = 0;  // days
};

class QVPManager : public engine::Component, public QVPManagerEvents {
 public:
  static constexpr const char* kNativeCampaignEventId = "native_campaign_001";
  // The live-event lookup (the events toggle of the game services). Until one is set, no event
  // is known.
  using EventLookup = std::function<std::optional<LiveEventWindow>(std::string_view eventId)>;
  static void SetEventLookup(EventLookup lookup);

  engine::Event<const std::string&> OnFirebaseIdReceived;
  engine::Event<> OnRemoteConfigReady;
  static engine::Ref<QVPManager> Instance;
  bool wasGameMuted = false;
  bool isBannerShown = false;
  std::string backgroundHolderTemplate;  // template name, set with the scene
  engine::Ref<engine::Object> bannersBackground;
  engine::Event<> OnNativeShown;
  engine::Event<> OnNativeHidden;

  void awake() override;
  void on_destroy() override;

  bool IsRvReady();
  // Exactly one of the two callbacks runs, once: when the video closes, at once when the native
  // side refuses it, and at once (the failure) when there is no rewarded-video service at all.
  void ShowRV(std::string_view location, std::function<void()> onRewardAction, std::function<void()> onFailedAction);
  // The continue runs once: when the interstitial closes, or at once when it is refused or there
  // is no interstitial service.
  void ShowInterstital(std::string_view location, std::function<void()> onContinueAction);
  void ShowBanner();
  void HideBanner();
  void ShowBannersBackground(int adHeight);
  void ShowNative(std::string_view location);
  void HideNative();
  bool IsNativeCampaignEventEnabled();
  bool IsMoreAppsReady();
  void ShowMoreApps(std::function<void()> onContinueAction);
  void ShowRateUsPopup();
  void RateUsButton();
  bool ShouldShowPrivacySettings();
  void ShowPrivacySettings();
  bool OnBackPressed();
  bool IsConnectedToTheInternet();
  void DebugLog(std::string_view log);
  void HandleRemoteConfigReady(const std::string& json);
  void HandleFirebaseId(const std::string& userId);
  void QVPNativeCampaign_OnWillShow();
  void QVPNativeCampaign_OnWillHide();

 private:
  engine::Subscription remoteConfigReady_;
  engine::Subscription firebaseId_;
  engine::Subscription pauseGameMusic_;
  engine::Subscription willShow_;
  engine::Subscription willHide_;
  engine::Subscription bannerStatus_;
  bool nativeShown_ = false;  // a campaign this facade showed and has not hidden
};

namespace QVPAnalyticsNamespace {

class QVPAnalyticsCore {
 public:
  static int missionID;
  static std::optional<std::string> missionName;
  static engine::BoxedMap firebaseParameters;

  // A key of additionalParams that is already in the event ("missionName") is an argument
  // error (std::invalid_argument).
  static void MissionStarted(int missionID, std::string missionName, std::optional<std::string> missionType,
                             std::string missionStartedType, const engine::BoxedMap* additionalParams);
  static void MissionComplete(const engine::BoxedMap* additionalParams);
  static void SendCustomEvent(std::string_view eventName, const engine::BoxedMap* eventParams);
  static void Reset();
};

}  // namespace QVPAnalyticsNamespace

class JsonUtils {
 public:
  static std::string ToJsonString(const engine::BoxedMap* parameters);
  static std::string ToJsonString(const engine::BoxedList& array);
};
