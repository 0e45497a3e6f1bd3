#pragma once
// The records of the calendar-override file: live events switched on or off for date windows.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/support/dates.h"

namespace Quillfen::GameServices {

struct SubEventData {
  std::string subEvent;
  bool enabled = false;
};

struct EventData {
  std::string eventId;
  std::string startDate;  // ISO 8601
  std::string endDate;    // ISO 8601
  int duration = 0;       // days
  bool enabled = false;
  std::vector<SubEventData> subEvents;

  // The dates as written (an offset or "Z" kept); none when missing or not a date.
  std::optional<engine::DateTime> StartDate() const;
  std::optional<engine::DateTime> EndDate() const;
  // The same dates where a text without a zone is a local clock reading.
  std::optional<engine::DateTime> StartDateInLocal() const;
  std::optional<engine::DateTime> EndDateInLocal() const;
};

struct EventsOverride {
  std::vector<EventData> events;

  // The record of the file's JSON text; none when the text is not a JSON object.
  static std::optional<EventsOverride> FromJson(std::string_view text);
};

}  // namespace Quillfen::GameServices
