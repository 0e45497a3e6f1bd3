/*
 * Connects the game with three native ad services: rewarded videos, interstitials and banners.
 * Calls go down through a native object that is looked up on first use; answers come back as named
 * messages to the delegate classes, which read their JSON and raise events or run callbacks. An
 * accepted rewarded or interstitial show queues its callback, and the next closed message takes
 * the oldest one, so the two must stay in step. Shown and closed messages also pause and resume
 * the game music. Reset puts the static state back to its starting values.
 */
#include "publisher_bridge/QVPAds.h"

#include "engine/support/log.h"
#include "publisher_bridge/QVPCore.h"
#include "publisher_bridge/QVPReceiver.h"
#include "publisher_bridge/QVPSupport.h"

namespace Wexmoor::QVPlugins {

using engine::native::NativeBridge;
using engine::native::NativeObjectRef;
using Caller = QVPSoundMgr::Caller;

AdRevenueRecord AdRevenueRecord::From(const std::optional<engine::Json>& record) {
  AdRevenueRecord r;
  r.revenue = JsonUtilityWrapper::Double(record, "revenue");
  r.currency = JsonUtilityWrapper::Text(record, "currency");
  r.precision = JsonUtilityWrapper::Text(record, "precision");
  r.responseId = JsonUtilityWrapper::Text(record, "responseId");
  r.network = JsonUtilityWrapper::Text(record, "network");
  r.adUnitID = JsonUtilityWrapper::Text(record, "adUnitID");
  return r;
}

NativeObjectRef QVPNativeAdService::Get() {
  // Only a found object is kept. After a failed lookup the next call tries again and logs again,
  // so a service that comes up late is still picked up.
  if (!object_) {
    object_ = QVPCore::GetServiceJavaObject(getter_);
    if (!object_) engine::log::error(failure_line_);
  }
  return object_;
}

namespace {
// Makes a wrapper's implementation on first use: empty when its switch is off, the native
// service on the phone, none elsewhere (logged each time it is needed).
bool make_impl(bool& made, bool& empty, std::unique_ptr<QVPNativeAdService>& impl, bool switched_off, const char* getter,
               const char* service_failure, const char* impl_failure) {
  // The choice is made once and holds until Reset; changing the service switch later has no effect
  // before that.
  if (!made) {
    made = true;
    if (switched_off) empty = true;
    else if (QVPCore::IsNativePlatform()) impl = std::make_unique<QVPNativeAdService>(getter, service_failure);
  }
  // Three outcomes: switched off gives true with a null impl, a native platform gives true with an
  // impl, and neither gives false. Callers must therefore still check impl after true.
  if (!empty && !impl) {
    engine::log::error(impl_failure);
    return false;
  }
  return true;
}

bool native_show(QVPNativeAdService* service, std::string_view location) {
  if (!service) return false;  // the empty implementation refuses
  NativeObjectRef object = service->Get();
  if (!object) return false;
  // An answer that is not a boolean counts as a refusal, so no callback is queued for it.
  return NativeBridge::call(object, "show", {std::string(location)}).as_bool().value_or(false);
}

bool native_is_ready(QVPNativeAdService* service, std::string_view location) {
  if (!service) return false;
  NativeObjectRef object = service->Get();
  if (!object) return false;
  return NativeBridge::call(object, "isReady", {std::string(location)}).as_bool().value_or(false);
}

// A missing or empty message quietly gives no record; text that cannot be read as an object is
// also logged by FromJson.
std::optional<engine::Json> read_record(const std::optional<std::string>& message) {
  if (!message || message->empty()) return std::nullopt;
  return JsonUtilityWrapper::FromJson(*message);
}
}  // namespace

// ---- rewarded videos ----------------------------------------------------------------------

std::function<void(double)> QVPRewardedAds::OnAdRevenueReceivedCallback;
// True until InitCallbackProxy runs, and again after Reset; listeners are accepted only while it
// is true.
bool QVPRewardedAds::_allowRevenuePaidEventSubscribers = true;
engine::Event<const AdRevenueRecord&> QVPRewardedAds::_onRevenuePaidEvent;
// Callbacks of accepted shows, oldest first. The queue is shared by all locations, so a closed
// message is matched by order and not by location.
std::deque<QVPRewardedAds::Request> QVPRewardedAds::_pending;
bool QVPRewardedAds::_implMade = false;
bool QVPRewardedAds::_implIsEmpty = false;
std::unique_ptr<QVPNativeAdService> QVPRewardedAds::_impl;

// With no service list available the service counts as switched on.
bool QVPRewardedAds::HasImpl() {
  const QVPIncludedServices* s = QVPCore::IncludedServices();
  return make_impl(_implMade, _implIsEmpty, _impl, s && !s->rvs, "getRewardedAds",
                   "QVPRewardedAds::AndroidImpl: failed to get native instance.", "QVPRewardedAds::Impl: failed to create native impl");
}

// Each public form fills one of the two callback slots; the closed handler looks at the slots to
// decide which arguments to pass.
bool QVPRewardedAds::Show(std::string_view location, ResultAction onResultAction) {
  return Show(location, Request{std::move(onResultAction), nullptr});
}

bool QVPRewardedAds::Show(std::string_view location, ResultActionILRD onResultAction) {
  return Show(location, Request{nullptr, std::move(onResultAction)});
}

bool QVPRewardedAds::Show(std::string_view location, Request request) {
  QVPLogger::Log("QVPRewardedAds::Show:location=" + std::string(location));
  // Without an implementation the callback is not run; the caller learns of it from the return
  // value alone.
  if (!HasImpl()) return false;
  // The request is queued only once the native side has accepted it. A refused show must not enter
  // the queue, or its callback would be taken by the closed message of a later ad.
  if (native_show(_impl.get(), location)) {
    _pending.push_back(std::move(request));
    return true;
  }
  // A refusal is reported at once, before Show returns, as no reward with an empty revenue record.
  if (request.ilrd) request.ilrd(false, AdRevenueRecord{});
  else if (request.plain) request.plain(false);
  return false;
}

bool QVPRewardedAds::IsReady() { return IsReady(DEFAULT_LOCATION); }

bool QVPRewardedAds::IsReady(std::string_view location) {
  if (!HasImpl()) return false;
  return native_is_ready(_impl.get(), location);
}

bool QVPRewardedAds::AddRevenuePaidListener(std::function<void(const AdRevenueRecord&)> listener) {
  // Listeners must be added before set-up; a late one is logged, dropped and answered with false.
  if (!_allowRevenuePaidEventSubscribers) {
    engine::log::error("QVPRewardedAds::OnRevenuePaidEvent: ERROR! You have to subscribe to OnRevenuePaidEvent before call QVP Setup.");
    return false;
  }
  _onRevenuePaidEvent.add(std::move(listener));
  return true;
}

void QVPRewardedAds::InitCallbackProxy() {
  // A background revenue callback would be handed to the native side here when a listener
  // subscribed before set-up; the stand-in layer has no background thread to call it from.
  _allowRevenuePaidEventSubscribers = false;
}

// Waiting callbacks are dropped without being run. Clearing the made flag lets the next call
// choose the implementation afresh, including a changed service switch.
void QVPRewardedAds::Reset() {
  ReadyEvent.clear();
  ReadyEventLocation.clear();
  OnAdRevenueReceivedCallback = nullptr;
  _allowRevenuePaidEventSubscribers = true;
  _onRevenuePaidEvent.clear();
  _pending.clear();
  _implMade = false;
  _implIsEmpty = false;
  _impl.reset();
}

// These names are what the native messages are matched by, so they must stay the same as on the
// sending side.
QVPRewardedAds::RewardedAdsDelegate::RewardedAdsDelegate() {
  Receive("OnRewardedAdsReady", &RewardedAdsDelegate::OnRewardedAdsReady);
  Receive("OnRewardedAdsShown", &RewardedAdsDelegate::OnRewardedAdsShown);
  Receive("OnRewardedAdsClosed", &RewardedAdsDelegate::OnRewardedAdsClosed);
  Receive("OnRewardedAdsRevenueReceived", &RewardedAdsDelegate::OnRewardedAdsRevenueReceived);
}

void QVPRewardedAds::RewardedAdsDelegate::OnRewardedAdsReady(const std::optional<std::string>& message) {
  engine::log::info("RewardedAdsDelegate::OnRewardedAdsReady: " + message.value_or(""));
  auto record = read_record(message);
  const bool loaded = JsonUtilityWrapper::Bool(record, "loaded");
  const std::string location = JsonUtilityWrapper::Text(record, "location");
  // The default location raises both events, first the one without a location; other locations
  // raise only the second. A message without a record still raises ReadyEventLocation, with the
  // fallback values.
  if (location == DEFAULT_LOCATION) ReadyEvent.raise(loaded);
  ReadyEventLocation.raise(loaded, location);
}

void QVPRewardedAds::RewardedAdsDelegate::OnRewardedAdsShown(const std::optional<std::string>&) {
  // The caller tag must be the same here and in the closed handler, which undoes this pause.
  QVPCore::SoundMgr().PauseGameMusic(true, Caller::REWARDED_ADS);
}

void QVPRewardedAds::RewardedAdsDelegate::OnRewardedAdsClosed(const std::optional<std::string>& message) {
  // Comes before the early return below, so the music is released even when no request is waiting.
  QVPCore::SoundMgr().PauseGameMusic(false, Caller::REWARDED_ADS);
  engine::log::info("RewardedAdsDelegate::OnRewardedAdsClosed: " + message.value_or(""));
  // A closed message without a record still ends the request, as a video without reward.
  auto record = read_record(message);
  const bool shouldReward = JsonUtilityWrapper::Bool(record, "shouldReward");
  const AdRevenueRecord revenue = AdRevenueRecord::From(record);
  // A closed message with no accepted show waiting has nobody to tell.
  if (_pending.empty()) return;
  // The request is taken out of the queue before its callback runs, so a callback that calls Show
  // adds its new request behind the remaining ones and this one cannot be run twice.
  Request request = std::move(_pending.front());
  _pending.pop_front();
  if (request.ilrd) request.ilrd(shouldReward, revenue);
  else if (request.plain) request.plain(shouldReward);
}

void QVPRewardedAds::RewardedAdsDelegate::OnRewardedAdsRevenueReceived(const std::optional<std::string>& message) {
  auto record = read_record(message);
  // The callback is optional. It gets only the amount, or the reader's fallback when the record is
  // missing.
  if (OnAdRevenueReceivedCallback) OnAdRevenueReceivedCallback(JsonUtilityWrapper::Double(record, "revenue"));
}

// ---- interstitials ------------------------------------------------------------------------

std::function<void(double)> QVPInterstitials::OnAdRevenueReceivedCallback;
bool QVPInterstitials::_allowRevenuePaidEventSubscribers = true;
engine::Event<const AdRevenueRecord&> QVPInterstitials::_onRevenuePaidEvent;
// Same order rule as for rewarded videos, in a queue of its own, so the two kinds of ad cannot
// take each other's callbacks.
std::deque<QVPInterstitials::Request> QVPInterstitials::_pending;
bool QVPInterstitials::_implMade = false;
bool QVPInterstitials::_implIsEmpty = false;
std::unique_ptr<QVPNativeAdService> QVPInterstitials::_impl;

// Switched by the interstitials flag; a missing service list leaves the service on.
bool QVPInterstitials::HasImpl() {
  const QVPIncludedServices* s = QVPCore::IncludedServices();
  return make_impl(_implMade, _implIsEmpty, _impl, s && !s->interstitials, "getInterstitials",
                   "QVPInterstitials::AndroidImpl: failed to get native instance.",
                   "QVPInterstitials::Impl: failed to create native impl");
}

// The callback means that the game can go on; unlike a rewarded one it carries no result flag.
bool QVPInterstitials::Show(std::string_view location, ContinueAction onContinueAction) {
  return Show(location, Request{std::move(onContinueAction), nullptr});
}

bool QVPInterstitials::Show(std::string_view location, ContinueActionILRD onContinueAction) {
  return Show(location, Request{nullptr, std::move(onContinueAction)});
}

bool QVPInterstitials::Show(std::string_view location, Request request) {
  QVPLogger::Log("QVPInterstitials::Show:location=" + std::string(location));
  // As with rewarded videos, a missing implementation gives false without running the callback.
  if (!HasImpl()) return false;
  if (native_show(_impl.get(), location)) {
    _pending.push_back(std::move(request));
    return true;
  }
  // A refused show runs the callback straight away, so game flow that waits for it continues; the
  // return value tells the two cases apart.
  if (request.ilrd) request.ilrd(AdRevenueRecord{});
  else if (request.plain) request.plain();
  return false;
}

bool QVPInterstitials::IsReady(std::string_view location) {
  // A switched-off service passes this check with a null impl, and native_is_ready then answers
  // false.
  if (!HasImpl()) return false;
  return native_is_ready(_impl.get(), location);
}

bool QVPInterstitials::AddRevenuePaidListener(std::function<void(const AdRevenueRecord&)> listener) {
  if (!_allowRevenuePaidEventSubscribers) {
    engine::log::error(
        "QVPInterstitials::OnRevenuePaidEvent: ERROR! You have to subscribe to OnRevenuePaidEvent before call QVP Setup.");
    return false;
  }
  _onRevenuePaidEvent.add(std::move(listener));
  return true;
}

// Ends the time in which revenue listeners are accepted; only Reset opens it again.
void QVPInterstitials::InitCallbackProxy() { _allowRevenuePaidEventSubscribers = false; }

// Shows still waiting for a closed message lose their callbacks here, so a closed message that
// arrives afterwards finds an empty queue.
void QVPInterstitials::Reset() {
  ReadyEvent.clear();
  OnAdRevenueReceivedCallback = nullptr;
  _allowRevenuePaidEventSubscribers = true;
  _onRevenuePaidEvent.clear();
  _pending.clear();
  _implMade = false;
  _implIsEmpty = false;
  _impl.reset();
}

QVPInterstitials::InterstitialsDelegate::InterstitialsDelegate() {
  Receive("OnInterstitialLoaded", &InterstitialsDelegate::OnInterstitialLoaded);
  Receive("OnInterstitialShown", &InterstitialsDelegate::OnInterstitialShown);
  Receive("OnInterstitialClosed", &InterstitialsDelegate::OnInterstitialClosed);
  Receive("OnInterstitialRevenueReceived", &InterstitialsDelegate::OnInterstitialRevenueReceived);
}

void QVPInterstitials::InterstitialsDelegate::OnInterstitialLoaded(const std::optional<std::string>& message) {
  engine::log::info("InterstitialsDelegate::OnLoaded: " + message.value_or(""));
  // Raised even when the message has no readable record; loaded then has the reader's fallback.
  ReadyEvent.raise(JsonUtilityWrapper::Bool(read_record(message), "loaded"));
}

void QVPInterstitials::InterstitialsDelegate::OnInterstitialShown(const std::optional<std::string>&) {
  QVPCore::SoundMgr().PauseGameMusic(true, Caller::INTERSTITIAL);
}

void QVPInterstitials::InterstitialsDelegate::OnInterstitialClosed(const std::optional<std::string>& message) {
  engine::log::info("InterstitialsDelegate:: OnInterstitialClosed: " + message.value_or(""));
  const AdRevenueRecord revenue = AdRevenueRecord::From(read_record(message));
  // The music is released before the callback runs and whether or not a request is waiting.
  QVPCore::SoundMgr().PauseGameMusic(false, Caller::INTERSTITIAL);
  if (_pending.empty()) return;
  // Moved out and removed first, so the callback may start the next interstitial without
  // disturbing the queue.
  Request request = std::move(_pending.front());
  _pending.pop_front();
  if (request.ilrd) request.ilrd(revenue);
  else if (request.plain) request.plain();
}

void QVPInterstitials::InterstitialsDelegate::OnInterstitialRevenueReceived(const std::optional<std::string>& message) {
  auto record = read_record(message);
  if (OnAdRevenueReceivedCallback) OnAdRevenueReceivedCallback(JsonUtilityWrapper::Double(record, "revenue"));
}

// ---- banners ------------------------------------------------------------------------------

bool QVPBanners::_implMade = false;
bool QVPBanners::_implIsEmpty = false;
std::unique_ptr<QVPNativeAdService> QVPBanners::_impl;

// Null covers three cases alike: banners switched off, no native platform, and a failed lookup.
// The callers below need only one check.
NativeObjectRef QVPBanners::Service() {
  const QVPIncludedServices* s = QVPCore::IncludedServices();
  if (!make_impl(_implMade, _implIsEmpty, _impl, s && !s->banners, "getBanners",
                 "QVPBanners::AndroidImpl: failed to get native instance.", "QVPBanners::Impl: failed to create native impl"))
    return nullptr;
  return _impl ? _impl->Get() : nullptr;
}

bool QVPBanners::Show() {
  auto s = Service();
  // Without a service the call is answered with false and nothing reaches the native side.
  return s ? NativeBridge::call(s, "show").as_bool().value_or(false) : false;
}

bool QVPBanners::Hide() {
  auto s = Service();
  return s ? NativeBridge::call(s, "hide").as_bool().value_or(false) : false;
}

int QVPBanners::GetAdHeight() {
  auto s = Service();
  if (!s) return 0;
  auto h = NativeBridge::call(s, "getAdHeight").as_integer().value_or(0);
  // A height outside the int range becomes 0 and is not clamped: 3000000000 gives 0, not
  // 2147483647.
  return h < INT32_MIN || h > INT32_MAX ? 0 : static_cast<int>(h);
}

// Subscribers are removed as well, so they have to subscribe again after a reset.
void QVPBanners::Reset() {
  OnStatusChangeEvent.clear();
  OnBannersReadyEvent.clear();
  OnBannersModalViewShownEvent.clear();
  OnBannersModalViewClosedEvent.clear();
  OnBannerILRD.clear();
  _implMade = false;
  _implIsEmpty = false;
  _impl.reset();
}

// Two of the names begin with Banners and not On; they are matched as text, so the difference
// matters.
QVPBanners::BannersDelegate::BannersDelegate() {
  Receive("OnBannersStatusChange", &BannersDelegate::OnBannersStatusChange);
  Receive("OnBannersReady", &BannersDelegate::OnBannersReady);
  Receive("BannersOnModalViewShown", &BannersDelegate::BannersOnModalViewShown);
  Receive("BannersOnModalViewClosed", &BannersDelegate::BannersOnModalViewClosed);
  Receive("OnBannersILRD", &BannersDelegate::OnBannersILRD);
}

void QVPBanners::BannersDelegate::OnBannersStatusChange(const std::optional<std::string>& message) {
  engine::log::info("BannersDelegate::OnBannersStatusChange: " + message.value_or(""));
  const std::int64_t height = JsonUtilityWrapper::Int(read_record(message), "adHeight");
  // Uses the same range rule as GetAdHeight, since the message's height is read as 64 bits but the
  // event carries an int.
  OnStatusChangeEvent.raise(height < INT32_MIN || height > INT32_MAX ? 0 : static_cast<int>(height));
}

void QVPBanners::BannersDelegate::OnBannersReady(const std::optional<std::string>&) { OnBannersReadyEvent.raise(); }

void QVPBanners::BannersDelegate::BannersOnModalViewShown(const std::optional<std::string>&) {
  // Music stops before subscribers hear of the view, and in the closed handler it is released
  // before they are told.
  QVPCore::SoundMgr().PauseGameMusic(true, Caller::BANNERS);
  OnBannersModalViewShownEvent.raise();
}

void QVPBanners::BannersDelegate::BannersOnModalViewClosed(const std::optional<std::string>&) {
  QVPCore::SoundMgr().PauseGameMusic(false, Caller::BANNERS);
  OnBannersModalViewClosedEvent.raise();
}

void QVPBanners::BannersDelegate::OnBannersILRD(const std::optional<std::string>& message) {
  // Subscribers are called even for an unreadable message and then get a record made of fallbacks.
  OnBannerILRD.raise(AdRevenueRecord::From(read_record(message)));
}

}  // namespace Wexmoor::QVPlugins
