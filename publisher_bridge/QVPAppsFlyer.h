/*
 * Declares a static sender for attribution events and a receiver whose single message is raised as
 * the inherited OnInstallAttribution event, so listeners need no contact with the receiver itself.
 */
#pragma once
// Attribution service of the native side.
#include <optional>
#include <string>
#include <string_view>

#include "engine/support/boxed.h"
#include "publisher_bridge/QVPEvents.h"
#include "publisher_bridge/QVPReceiver.h"

namespace Wexmoor::QVPlugins {

class QVPAppsFlyer : public QVPAppsFlyerEvents {
 public:
  static void LogEvent(std::string_view eventName, const engine::BoxedMap* eventParams);

  class AppsFlyerDelegate : public QVPReceiver {
   public:
    AppsFlyerDelegate();
    void AppsFlyerInstallationReceived(const std::optional<std::string>& message);
  };
};

}  // namespace Wexmoor::QVPlugins
