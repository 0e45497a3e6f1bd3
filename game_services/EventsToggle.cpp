/*
 * Loads the calendar-override record once from a config file and answers lookups from a static
 * copy. Init takes the remote configuration entry, parses its text as a map, reads the file that
 * the map's first text entry leads to, and passes the contents to EventsOverride::FromJson. A
 * failure at any step is logged and leaves the held record as it was.
 */
#include "game_services/EventsToggle.h"

#include <string>

#include "engine/support/log.h"
#include "game_services/core/internal/LocalConfigFile.h"
#include "publisher_bridge/QVPJson.h"

namespace Quillfen::GameServices {

EventsOverride EventsToggle::_eventsOverride;
bool EventsToggle::_isInitialized = false;

namespace {

std::optional<std::string> calendar_file_text(const engine::BoxedMap* remoteConfig) {
  const engine::Boxed* entry = remoteConfig ? remoteConfig->find("fileConfig_calendar_override") : nullptr;
  if (!entry || entry->is_null()) {
    engine::log::warning("EventsToggle: failed to get fileConfig_calendar_override");
    return std::nullopt;
  }
  engine::log::info("EventsToggle: fileConfig_calendar_override = " + entry->to_display_text());
  const engine::BoxedMap* object = nullptr;
  // Must live as long as object, which points into it.
  engine::Boxed parsed;
  // Only a text value is parsed; an entry of another kind leaves object null and ends in the parse
  // warning below.
  if (const std::string* text = entry->as_text()) {
    parsed = Wexmoor::QVPlugins::QVPJson::Deserialize(*text);
    object = parsed.as_map();
  }
  if (!object) {
    engine::log::warning("EventsToggle: failed to parse fileConfig_calendar_override");
    return std::nullopt;
  }
  std::optional<std::string> text;
  if (auto first = Core::Internal::FirstTextEntry(*object)) {
    engine::log::info("EventsToggle: will return contents for " + first->first);
    std::string error;
    text = Core::Internal::ReadConfigFile(first->second, error);
  }
  if (!text) engine::log::warning("EventsToggle: failed to load events");
  return text;
}

}  // namespace

void EventsToggle::Init(const engine::BoxedMap* remoteConfig) {
  // Set before loading, so a failed load still counts as initialized and readers then get the
  // record held so far without the usage error.
  _isInitialized = true;
  const std::optional<std::string> text = calendar_file_text(remoteConfig);
  std::optional<EventsOverride> record = text ? EventsOverride::FromJson(*text) : std::nullopt;
  if (!record) {
    engine::log::error("EventsToggle: failed to parse events toggle json");
    return;
  }
  _eventsOverride = std::move(*record);
}

const EventsOverride& EventsToggle::GetEventsOverride() {
  // Early use is only logged; the caller still gets a valid reference, to an empty record at
  // first.
  if (!_isInitialized) engine::log::error("EventsToggle: usage before initialization");
  return _eventsOverride;
}

std::optional<EventData> EventsToggle::GetEventById(std::string_view eventId) {
  // Ids are compared exactly, case included, and the earliest of several duplicates wins. The
  // caller gets a copy, so a later Init does not change it.
  for (const EventData& e : _eventsOverride.events)
    if (e.eventId == eventId) return e;
  return std::nullopt;
}

Core::Support::ServiceClass EventsToggle::Declaration() {
  namespace S = Core::Support;
  S::ServiceClass c("EventsToggle");
  c.GameService(ModuleName).Init(S::Method("Init", &EventsToggle::Init, S::RemoteConfig("remoteConfig")));
  return c;
}

void EventsToggle::ResetForTests() {
  _eventsOverride = {};
  _isInitialized = false;
}

}  // namespace Quillfen::GameServices
