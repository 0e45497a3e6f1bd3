/*
 * Parses the calendar-override JSON into event records and turns their date texts into time values
 * on request. FromJson is lenient below the root: a missing or wrongly typed field keeps its
 * default, and an element that is not an object is skipped. Dates stay as text in the record, so a
 * bad date shows up only when one of the date getters returns nothing.
 */
#include "game_services/EventData.h"

#include <limits>

#include "engine/support/json.h"

namespace Quillfen::GameServices {

namespace {

std::optional<engine::DateTime> local_date(const std::string& text) {
  auto date = engine::parse_iso8601(text);
  if (!date) return std::nullopt;
  // With a local offset of +120 minutes, "2024-05-01T10:00:00" is first read as 10:00 UTC, moved
  // to 08:00 UTC and then shown at +02:00 as 10:00 again. A text with its own zone keeps its
  // instant and only changes offset.
  const std::chrono::minutes local = engine::CalendarClock::local_offset();
  // A reading without a zone was parsed as UTC; as a local reading it is `local` earlier.
  engine::Instant at = date->kind == engine::DateKind::Unspecified ? date->instant - local : date->instant;
  return engine::DateTime::at_offset(at, local);
}

}  // namespace

std::optional<engine::DateTime> EventData::StartDate() const { return engine::parse_iso8601(startDate); }
std::optional<engine::DateTime> EventData::EndDate() const { return engine::parse_iso8601(endDate); }
std::optional<engine::DateTime> EventData::StartDateInLocal() const { return local_date(startDate); }
std::optional<engine::DateTime> EventData::EndDateInLocal() const { return local_date(endDate); }

std::optional<EventsOverride> EventsOverride::FromJson(std::string_view text) {
  auto root = engine::parse_json(text);
  if (!root || !root->is_object()) return std::nullopt;
  EventsOverride record;
  auto events = root->find("events");
  // An object without an "events" array still gives a record, an empty one, which callers can tell
  // from unusable text.
  if (events == root->end() || !events->is_array()) return record;
  auto text_of = [](const engine::Json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  auto bool_of = [](const engine::Json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_boolean() && it->get<bool>();
  };
  for (const engine::Json& e : *events) {
    if (!e.is_object()) continue;
    EventData data;
    data.eventId = text_of(e, "eventId");
    data.startDate = text_of(e, "startDate");
    data.endDate = text_of(e, "endDate");
    // A duration of 14 is kept; -1, 4000000 or 2.5 leaves the default 0. The upper bound also
    // keeps the narrowing to int lossless.
    if (auto d = e.find("duration"); d != e.end() && d->is_number_integer()) {
      const auto days = d->get<std::int64_t>();
      // A window longer than the calendar is as good as endless.
      if (days >= 0 && days <= 3'650'000) data.duration = static_cast<int>(days);
    }
    data.enabled = bool_of(e, "enabled");
    if (auto subs = e.find("subEvents"); subs != e.end() && subs->is_array())
      for (const engine::Json& s : *subs)
        if (s.is_object()) data.subEvents.push_back({text_of(s, "subEvent"), bool_of(s, "enabled")});
    record.events.push_back(std::move(data));
  }
  return record;
}

}  // namespace Quillfen::GameServices
