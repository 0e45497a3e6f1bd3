/*
 * Runs interstitial ads through a native service made on first use and tells the game when it can
 * go on. A show that the service accepts queues the caller's request; the delegate's closed
 * message later takes the oldest request and runs it, with the ad's revenue record if the request
 * wants one. A show that the service refuses runs the request at once, while with no service
 * nothing runs and the caller gets only false. The state is static, shared with the delegate, and
 * lasts until Reset clears it.
 */
#include "publisher_bridge/QVPInterstitials.h"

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

std::function<void(double)> QVPInterstitials::OnAdRevenueReceivedCallback;
// Stays true until InitCallbackProxy runs; from then until Reset, AddRevenuePaidListener turns new
// listeners away.
bool QVPInterstitials::_allowRevenuePaidEventSubscribers = true;
engine::Event<const AdRevenueRecord&> QVPInterstitials::_onRevenuePaidEvent;
std::deque<QVPInterstitials::Request> QVPInterstitials::_pending;
bool QVPInterstitials::_implMade = false;
bool QVPInterstitials::_implIsEmpty = false;
std::unique_ptr<QVPNativeAdService> QVPInterstitials::_impl;

bool QVPInterstitials::HasImpl() {
  // A null services record does not count as switched off: that takes a record that is present and
  // has interstitials off.
  const QVPIncludedServices* s = QVPCore::IncludedServices();
  return make_impl(_implMade, _implIsEmpty, _impl, s && !s->interstitials, "getInterstitials",
                   "QVPInterstitials::AndroidImpl: failed to get native instance.",
                   "QVPInterstitials::Impl: failed to create native impl");
}

bool QVPInterstitials::Show(std::string_view location, ContinueAction onContinueAction) {
  return Show(location, Request{std::move(onContinueAction), nullptr});
}

bool QVPInterstitials::Show(std::string_view location, ContinueActionILRD onContinueAction) {
  return Show(location, Request{nullptr, std::move(onContinueAction)});
}

bool QVPInterstitials::Show(std::string_view location, Request request) {
  QVPLogger::Log("QVPInterstitials::Show:location=" + std::string(location));
  if (!HasImpl()) return false;
  if (native_show(_impl.get(), location)) {
    // Queued only after the service accepts, so a refused show leaves nothing behind for a later
    // close to answer.
    _pending.push_back(std::move(request));
    return true;
  }
  // The refusal is answered here, with a default record for the revenue form, so a false result
  // does not mean the callback has yet to run.
  if (request.ilrd) request.ilrd(AdRevenueRecord{});
  else if (request.plain) request.plain();
  return false;
}

bool QVPInterstitials::IsReady(std::string_view location) {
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

void QVPInterstitials::InitCallbackProxy() { _allowRevenuePaidEventSubscribers = false; }

void QVPInterstitials::Reset() {
  ReadyEvent.clear();
  OnAdRevenueReceivedCallback = nullptr;
  _allowRevenuePaidEventSubscribers = true;
  _onRevenuePaidEvent.clear();
  _pending.clear();
  // Clearing both flags along with the service lets the next HasImpl call choose afresh.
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
  ReadyEvent.raise(JsonUtilityWrapper::Bool(read_record(message), "loaded"));
}

void QVPInterstitials::InterstitialsDelegate::OnInterstitialShown(const std::optional<std::string>&) {
  QVPCore::SoundMgr().PauseGameMusic(true, Caller::INTERSTITIAL);
}

void QVPInterstitials::InterstitialsDelegate::OnInterstitialClosed(const std::optional<std::string>& message) {
  engine::log::info("InterstitialsDelegate:: OnInterstitialClosed: " + message.value_or(""));
  const AdRevenueRecord revenue = AdRevenueRecord::From(read_record(message));
  QVPCore::SoundMgr().PauseGameMusic(false, Caller::INTERSTITIAL);
  // The music resumes before this check, so a close with no waiting request still undoes the pause
  // made when the ad was shown.
  if (_pending.empty()) return;
  Request request = std::move(_pending.front());
  // Taken off the queue before its callback runs, so a callback that calls Show again works on a
  // queue without this request.
  _pending.pop_front();
  if (request.ilrd) request.ilrd(revenue);
  else if (request.plain) request.plain();
}

void QVPInterstitials::InterstitialsDelegate::OnInterstitialRevenueReceived(const std::optional<std::string>& message) {
  auto record = read_record(message);
  if (OnAdRevenueReceivedCallback) OnAdRevenueReceivedCallback(JsonUtilityWrapper::Double(record, "revenue"));
}

}  // namespace Wexmoor::QVPlugins
