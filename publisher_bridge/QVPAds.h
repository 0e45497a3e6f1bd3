#pragma once
// Rewarded videos, interstitials and banners of the native side.
//
// A request's callback runs exactly once: when the native side refuses the show, at once with
// the failure outcome; otherwise when its closed message arrives. Requests made while an earlier
// ad is still showing wait their turn: closed messages complete the requests in the order they
// were shown, so no request loses its callback and no callback runs twice.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/event.h"
#include "engine/native/native_bridge.h"
#include "publisher_bridge/QVPCore.h"

namespace Wexmoor::QVPlugins {

// Revenue of one shown ad (fields of the native closed and revenue messages).
struct AdRevenueRecord {
  double revenue = 0;
  std::string currency;
  std::string precision;
  std::string responseId;
  std::string network;
  std::string adUnitID;

  static AdRevenueRecord From(const std::optional<engine::Json>& record);
};

// A native ad service object by getter name, fetched once it exists.
class QVPNativeAdService {
 public:
  QVPNativeAdService(const char* getter, const char* failure_line) : getter_(getter), failure_line_(failure_line) {}
  engine::native::NativeObjectRef Get();

 private:
  const char* getter_;
  const char* failure_line_;
  engine::native::NativeObjectRef object_;
};

class QVPRewardedAds {
 public:
  static constexpr const char* DEFAULT_LOCATION = "default";
  using ResultAction = std::function<void(bool)>;
  using ResultActionILRD = std::function<void(bool, const AdRevenueRecord&)>;

  static engine::Event<bool> ReadyEvent;
  static engine::Event<bool, const std::string&> ReadyEventLocation;
  static std::function<void(double)> OnAdRevenueReceivedCallback;

  static bool Show(std::string_view location, ResultAction onResultAction);
  static bool Show(std::string_view location, ResultActionILRD onResultAction);
  static bool IsReady();
  static bool IsReady(std::string_view location);
  // Requests shown and not yet closed.
  static std::size_t PendingRequests() { return _pending.size(); }

  // Revenue-paid listeners are taken only before the core's set-up.
  static bool AddRevenuePaidListener(std::function<void(const AdRevenueRecord&)> listener);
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
  struct Request {
    ResultAction plain;
    ResultActionILRD ilrd;
  };
  static bool Show(std::string_view location, Request request);
  static bool HasImpl();

  static bool _allowRevenuePaidEventSubscribers;
  static engine::Event<const AdRevenueRecord&> _onRevenuePaidEvent;
  static std::deque<Request> _pending;
  static bool _implMade;
  static bool _implIsEmpty;
  static std::unique_ptr<QVPNativeAdService> _impl;
};

class QVPInterstitials {
 public:
  using ContinueAction = std::function<void()>;
  using ContinueActionILRD = std::function<void(const AdRevenueRecord&)>;

  static engine::Event<bool> ReadyEvent;
  static std::function<void(double)> OnAdRevenueReceivedCallback;

  static bool Show(std::string_view location, ContinueAction onContinueAction);
  static bool Show(std::string_view location, ContinueActionILRD onContinueAction);
  static bool IsReady(std::string_view location);
  static std::size_t PendingRequests() { return _pending.size(); }

  static bool AddRevenuePaidListener(std::function<void(const AdRevenueRecord&)> listener);
  static void InitCallbackProxy();
  static void Reset();

  class InterstitialsDelegate : public QVPReceiver {
   public:
    InterstitialsDelegate();
    void OnInterstitialLoaded(const std::optional<std::string>& message);
    void OnInterstitialShown(const std::optional<std::string>& message);
    void OnInterstitialClosed(const std::optional<std::string>& message);
    void OnInterstitialRevenueReceived(const std::optional<std::string>& message);
  };

 private:
  struct Request {
    ContinueAction plain;
    ContinueActionILRD ilrd;
  };
  static bool Show(std::string_view location, Request request);
  static bool HasImpl();

  static bool _allowRevenuePaidEventSubscribers;
  static engine::Event<const AdRevenueRecord&> _onRevenuePaidEvent;
  static std::deque<Request> _pending;
  static bool _implMade;
  static bool _implIsEmpty;
  static std::unique_ptr<QVPNativeAdService> _impl;
};

class QVPBanners {
 public:
  static engine::Event<int> OnStatusChangeEvent;
  static engine::Event<> OnBannersReadyEvent;
  static engine::Event<> OnBannersModalViewShownEvent;
  static engine::Event<> OnBannersModalViewClosedEvent;
  static engine::Event<const AdRevenueRecord&> OnBannerILRD;

  static bool Show();
  static bool Hide();
  static int GetAdHeight();
  // The backdrop behind banners on iOS; nothing to do elsewhere.
  static void InitIOSBackdrop() {}
  static void Reset();

  class BannersDelegate : public QVPReceiver {
   public:
    BannersDelegate();
    void OnBannersStatusChange(const std::optional<std::string>& message);
    void OnBannersReady(const std::optional<std::string>& message);
    void BannersOnModalViewShown(const std::optional<std::string>& message);
    void BannersOnModalViewClosed(const std::optional<std::string>& message);
    void OnBannersILRD(const std::optional<std::string>& message);
  };

 private:
  static engine::native::NativeObjectRef Service();
  static bool _implMade;
  static bool _implIsEmpty;
  static std::unique_ptr<QVPNativeAdService> _impl;
};

}  // namespace Wexmoor::QVPlugins
