/*
 * Takes two kinds of text message and passes each on: a log event is parsed from JSON and raised
 * to listeners, and an instance id is handed to the native analytics object. The constructor binds
 * each message name to its handler. A log event that does not fit is reported and dropped.
 */
#include "publisher_bridge/QVPFirebaseEchoAgent.h"

#include "engine/support/log.h"
#include "publisher_bridge/QVPCore.h"
#include "publisher_bridge/QVPJson.h"

namespace Wexmoor::QVPlugins {

using engine::native::NativeBridge;

QVPFirebaseEchoAgent::QVPFirebaseEchoAgent() {
  Receive("CallFirebaseLogEvent", &QVPFirebaseEchoAgent::CallFirebaseLogEvent);
  Receive("SetInstanceIdFirebase", &QVPFirebaseEchoAgent::SetInstanceIdFirebase);
}

void QVPFirebaseEchoAgent::CallFirebaseLogEvent(const std::optional<std::string>& message) {
  engine::log::info("CallFirebaseLogEvent:: " + message.value_or(""));
  // Checked first, so with no listener the message is not even parsed.
  if (FirebaseLogEvent.empty()) {
    engine::log::warning("CallFirebaseLogEvent:: called but not implemented");
    return;
  }
  if (!message) {
    engine::log::warning("CallFirebaseLogEvent:: message null");
    return;
  }
  engine::Boxed parsed = QVPJson::Deserialize(*message);
  const engine::BoxedMap* map = parsed.as_map();
  if (!map) {
    engine::log::warning("CallFirebaseLogEvent:: dictionary null");
    return;
  }
  const engine::Boxed* name = map->find("name");
  const engine::Boxed* params = map->find("params");
  // A name that is not text lands here too, whereas params that is present but not a map gets its
  // own warning below.
  if (!name || !name->is_text() || !params || params->is_null()) {
    engine::log::warning("CallFirebaseLogEvent:: keys missing");
    return;
  }
  if (!params->is_map()) {
    engine::log::warning("CallFirebaseLogEvent:: incorrect values");
    return;
  }
  // Works on a copy because the parsed map is reached through a const pointer. A top-level null
  // becomes text, so a null under "a" reaches listeners as "NULL"; nested nulls stay as they are.
  engine::BoxedMap values = *params->as_map();
  for (auto& [key, value] : values)
    if (value.is_null()) value = engine::Boxed("NULL");
  FirebaseLogEvent.raise(*name->as_text(), values);
}

void QVPFirebaseEchoAgent::SetInstanceIdFirebase(const std::optional<std::string>& message) {
  // A null message is sent on as an empty id rather than dropped.
  const std::string id = message.value_or("");
  engine::log::info("QVPFirebaseEchoAgent::SetInstanceIdFirebase: " + id);
  auto analytics = QVPCore::GetServiceJavaObject("getAnalytics");
  if (!analytics) {
    engine::log::error("QVPAnalytics::SetInstanceIdFirebase: failed to get analytics native instance.");
    return;
  }
  NativeBridge::call(analytics, "setFirebaseInstanceId", {id});
}

}  // namespace Wexmoor::QVPlugins
