/*
 * Forwards session-state events to the publisher's analytics; the data goes as a pointer into the
 * caller's optional, null without data.
 */
#include "session_state/qvp_event_reporter.h"

#include "publisher_bridge/QVPAnalytics.h"

namespace Quillfen::GameServices::SessionState::Sample {

void QVPEventReporter::SendEvent(const std::string& eventName, const std::optional<engine::BoxedMap>& eventData) {
  Wexmoor::QVPlugins::QVPAnalytics::LogEvent(eventName, eventData ? &*eventData : nullptr, false, false);
}

}  // namespace Quillfen::GameServices::SessionState::Sample
