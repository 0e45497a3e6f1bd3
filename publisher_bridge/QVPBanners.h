/*
 * Gives banners a static interface whose events come from the QVPBannersEvents base, with a nested
 * receiver whose handlers each take an optional message text. The native service is held once, in
 * static members, with two flags recording how it was set up.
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

class QVPBanners : public QVPBannersEvents {
 public:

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
  // These three statics match the made, empty and impl parameters of detail::make_impl, where the
  // flags tell a service that is switched off from one that could not be made.
  static bool _implMade;
  static bool _implIsEmpty;
  static std::unique_ptr<QVPNativeAdService> _impl;
};

}  // namespace Wexmoor::QVPlugins
