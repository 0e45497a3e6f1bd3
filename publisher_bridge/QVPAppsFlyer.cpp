/*
 * Sends attribution events to the native service and passes installation data back to listeners of
 * OnInstallAttribution.
 */
#include "publisher_bridge/QVPAppsFlyer.h"

#include "engine/support/log.h"
#include "publisher_bridge/QVPCore.h"
#include "publisher_bridge/QVPJson.h"
#include "publisher_bridge/QVPSupport.h"

namespace Wexmoor::QVPlugins {

using engine::native::NativeBridge;

// The service is looked up on every call and not kept; if there is none, the event is dropped
// without a log line.
void QVPAppsFlyer::LogEvent(std::string_view eventName, const engine::BoxedMap* eventParams) {
  auto service = QVPCore::GetServiceJavaObject("getAppsFlyer");
  if (!service) return;
  // Null parameters are sent as an empty JSON object.
  const std::string json = eventParams ? QVPJson::Serialize(engine::Boxed(*eventParams)) : std::string("{}");
  NativeBridge::call(service, "logEvent", {std::string(eventName), json});
}

QVPAppsFlyer::AppsFlyerDelegate::AppsFlyerDelegate() {
  Receive("AppsFlyerInstallationReceived", &AppsFlyerDelegate::AppsFlyerInstallationReceived);
}

void QVPAppsFlyer::AppsFlyerDelegate::AppsFlyerInstallationReceived(const std::optional<std::string>& message) {
  const std::string text = message.value_or("");
  engine::log::info("QVPAppsFlyer::AppsFlyerInstallationReceived: message=" + text);
  // The text is parsed only when someone listens. If parsing fails, nothing is raised, and the
  // return keeps the "no listeners" line from being logged.
  if (message && !OnInstallAttribution.empty()) {
    if (auto record = JsonUtilityWrapper::FromJson(*message)) OnInstallAttribution.raise(*record);
    return;
  }
  engine::log::info("QVPAppsFlyer::AppsFlyerInstallationReceived: No listeners for OnInstallAttribution event. Message: " +
                    text + ". Please subscribe to this event before QVPCore.Init to receive installation ID updates.");
}

}  // namespace Wexmoor::QVPlugins
