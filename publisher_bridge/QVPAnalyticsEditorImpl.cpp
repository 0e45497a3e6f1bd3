/*
 * Writes analytics events to the log instead of sending them; the other operations of this
 * implementation are answered inline in the header.
 */
#include "publisher_bridge/QVPAnalytics.h"

#include "engine/support/format.h"
#include "engine/support/log.h"
#include "publisher_bridge/QVPInternal.h"

namespace Wexmoor::QVPlugins {

using engine::BoxedMap;
using detail::params_json;

// The targets and the internal flag are left out of the log line.
void QVPAnalyticsEditorImpl::LogEvent(std::int64_t, std::string_view eventName, const BoxedMap* eventParams, bool timed, bool) {
  engine::log::info("QVPAnalytics::EditorImpl::LogEvent: eventName: " + std::string(eventName) + "\neventParams: " +
                    params_json(eventParams) + "\ntimed: " + engine::format_bool(timed));
}

}  // namespace Wexmoor::QVPlugins
