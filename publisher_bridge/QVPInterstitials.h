/*
 * Static front for interstitial ads: the game calls Show with one of two callback shapes, and
 * InterstitialsDelegate turns native messages into events, music pauses and the answers to those
 * callbacks. Revenue listeners must be added before InitCallbackProxy, and Reset returns the class
 * to its first state, dropping waiting callbacks without running them.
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

class QVPInterstitials : public QVPInterstitialsEvents {
 public:
  using ContinueAction = std::function<void()>;
  using ContinueActionILRD = std::function<void(const AdRevenueRecord&)>;

  static std::function<void(double)> OnAdRevenueReceivedCallback;

  static bool Show(std::string_view location, ContinueAction onContinueAction);
  static bool Show(std::string_view location, ContinueActionILRD onContinueAction);
  static bool IsReady(std::string_view location);
  // Counts accepted shows whose close message has not yet arrived.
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
  // One caller's callback, in whichever shape it was given: the public Show overloads fill one
  // field and leave the other null, and ilrd is tried first.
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

}  // namespace Wexmoor::QVPlugins
