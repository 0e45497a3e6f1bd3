#pragma once
// The static events of the service wrappers, all in one place. Each wrapper derives from its
// holder below, so an event stays reachable under the wrapper's name (QVPCore::PauseGameMusicEvent).
// Handlers are removed by their owners; reset_service_layer() clears them all between runs.
#include <string>

#include "engine/core/event.h"
#include "engine/support/boxed.h"
#include "engine/support/json.h"
#include "publisher_bridge/AdRevenueRecord.h"
#include "publisher_bridge/ConsentType.h"

namespace Wexmoor::QVPlugins {

struct QVPCoreEvents {
  static inline engine::Event<bool> PauseGameMusicEvent;
  static inline engine::Event<> OnNewQVPSessionEvent;
  static inline engine::Event<const engine::Boxed&> OnRemoteConfigUpdateEvent;  // a map, or null
  static inline engine::Event<> OnPopupShownEvent;
  static inline engine::Event<> OnPopupClosedEvent;
  static inline engine::Event<bool> OnShouldAskForIDFA;
};

struct QVPGameObjectEvents {
  static inline engine::Event<bool> OnApplicationFocusEvent;
  static inline engine::Event<bool> OnApplicationPauseEvent;
};

struct QVPAppsFlyerEvents {
  static inline engine::Event<const engine::Json&> OnInstallAttribution;
};

struct QVPFirebaseEchoAgentEvents {
  static inline engine::Event<const std::string&, const engine::BoxedMap&> FirebaseLogEvent;
};

struct QVPRewardedAdsEvents {
  static inline engine::Event<bool> ReadyEvent;
  static inline engine::Event<bool, const std::string&> ReadyEventLocation;
};

struct QVPInterstitialsEvents {
  static inline engine::Event<bool> ReadyEvent;
};

struct QVPBannersEvents {
  static inline engine::Event<int> OnStatusChangeEvent;
  static inline engine::Event<> OnBannersReadyEvent;
  static inline engine::Event<> OnBannersModalViewShownEvent;
  static inline engine::Event<> OnBannersModalViewClosedEvent;
  static inline engine::Event<const AdRevenueRecord&> OnBannerILRD;
};

struct QVPNativeCampaignEvents {
  static inline engine::Event<> OnWillShow;
  static inline engine::Event<> OnWillHide;
};

struct QVPPromotionEvents {
  static inline engine::Event<bool> ReadyEvent;
};

struct QVPPrivacySettingsEvents {
  static inline engine::Event<ConsentFormType> OnRemoteConsentModeReadyEvent;
  static inline engine::Event<> OnForgetMeEvent;
  static inline engine::Event<> _onConsentProcessDoneEvent;
  static inline engine::Event<> _onConsentUpdateEvent;
};

struct QVPAnalyticsEvents {
  static inline engine::Event<bool> OnDeltaDnaReadyEvent;
  static inline engine::Event<bool> OnRemoteValueProviderReadyEvent;
  static inline engine::Event<bool> OnRemoteFetchCompletedEvent;
  static inline engine::Event<const std::string&> OnRemoteConfigReadyEvent;
  static inline engine::Event<> OnDidFetchCompleteForImageMessage;
  static inline engine::Event<> OnDismissImageMessage;
  static inline engine::Event<const std::string&> OnRecievedFirebaseInstallationIdEvent;
  static inline engine::Event<> OnDDNALogEvent;
  static inline engine::Event<> OnActionImageMessage;
};

}  // namespace Wexmoor::QVPlugins

// The game-facing wrappers live outside the namespace, and so do their events.
struct QVPManagerEvents {
  static inline engine::Event<bool> ToggleNativeCampaing;
};

struct RemoteConfigHelperEvents {
  static inline engine::Event<bool> OnRemoteReady;
};
