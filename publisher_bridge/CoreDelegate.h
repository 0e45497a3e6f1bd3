/*
 * Receiver for the native core's messages about sessions, remote configuration and popups; each
 * handler takes the optional message text, and the constructor registers them.
 */
#pragma once
#include <optional>
#include <string>

#include "publisher_bridge/QVPReceiver.h"

namespace Wexmoor::QVPlugins {

class CoreDelegate : public QVPReceiver {
 public:
  CoreDelegate();
  void OnNewQVPSession(const std::optional<std::string>& message);
  void OnRemoteConfigUpdate(const std::optional<std::string>& message);
  void OnPopupShown(const std::optional<std::string>& message);
  void OnPopupClosed(const std::optional<std::string>& message);
};

}  // namespace Wexmoor::QVPlugins
