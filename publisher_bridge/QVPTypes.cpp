// The layer's types by name: what set-up adds to the receiver object and what the wrappers
// call on each other at run time.
#include "engine/support/boxed.h"
#include "publisher_bridge/CoreDelegate.h"
#include "publisher_bridge/IQVPCoreInternal.h"
#include "publisher_bridge/QVPAds.h"
#include "publisher_bridge/QVPAnalytics.h"
#include "publisher_bridge/QVPAppsFlyer.h"
#include "publisher_bridge/QVPCore.h"
#include "publisher_bridge/QVPFirebaseEchoAgent.h"
#include "publisher_bridge/QVPGameObject.h"
#include "publisher_bridge/QVPOnDemandsResources.h"
#include "publisher_bridge/QVPReceiver.h"
#include "publisher_bridge/QVPServices.h"
#include "publisher_bridge/QVPSupport.h"

namespace Wexmoor::QVPlugins {

using engine::Boxed;
using engine::BoxedList;
using engine::BoxedMap;

namespace {
// Ties a name to an adder that creates a T on whatever host object it is given. Nothing is created
// at registration; the component appears only when the adder found under that name is called.
template <class T>
void receiver(const char* name) {
  QVPTypeRegistry::AddComponentType(name, [](engine::Object& host) -> engine::Component* { return host.add_component<T>(); });
}

// These three readers make the argument list forgiving: an index past the end or a value of
// another kind gives null here, false in bool_arg and an empty string in text_arg. The map pointer
// leads into the argument list's own value, so it should be used only during the call.
const BoxedMap* map_arg(const BoxedList& args, std::size_t i) { return i < args.size() ? args[i].as_map() : nullptr; }
bool bool_arg(const BoxedList& args, std::size_t i) { return i < args.size() && args[i].as_bool().value_or(false); }
std::string text_arg(const BoxedList& args, std::size_t i) {
  const std::string* t = i < args.size() ? args[i].as_text() : nullptr;
  return t ? *t : std::string();
}
}  // namespace

// Fills the registry with the receivers and the static methods the wrappers call by name. It runs
// on the first registry access and again on each restore, so it must stay repeatable; a repeated
// name simply overwrites its entry.
void register_builtin_qvp_types() {
  // The strings are lookup keys compared character for character, so a changed spelling, including
  // the plus sign, makes the lookup return null instead of failing to compile.
  receiver<QVPPrivacySettings::PrivacySettingsDelegate>("Wexmoor.QVPlugins.QVPPrivacySettings+PrivacySettingsDelegate");
  receiver<QVPInterstitials::InterstitialsDelegate>("Wexmoor.QVPlugins.QVPInterstitials+InterstitialsDelegate");
  receiver<QVPRewardedAds::RewardedAdsDelegate>("Wexmoor.QVPlugins.QVPRewardedAds+RewardedAdsDelegate");
  receiver<QVPAnalytics::AnalyticsDelegate>("Wexmoor.QVPlugins.QVPAnalytics+AnalyticsDelegate");
  receiver<QVPBanners::BannersDelegate>("Wexmoor.QVPlugins.QVPBanners+BannersDelegate");
  receiver<QVPPromotion::PromotionDelegate>("Wexmoor.QVPlugins.QVPPromotion+PromotionDelegate");
  receiver<QVPNativeCampaign::NativeCampaignDelegate>("Wexmoor.QVPlugins.QVPNativeCampaign+NativeCampaignDelegate");
  receiver<QVPOnDemandsResources::OnDemandResourcesDelegate>(
      "Wexmoor.QVPlugins.QVPOnDemandsResources+OnDemandResourcesDelegate");
  receiver<QVPFirebaseEchoAgent>("Wexmoor.QVPlugins.QVPFirebaseEchoAgent");
  receiver<QVPAppsFlyer::AppsFlyerDelegate>("Wexmoor.QVPlugins.QVPAppsFlyer+AppsFlyerDelegate");

  constexpr const char* analytics = "Wexmoor.QVPlugins.QVPAnalytics";
  QVPTypeRegistry::AddStaticMethod(analytics, "LogEvent", [](const BoxedList& a) {
    // An absent or non-integer first argument falls back to 4. A call with only {2, "start"}
    // therefore logs with targets 2, text "start", a null map and both flags false.
    const std::int64_t targets = a.empty() ? 4 : a[0].as_integer().value_or(4);
    QVPAnalytics::LogEvent(targets, text_arg(a, 1), map_arg(a, 2), bool_arg(a, 3), bool_arg(a, 4));
    return Boxed();
  });
  QVPTypeRegistry::AddStaticMethod(analytics, "AddExtras", [](const BoxedList& a) {
    QVPAnalytics::AddExtras(map_arg(a, 0));
    return Boxed();
  });
  QVPTypeRegistry::AddStaticMethod(analytics, "RemoveExtras", [](const BoxedList& a) {
    // Elements that are not text are skipped, and an argument that is absent or not a list leaves
    // the keys empty; RemoveExtras is still called then.
    std::vector<std::string> keys;
    if (!a.empty())
      if (const BoxedList* list = a[0].as_list())
        for (const Boxed& k : *list)
          if (const std::string* t = k.as_text()) keys.push_back(*t);
    QVPAnalytics::RemoveExtras(keys);
    return Boxed();
  });
  QVPTypeRegistry::AddStaticMethod(analytics, "SetUserProperties", [](const BoxedList& a) {
    QVPAnalytics::SetUserProperties(text_arg(a, 0));
    return Boxed();
  });

  // The one built-in here that hands a result back: the boxed value of OnBackPressed. The others
  // return an empty Boxed, so callers can't read an outcome from them.
  QVPTypeRegistry::AddStaticMethod("Wexmoor.QVPlugins.QVPRateUs", "OnBackPressed",
                                   [](const BoxedList&) { return Boxed(QVPRateUs::OnBackPressed()); });
  // The argument list is ignored; the consent form type passed on is fixed to NONE.
  QVPTypeRegistry::AddStaticMethod("Wexmoor.QVPlugins.QVPPrivacySettings", "NotifyRemoteConsentModeReady", [](const BoxedList&) {
    QVPPrivacySettings::NotifyRemoteConsentModeReady(ConsentFormType::NONE);
    return Boxed();
  });
  QVPTypeRegistry::AddStaticMethod("Wexmoor.QVPlugins.QVPBanners", "InitIOSBackdrop", [](const BoxedList&) {
    QVPBanners::InitIOSBackdrop();
    return Boxed();
  });
  QVPTypeRegistry::AddStaticMethod("Wexmoor.QVPlugins.QVPInterstitials", "InitCallbackProxy", [](const BoxedList&) {
    QVPInterstitials::InitCallbackProxy();
    return Boxed();
  });
  QVPTypeRegistry::AddStaticMethod("Wexmoor.QVPlugins.QVPRewardedAds", "InitCallbackProxy", [](const BoxedList&) {
    QVPRewardedAds::InitCallbackProxy();
    return Boxed();
  });
  QVPTypeRegistry::AddStaticMethod("Wexmoor.QVPlugins.QVPGameProgression", "InternalInit", [](const BoxedList&) {
    QVPGameProgression::InternalInit();
    return Boxed();
  });
}

// Returns the layer's static state to its starting point, for the services listed here. A new
// service with static state or static events has to be added by hand, or its values and
// subscribers will outlive the reset.
void reset_service_layer() {
  QVPCore::Reset();
  QVPAnalytics::Reset();
  QVPGameProgression::Reset();
  QVPRewardedAds::Reset();
  QVPInterstitials::Reset();
  QVPBanners::Reset();
  QVPNativeCampaign::Reset();
  QVPPromotion::Reset();
  QVPPrivacySettings::Reset();
  QVPRateUs::Reset();
  // These three classes have their shared event or request list emptied directly instead of
  // through a Reset call.
  QVPAppsFlyer::OnInstallAttribution.clear();
  QVPFirebaseEchoAgent::FirebaseLogEvent.clear();
  QVPOnDemandsResources::PendingRequests().clear();
  // Brings back built-in types taken out with RemoveType and discards ones added since start-up.
  QVPTypeRegistry::RestoreBuiltinTypes();
}

}  // namespace Wexmoor::QVPlugins
