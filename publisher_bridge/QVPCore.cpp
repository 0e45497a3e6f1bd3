/*
 * Brings the service layer up once and then hands calls to whichever platform implementation fits.
 * Setup loads the switches, attaches the callback receivers to one persistent object, starts the
 * implementation and then runs the wrappers' own init methods by registered name, so a wrapper
 * that is not registered is logged and skipped. The native-facing entry points go through Impl()
 * and ask it by dynamic_cast for the interface they need. All state is static and lasts until
 * Reset, after which Setup may run again.
 */
#include "publisher_bridge/QVPCore.h"

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/support/log.h"
#include "publisher_bridge/CoreDelegate.h"
#include "publisher_bridge/IQVPCore.h"
#include "publisher_bridge/IQVPCoreInternal.h"
#include "publisher_bridge/QVPCoreAndroidImpl.h"
#include "publisher_bridge/QVPCoreDesktopImpl.h"
#include "publisher_bridge/QVPGameObject.h"
#include "publisher_bridge/QVPInternal.h"
#include "publisher_bridge/QVPSupport.h"

namespace Wexmoor::QVPlugins {

using engine::native::NativeBridge;
using engine::native::NativeObjectRef;
using detail::call_by_name;

// Setup walks this list in order and looks each name up in QVPTypeRegistry. A plus sign separates
// a wrapper from its nested receiver; QVPFirebaseEchoAgent has none because the class is itself
// the receiver. The array size is part of the type here and in the header, so adding an entry
// means changing both.
const std::array<const char*, 18> QVPCore::CLASS_LIST = {
    "Wexmoor.QVPlugins.QVPPrivacySettings+PrivacySettingsDelegate",
    "Wexmoor.QVPlugins.QVPInterstitials+InterstitialsDelegate",
    "Wexmoor.QVPlugins.QVPRewardedAds+RewardedAdsDelegate",
    "Wexmoor.QVPlugins.QVPAnalytics+AnalyticsDelegate",
    "Wexmoor.QVPlugins.QVPBanners+BannersDelegate",
    "Wexmoor.QVPlugins.QVPPromotion+PromotionDelegate",
    "Wexmoor.QVPlugins.QVPNativeCampaign+NativeCampaignDelegate",
    "Wexmoor.QVPlugins.QVPCrossPromotion+CrossPromotionDelegate",
    "Wexmoor.QVPlugins.QVPSocial+SocialDelegate",
    "Wexmoor.QVPlugins.QVPCrossDevicePersistency+CDPDelegate",
    "Wexmoor.QVPlugins.QVPOnDemandsResources+OnDemandResourcesDelegate",
    "Wexmoor.QVPlugins.QVPDeltaDnaAgent+DeltaDnaAgentDelegate",
    "Wexmoor.QVPlugins.QVPOpenAds+OpenAdsDelegate",
    "Wexmoor.QVPlugins.QVPRewardedInterstitials+RewardedInterstitialsDelegate",
    "Wexmoor.QVPlugins.QVPFirebaseEchoAgent",
    "Wexmoor.QVPlugins.QVPAdjust+AdjustDelegate",
    "Wexmoor.QVPlugins.QVPAppsFlyer+AppsFlyerDelegate",
    "Wexmoor.QVPlugins.QVPPushNotifications+PushNotificationsDelegate",
};

bool QVPCore::_initialized = false;
std::shared_ptr<QVPIncludedServices> QVPCore::_includedServices;
std::unique_ptr<IQVPInternalService> QVPCore::_impl;
std::unique_ptr<QVPSoundMgr> QVPCore::_soundMgr;
engine::Ref<engine::Object> QVPCore::_gameObject;

void QVPCore::Setup() {
  // A second pass would attach another set of receivers to the same object, so it stops here until
  // Reset clears the flag.
  if (_initialized) {
    engine::log::warning("QVPCore::Setup:: was called already in this lifecycle.");
    return;
  }
  engine::log::info("QVPCore::Setup");
  _includedServices = engine::Resources::load<QVPIncludedServices>("qvpIncludedServices");
  // The second resource is tried only when the first is absent. If both are, the pointer stays
  // null and callers of IncludedServices() must handle that.
  if (!_includedServices) _includedServices = engine::Resources::load<QVPIncludedServices>("qvpIncludedServices_gp");

  for (const char* name : CLASS_LIST) {
    if (const auto* adder = QVPTypeRegistry::FindComponentType(name)) {
      // GameObject() makes the host on first need, so the first name found creates it and later
      // ones reuse it.
      engine::Object* host = GameObject();
      (*adder)(*host);
      engine::log::info(std::string("QVPCore::Setup: Added ") + name + " to QVPluginsGameObject");
    } else {
      engine::log::info(std::string("QVPCore::Setup: Couldn't find ") + name);
    }
  }
  // Receivers go on before the implementation's Setup below, so they are in place by the time the
  // native side is started.
  GameObject()->add_component<CoreDelegate>();

  if (auto* core = dynamic_cast<IQVPCore*>(Impl())) core->Setup();

  // A handler has to be attached before Setup runs to receive this one.
  if (!OnShouldAskForIDFA.empty()) OnShouldAskForIDFA.raise(false);

  // call_by_name returns false only when the method is not registered, so these messages say
  // nothing about whether an init succeeded.
  if (!call_by_name("Wexmoor.QVPlugins.QVPDeltaDnaAgent", "InternalInit"))
    engine::log::info("QVPCore::InitDeltaDnaAgent: QVPDeltaDnaAgent not found");
  if (!call_by_name("Wexmoor.QVPlugins.QVPBanners", "InitIOSBackdrop"))
    engine::log::info("QVPCore::InitBannersBackdrop: QVPBanners not found");
  if (!call_by_name("Wexmoor.QVPlugins.QVPInterstitials", "InitCallbackProxy"))
    engine::log::info("QVPCore::InitInterstitialsCallbackProxy: QVPInterstitials not found");
  if (!call_by_name("Wexmoor.QVPlugins.QVPRewardedAds", "InitCallbackProxy"))
    engine::log::info("QVPCore::InitRewardedAdsCallbackProxy: QVPRewardedAds not found");
  if (!call_by_name("Wexmoor.QVPlugins.QVPGameProgression", "InternalInit"))
    engine::log::info("QVPCore::InitGameProgression: QVPGameProgression not found");

  // Set last, so IsInitialized() still reads false inside the handlers and init methods run above.
  _initialized = true;
}

bool QVPCore::OnBackPressed() {
  auto* core = dynamic_cast<IQVPCore*>(Impl());
  return core ? core->OnBackPressed() : false;
}

bool QVPCore::IsConnectedToTheInternet() {
  auto* core = dynamic_cast<IQVPCore*>(Impl());
  return core ? core->IsConnectedToTheInternet() : false;
}

bool QVPCore::IsNativePlatform() { return NativeBridge::available(); }

IQVPInternalService* QVPCore::Impl() {
  // The choice between phone and desktop is made once and kept until Reset drops _impl.
  if (!_impl) {
    if (IsNativePlatform()) _impl = std::make_unique<QVPCoreAndroidImpl>();
    else _impl = std::make_unique<QVPCoreDesktopImpl>();
    if (!_impl) engine::log::error("QVPCore::Impl: failed to create native impl");
  }
  return _impl.get();
}

NativeObjectRef QVPCore::GetServiceJavaObject(std::string_view getter) {
  auto* internal = dynamic_cast<IQVPCoreInternal*>(Impl());
  return internal ? internal->GetServiceJavaObject(getter) : nullptr;
}

const QVPIncludedServices* QVPCore::IncludedServices() { return _includedServices.get(); }

engine::Object* QVPCore::GameObject() {
  // A host already marked for destruction counts as gone, and a fresh one is built below. The new
  // one starts with only QVPGameObject, since the receivers are added by Setup.
  if (engine::Object* o = _gameObject.get(); o && !o->destroy_pending()) return o;
  engine::Object* o = engine::create_object(kGameObjectName);
  o->add_component<QVPGameObject>();
  engine::Engine::get().keep_across_loads(o);
  _gameObject = o;
  return o;
}

QVPSoundMgr& QVPCore::SoundMgr() {
  if (!_soundMgr) _soundMgr = std::make_unique<QVPSoundMgr>();
  return *_soundMgr;
}

// Drops the cached pieces so the next Setup rebuilds them, and removes the handlers of the core
// and QVPGameObject events. Events of the other wrappers are not touched here.
void QVPCore::Reset() {
  _initialized = false;
  _includedServices.reset();
  _impl.reset();
  _soundMgr.reset();
  _gameObject.reset();
  PauseGameMusicEvent.clear();
  OnNewQVPSessionEvent.clear();
  OnRemoteConfigUpdateEvent.clear();
  OnPopupShownEvent.clear();
  OnPopupClosedEvent.clear();
  OnShouldAskForIDFA.clear();
  QVPGameObject::OnApplicationFocusEvent.clear();
  QVPGameObject::OnApplicationPauseEvent.clear();
}

}  // namespace Wexmoor::QVPlugins
