/*
 * Passes core messages from the native side on as QVPCore events. The constructor ties message
 * names to handlers; session and popup messages are raised without data, while a configuration
 * message is parsed first.
 */
#include "publisher_bridge/CoreDelegate.h"

#include "engine/support/log.h"
#include "publisher_bridge/QVPCore.h"
#include "publisher_bridge/QVPJson.h"

namespace Wexmoor::QVPlugins {

CoreDelegate::CoreDelegate() {
  // The text must match the name the native side sends; renaming only the method is harmless.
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
  // Without a subscriber or any text the parsing is skipped and no event is raised.
  if (QVPCore::OnRemoteConfigUpdateEvent.empty() || text.empty()) return;
  engine::Boxed parsed = QVPJson::Deserialize(text);
  // Valid text that is not a map, such as a list, reaches subscribers as an empty value.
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

}  // namespace Wexmoor::QVPlugins
