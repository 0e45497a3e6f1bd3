/*
 * Shows rewarded videos through a native ad service and reports to the caller whether a reward is
 * due. Show queues the caller's callback once the native side accepts the video, and the
 * delegate's close message takes the oldest one off the queue and runs it. Ready messages become
 * events, and shown and closed messages pause and resume the game music. The implementation, queue
 * and listeners are static and last until Reset.
 */
#include "publisher_bridge/QVPRewardedAds.h"

#include "engine/support/log.h"
#include "publisher_bridge/QVPCore.h"
#include "publisher_bridge/QVPInternal.h"
#include "publisher_bridge/QVPSupport.h"

namespace Wexmoor::QVPlugins {

using Caller = QVPSoundMgr::Caller;
using detail::make_impl;
using detail::native_is_ready;
using detail::native_show;
using detail::read_record;

std::function<void(double)> QVPRewardedAds::OnAdRevenueReceivedCallback;
bool QVPRewardedAds::_allowRevenuePaidEventSubscribers = true;
engine::Event<const AdRevenueRecord&> QVPRewardedAds::_onRevenuePaidEvent;
std::deque<QVPRewardedAds::Request> QVPRewardedAds::_pending;
bool QVPRewardedAds::_implMade = false;
bool QVPRewardedAds::_implIsEmpty = false;
std::unique_ptr<QVPNativeAdService> QVPRewardedAds::_impl;

bool QVPRewardedAds::HasImpl() {
  const QVPIncludedServices* s = QVPCore::IncludedServices();
  // The fourth argument says whether the service is switched off: a missing services record counts
  // as included, and only rvs being false excludes it.
  return make_impl(_implMade, _implIsEmpty, _impl, s && !s->rvs, "getRewardedAds",
                   "QVPRewardedAds::AndroidImpl: failed to get native instance.", "QVPRewardedAds::Impl: failed to create native impl");
}

bool QVPRewardedAds::Show(std::string_view location, ResultAction onResultAction) {
  // Both public overloads wrap their callback in a Request with the other slot null, so one
  // private Show serves them both.
  return Show(location, Request{std::move(onResultAction), nullptr});
}

bool QVPRewardedAds::Show(std::string_view location, ResultActionILRD onResultAction) {
  return Show(location, Request{nullptr, std::move(onResultAction)});
}

bool QVPRewardedAds::Show(std::string_view location, Request request) {
  QVPLogger::Log("QVPRewardedAds::Show:location=" + std::string(location));
  if (!HasImpl()) return false;
  if (native_show(_impl.get(), location)) {
    // Queued only after the native side accepts, so each entry stands for a shown video that still
    // owes its caller a result.
    _pending.push_back(std::move(request));
    return true;
  }
  // A refused video will send no close message to match, so the caller is told here: no reward and
  // a default revenue record.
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
  // The gate is closed by InitCallbackProxy and opened again by Reset. A late listener is refused
  // with an error and false, not queued.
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

void QVPRewardedAds::Reset() {
  ReadyEvent.clear();
  ReadyEventLocation.clear();
  OnAdRevenueReceivedCallback = nullptr;
  _allowRevenuePaidEventSubscribers = true;
  _onRevenuePaidEvent.clear();
  // Waiting callbacks are dropped without being called, so a close message arriving after this
  // finds no request.
  _pending.clear();
  _implMade = false;
  _implIsEmpty = false;
  _impl.reset();
}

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
  // The default location raises both events: loaded=true with "default" gives ReadyEvent(true) and
  // ReadyEventLocation(true, "default"). Another location raises just the second.
  if (location == DEFAULT_LOCATION) ReadyEvent.raise(loaded);
  ReadyEventLocation.raise(loaded, location);
}

void QVPRewardedAds::RewardedAdsDelegate::OnRewardedAdsShown(const std::optional<std::string>&) {
  QVPCore::SoundMgr().PauseGameMusic(true, Caller::REWARDED_ADS);
}

void QVPRewardedAds::RewardedAdsDelegate::OnRewardedAdsClosed(const std::optional<std::string>& message) {
  // Uses the same caller tag as the pause in OnRewardedAdsShown, and runs before the queue is
  // looked at, so music resumes even when no request is waiting.
  QVPCore::SoundMgr().PauseGameMusic(false, Caller::REWARDED_ADS);
  engine::log::info("RewardedAdsDelegate::OnRewardedAdsClosed: " + message.value_or(""));
  // A closed message without a record still ends the request, as a video without reward.
  auto record = read_record(message);
  const bool shouldReward = JsonUtilityWrapper::Bool(record, "shouldReward");
  const AdRevenueRecord revenue = AdRevenueRecord::From(record);
  if (_pending.empty()) return;
  // Results go out in the order the videos were shown: after Show A and Show B, the first close
  // answers A. The entry leaves the queue before its callback runs, so a callback may call Show
  // again and its new request joins the end.
  Request request = std::move(_pending.front());
  _pending.pop_front();
  if (request.ilrd) request.ilrd(shouldReward, revenue);
  else if (request.plain) request.plain(shouldReward);
}

void QVPRewardedAds::RewardedAdsDelegate::OnRewardedAdsRevenueReceived(const std::optional<std::string>& message) {
  auto record = read_record(message);
  if (OnAdRevenueReceivedCallback) OnAdRevenueReceivedCallback(JsonUtilityWrapper::Double(record, "revenue"));
}

}  // namespace Wexmoor::QVPlugins
