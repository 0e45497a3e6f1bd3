/*
 * Declares the rewarded-video interface: callers show a video or ask about readiness, and a nested
 * receiver feeds native messages back into the same static state. Each accepted Show leaves one
 * pending request, which a close message later removes.
 */
#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/native/native_bridge.h"
#include "publisher_bridge/AdRevenueRecord.h"
#include "publisher_bridge/QVPEvents.h"
#include "publisher_bridge/QVPNativeAdService.h"
#include "publisher_bridge/QVPReceiver.h"

namespace Wexmoor::QVPlugins {

class QVPRewardedAds : public QVPRewardedAdsEvents {
 public:
  static constexpr const char* DEFAULT_LOCATION = "default";
  using ResultAction = std::function<void(bool)>;
  using ResultActionILRD = std::function<void(bool, const AdRevenueRecord&)>;

  // A single replaceable callback for the revenue figure in native messages, apart from the
  // listener list behind AddRevenuePaidListener; Reset sets it to null.
  static std::function<void(double)> OnAdRevenueReceivedCallback;

  static bool Show(std::string_view location, ResultAction onResultAction);
  static bool Show(std::string_view location, ResultActionILRD onResultAction);
  static bool IsReady();
  static bool IsReady(std::string_view location);
  // Requests shown and not yet closed.
  static std::size_t PendingRequests() { return _pending.size(); }

  // Revenue-paid listeners are taken only before the core's set-up.
  static bool AddRevenuePaidListener(std::function<void(const AdRevenueRecord&)> listener);
  // Ends the period in which revenue-paid listeners are accepted.
  static void InitCallbackProxy();
  static void Reset();

  class RewardedAdsDelegate : public QVPReceiver {
   public:
    RewardedAdsDelegate();
    void OnRewardedAdsReady(const std::optional<std::string>& message);
    void OnRewardedAdsShown(const std::optional<std::string>& message);
    void OnRewardedAdsClosed(const std::optional<std::string>& message);
    void OnRewardedAdsRevenueReceived(const std::optional<std::string>& message);
  };

 private:
  // One caller waiting for its result. The public overloads fill one slot and leave the other
  // null; if both were set, ilrd would win.
  struct Request {
    ResultAction plain;
    ResultActionILRD ilrd;
  };
  static bool Show(std::string_view location, Request request);
  static bool HasImpl();

  static bool _allowRevenuePaidEventSubscribers;
  static engine::Event<const AdRevenueRecord&> _onRevenuePaidEvent;
  // First in, first out. Close messages are matched by position alone, as nothing in a request
  // identifies its video.
  static std::deque<Request> _pending;
  static bool _implMade;
  static bool _implIsEmpty;
  static std::unique_ptr<QVPNativeAdService> _impl;
};

}  // namespace Wexmoor::QVPlugins
