#include "publisher_bridge/QVPCore.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/storage/files.h"
#include "engine/storage/paths.h"
#include "engine/support/format.h"
#include "engine/support/log.h"
#include "publisher_bridge/AdRevenueRecord.h"
#include "publisher_bridge/CoreDelegate.h"
#include "publisher_bridge/IQVPCore.h"
#include "publisher_bridge/IQVPCoreInternal.h"
#include "publisher_bridge/QVPAppsFlyer.h"
#include "publisher_bridge/QVPCoreAndroidImpl.h"
#include "publisher_bridge/QVPCoreDesktopImpl.h"
#include "publisher_bridge/QVPFirebaseEchoAgent.h"
#include "publisher_bridge/QVPGameObject.h"
#include "publisher_bridge/QVPJson.h"
#include "publisher_bridge/QVPOnDemandsResources.h"
#include "publisher_bridge/QVPPopupMgr.h"
#include "publisher_bridge/QVPReceiver.h"
#include "publisher_bridge/QVPSupport.h"

namespace Wexmoor::QVPlugins {

using engine::native::NativeBridge;
using engine::native::NativeObjectRef;

namespace {
// Calls a static method of a layer type found by name; false when the type or method is absent.
bool call_by_name(std::string_view type, std::string_view method, const engine::BoxedList& args = {},
                  engine::Boxed* result = nullptr) {
  const auto* fn = QVPTypeRegistry::FindStaticMethod(type, method);
  if (!fn) return false;
  engine::Boxed r = (*fn)(args);
  if (result) *result = std::move(r);
  return true;
}

// The rate-us back handling, looked up by name: whether it closed a dialog.
bool rate_us_back_handling() {
  engine::Boxed handled;
  if (!call_by_name("Wexmoor.QVPlugins.QVPRateUs", "OnBackPressed", {}, &handled)) return false;
  return handled.as_bool().value_or(false);
}
}  // namespace

// ---- static state -------------------------------------------------------------------------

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


// ---- QVPCore ------------------------------------------------------------------------------

void QVPCore::Setup() {
  if (_initialized) {
    engine::log::warning("QVPCore::Setup:: was called already in this lifecycle.");
    return;
  }
  engine::log::info("QVPCore::Setup");
  _includedServices = engine::Resources::load<QVPIncludedServices>("qvpIncludedServices");
  if (!_includedServices) _includedServices = engine::Resources::load<QVPIncludedServices>("qvpIncludedServices_gp");

  for (const char* name : CLASS_LIST) {
    if (const auto* adder = QVPTypeRegistry::FindComponentType(name)) {
      engine::Object* host = GameObject();
      (*adder)(*host);
      engine::log::info(std::string("QVPCore::Setup: Added ") + name + " to QVPluginsGameObject");
    } else {
      engine::log::info(std::string("QVPCore::Setup: Couldn't find ") + name);
    }
  }
  GameObject()->add_component<CoreDelegate>();

  if (auto* core = dynamic_cast<IQVPCore*>(Impl())) core->Setup();

  if (!OnShouldAskForIDFA.empty()) OnShouldAskForIDFA.raise(false);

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

// ---- phone path ---------------------------------------------------------------------------

QVPCoreAndroidImpl::QVPCoreAndroidImpl() {
  if (NativeBridge::find_class(kCommunicationInterface))
    communication_ = NativeBridge::call_static(kCommunicationInterface, "getInstance").as_object();
  engine::log::info("QVPCore::AndroidImpl created");
  if (!communication_)
    engine::log::error("QVPCore::AndroidImpl: could not find class of native android service manager.");
}

void QVPCoreAndroidImpl::Setup() {
  engine::log::info("QVPCore::AndroidImpl::Setup");
  if (!communication_) {
    engine::log::error("QVPCore::AndroidImpl::Setup: the main activity (QVPCommunicationInterface) is missing.");
    return;
  }
  NativeBridge::call(communication_, "setup");
}

NativeObjectRef QVPCoreAndroidImpl::GetServiceManager() {
  if (service_manager_) return service_manager_;
  if (!communication_) {
    engine::log::error("QVPCore::AndroidImpl:GetServiceJavaObject could not get instance of QVPCommunicationInterface.");
    return nullptr;
  }
  service_manager_ = NativeBridge::call(communication_, "getServiceManager").as_object();
  if (!service_manager_)
    engine::log::error("QVPCore::AndroidImpl:GetServiceJavaObject could not get instance of native android service manager.");
  return service_manager_;
}

NativeObjectRef QVPCoreAndroidImpl::GetServiceJavaObject(std::string_view getter) {
  auto manager = GetServiceManager();
  if (!manager) return nullptr;
  return NativeBridge::call(manager, getter).as_object();
}

bool QVPCoreAndroidImpl::IsConnectedToTheInternet() {
  auto manager = GetServiceManager();
  if (!manager) return false;
  auto connectivity = NativeBridge::call(manager, "getConnectivityManager").as_object();
  if (!connectivity) return false;
  return NativeBridge::call(connectivity, "isConnectedToTheInternet").as_bool().value_or(false);
}

bool QVPCoreAndroidImpl::OnBackPressed() {
  engine::log::info("QVPCore::AndroidImpl:OnBackPressed");
  const bool closed_dialog = rate_us_back_handling();
  bool native_consumed = false;
  if (auto manager = GetServiceManager()) native_consumed = NativeBridge::call(manager, "onBackPressed").as_bool().value_or(false);
  return closed_dialog || native_consumed;
}

std::optional<std::string> QVPCoreAndroidImpl::GetConfigurationJson(std::string_view serviceName) {
  auto manager = GetServiceManager();
  if (!manager) return std::nullopt;
  auto configuration = NativeBridge::call(manager, "getQvpConfiguration").as_object();
  if (!configuration) return std::nullopt;
  auto section = NativeBridge::call(configuration, "getConfiguration", {std::string(serviceName)}).as_object();
  if (!section) return std::nullopt;
  auto text = NativeBridge::call(section, "toString");
  if (const std::string* t = text.as_text()) return *t;
  return std::nullopt;
}

NativeObjectRef QVPCoreAndroidImpl::GetCurrentActivity() {
  auto manager = GetServiceManager();
  return manager ? NativeBridge::call(manager, "getActivity").as_object() : nullptr;
}

std::string QVPCoreAndroidImpl::GetPackageInfo() {
  if (!communication_) return {};
  return NativeBridge::call(communication_, "getPackageInfo").text_or_empty();
}

bool QVPCoreAndroidImpl::IsRemoteConfigExistAndEnabled() {
  auto manager = GetServiceManager();
  if (!manager) return false;
  auto remote = NativeBridge::call(manager, "getRemoteConfig").as_object();
  return remote ? NativeBridge::call(remote, "isEnabled").as_bool().value_or(false) : false;
}

int QVPCoreAndroidImpl::GetSessionNumber() {
  auto manager = GetServiceManager();
  if (!manager) return 0;
  auto sessions = NativeBridge::call(manager, "getSessionMgr").as_object();
  if (!sessions) return 0;
  auto n = NativeBridge::call(sessions, "getSessionNumber").as_integer().value_or(0);
  return n < INT32_MIN || n > INT32_MAX ? 0 : static_cast<int>(n);
}

// ---- desktop stub -------------------------------------------------------------------------

void QVPCoreDesktopImpl::Setup() {
  if (!call_by_name("Wexmoor.QVPlugins.QVPPrivacySettings", "NotifyRemoteConsentModeReady"))
    engine::log::info("QVPCore::EditorImpl::Setup: QVPPrivacySettings not found");
}

bool QVPCoreDesktopImpl::OnBackPressed() { return rate_us_back_handling(); }

std::optional<std::string> QVPCoreDesktopImpl::GetConfigurationJson(std::string_view serviceName) {
  const std::string relative = "qvp/configurations/" + std::string(serviceName) + ".json";
  auto full = engine::confine_path(engine::Paths::streaming_assets_path(), relative);
  if (!full || !engine::file_exists(*full)) return std::nullopt;
  return engine::read_all_text(*full);
}

// ---- pause bookkeeping --------------------------------------------------------------------

const char* QVPSoundMgr::CallerName(Caller caller) {
  switch (caller) {
    case Caller::INTERSTITIAL: return "INTERSTITIAL";
    case Caller::REWARDED_ADS: return "REWARDED_ADS";
    case Caller::BANNERS: return "BANNERS";
    case Caller::OPEN_ADS: return "OPEN_ADS";
    case Caller::REWARDED_INTER: return "REWARDED_INTER";
  }
  return "UNKNOWN";
}

void QVPSoundMgr::PauseGameMusic(bool pause, Caller caller) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == caller; });
  if (it == entries_.end()) entries_.emplace_back(caller, pause);
  else it->second = pause;
  for (const auto& [c, value] : entries_)
    engine::log::info(std::string("QVPSoundMgr::PauseGameMusic: current music pause dictionary entry :: ") + CallerName(c) +
                      ", " + engine::format_bool(value));
  const bool any_paused = std::any_of(entries_.begin(), entries_.end(), [](const auto& e) { return e.second; });
  if (pause || !any_paused) QVPCore::PauseGameMusicEvent.raise(pause);
}

// ---- receivers ----------------------------------------------------------------------------

std::optional<std::string> QVPReceiver::native_message(const engine::MethodArg& arg) { return native_message_text(arg); }

void QVPGameObject::on_application_focus(bool focus) {
  engine::log::info(std::string("QVPCore::QVPGameObject:OnApplicationFocus:focus=") + engine::format_bool(focus));
  OnApplicationFocusEvent.raise(focus);
}

void QVPGameObject::on_application_pause(bool pause) {
  engine::log::info(std::string("QVPCore::QVPGameObject:OnApplicationPause:pause=") + engine::format_bool(pause));
  OnApplicationPauseEvent.raise(pause);
}

CoreDelegate::CoreDelegate() {
  Receive("OnNewQVPSession", &CoreDelegate::OnNewQVPSession);
  Receive("OnRemoteConfigUpdate", &CoreDelegate::OnRemoteConfigUpdate);
  Receive("OnPopupShown", &CoreDelegate::OnPopupShown);
  Receive("OnPopupClosed", &CoreDelegate::OnPopupClosed);
}

void CoreDelegate::OnNewQVPSession(const std::optional<std::string>&) {
  engine::log::info("CoreDelegate:: OnNewQVPSession");
  QVPCore::OnNewQVPSessionEvent.raise();
}

void CoreDelegate::OnRemoteConfigUpdate(const std::optional<std::string>& message) {
  const std::string text = message.value_or("");
  engine::log::info("CoreDelegate::OnRemoteConfigUpdate:message=" + text);
  if (QVPCore::OnRemoteConfigUpdateEvent.empty() || text.empty()) return;
  engine::Boxed parsed = QVPJson::Deserialize(text);
  QVPCore::OnRemoteConfigUpdateEvent.raise(parsed.is_map() ? parsed : engine::Boxed());
}

void CoreDelegate::OnPopupShown(const std::optional<std::string>&) {
  engine::log::info("CoreDelegate::OnPopupShown");
  QVPCore::OnPopupShownEvent.raise();
}

void CoreDelegate::OnPopupClosed(const std::optional<std::string>&) {
  engine::log::info("CoreDelegate::OnPopupClosed");
  QVPCore::OnPopupClosedEvent.raise();
}

// ---- attribution, popups, echo agent, on-demand resources ---------------------------------


void QVPAppsFlyer::LogEvent(std::string_view eventName, const engine::BoxedMap* eventParams) {
  auto service = QVPCore::GetServiceJavaObject("getAppsFlyer");
  if (!service) return;
  const std::string json = eventParams ? QVPJson::Serialize(engine::Boxed(*eventParams)) : std::string("{}");
  NativeBridge::call(service, "logEvent", {std::string(eventName), json});
}

QVPAppsFlyer::AppsFlyerDelegate::AppsFlyerDelegate() {
  Receive("AppsFlyerInstallationReceived", &AppsFlyerDelegate::AppsFlyerInstallationReceived);
}

void QVPAppsFlyer::AppsFlyerDelegate::AppsFlyerInstallationReceived(const std::optional<std::string>& message) {
  const std::string text = message.value_or("");
  engine::log::info("QVPAppsFlyer::AppsFlyerInstallationReceived: message=" + text);
  if (message && !OnInstallAttribution.empty()) {
    if (auto record = JsonUtilityWrapper::FromJson(*message)) OnInstallAttribution.raise(*record);
    return;
  }
  engine::log::info("QVPAppsFlyer::AppsFlyerInstallationReceived: No listeners for OnInstallAttribution event. Message: " +
                    text + ". Please subscribe to this event before QVPCore.Init to receive installation ID updates.");
}

bool QVPPopupMgr::ShouldShow(std::string_view source) {
  auto service = QVPCore::GetServiceJavaObject("getPopUpMgr");
  if (!service) return false;
  return NativeBridge::call(service, "shouldShow", {std::string(source)}).as_bool().value_or(false);
}


QVPFirebaseEchoAgent::QVPFirebaseEchoAgent() {
  Receive("CallFirebaseLogEvent", &QVPFirebaseEchoAgent::CallFirebaseLogEvent);
  Receive("SetInstanceIdFirebase", &QVPFirebaseEchoAgent::SetInstanceIdFirebase);
}

void QVPFirebaseEchoAgent::CallFirebaseLogEvent(const std::optional<std::string>& message) {
  engine::log::info("CallFirebaseLogEvent:: " + message.value_or(""));
  if (FirebaseLogEvent.empty()) {
    engine::log::warning("CallFirebaseLogEvent:: called but not implemented");
    return;
  }
  if (!message) {
    engine::log::warning("CallFirebaseLogEvent:: message null");
    return;
  }
  engine::Boxed parsed = QVPJson::Deserialize(*message);
  const engine::BoxedMap* map = parsed.as_map();
  if (!map) {
    engine::log::warning("CallFirebaseLogEvent:: dictionary null");
    return;
  }
  const engine::Boxed* name = map->find("name");
  const engine::Boxed* params = map->find("params");
  if (!name || !name->is_text() || !params || params->is_null()) {
    engine::log::warning("CallFirebaseLogEvent:: keys missing");
    return;
  }
  if (!params->is_map()) {
    engine::log::warning("CallFirebaseLogEvent:: incorrect values");
    return;
  }
  engine::BoxedMap values = *params->as_map();
  for (auto& [key, value] : values)
    if (value.is_null()) value = engine::Boxed("NULL");
  FirebaseLogEvent.raise(*name->as_text(), values);
}

void QVPFirebaseEchoAgent::SetInstanceIdFirebase(const std::optional<std::string>& message) {
  const std::string id = message.value_or("");
  engine::log::info("QVPFirebaseEchoAgent::SetInstanceIdFirebase: " + id);
  auto analytics = QVPCore::GetServiceJavaObject("getAnalytics");
  if (!analytics) {
    engine::log::error("QVPAnalytics::SetInstanceIdFirebase: failed to get analytics native instance.");
    return;
  }
  NativeBridge::call(analytics, "setFirebaseInstanceId", {id});
}

std::vector<QVPOnDemandsResources::Request>& QVPOnDemandsResources::PendingRequests() {
  static std::vector<Request> requests;
  return requests;
}

QVPOnDemandsResources::OnDemandResourcesDelegate::OnDemandResourcesDelegate() {
  Receive("OnODRInstalled", &OnDemandResourcesDelegate::OnODRInstalled);
  Receive("OnODRFailed", &OnDemandResourcesDelegate::OnODRFailed);
}

void QVPOnDemandsResources::OnDemandResourcesDelegate::OnODRInstalled(const std::optional<std::string>& message) {
  engine::log::info("OnDemandResourcesDelegate::OnODRInstalled: " + message.value_or(""));
  auto record = message ? JsonUtilityWrapper::FromJson(*message) : std::nullopt;
  Complete(JsonUtilityWrapper::Text(record, "bundleName"), DownloadResult{true, 0});
}

void QVPOnDemandsResources::OnDemandResourcesDelegate::OnODRFailed(const std::optional<std::string>& message) {
  engine::log::info("OnDemandResourcesDelegate::OnODRFailed: " + message.value_or(""));
  auto record = message ? JsonUtilityWrapper::FromJson(*message) : std::nullopt;
  Complete(JsonUtilityWrapper::Text(record, "bundleName"), DownloadResult{false, JsonUtilityWrapper::Int(record, "errorCode")});
}

void QVPOnDemandsResources::OnDemandResourcesDelegate::Complete(const std::string& bundle, const DownloadResult& result) {
  auto& pending = PendingRequests();
  std::vector<Request> done;
  for (auto it = pending.begin(); it != pending.end();) {
    if (it->bundleName == bundle) {
      done.push_back(std::move(*it));
      it = pending.erase(it);
    } else {
      ++it;
    }
  }
  // Bundles are not loaded by this layer: nothing here requests a download that loads one.
  for (auto& r : done)
    if (r.onDone) r.onDone(result);
}

}  // namespace Wexmoor::QVPlugins
