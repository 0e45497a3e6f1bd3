#pragma once
// Calendar instants and their ISO 8601 round-trip text, plus the injectable calendar clock.
//
// Text form, as written by format_iso8601:
//   UTC            "2026-12-27T12:03:05.1234567Z"
//   with offset    "2026-12-27T12:03:05.1234567+01:00"   (the clock reading at that offset)
//   unspecified    "2026-12-27T12:03:05.1234567"         (no zone given)
// Always seven fractional digits. parse_iso8601 reads these, also with 0 to 7 fractional digits
// (more than seven are refused), with a space in place of the 'T', an offset written +HH:MM or
// +HHMM, and a date alone ("2026-12-27", midnight). A date-time without 'Z' or offset is taken
// as a UTC clock reading and marked DateKind::Unspecified, so it formats back the same way.
#include <chrono>
#include <cstdint>
#include <optional>
#include <ratio>
#include <string>
#include <string_view>

namespace engine {

// 100-nanosecond ticks.
using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
// A point in UTC time at tick resolution.
using Instant = std::chrono::sys_time<Ticks>;

enum class DateKind { Utc, Offset, Unspecified };

struct DateTime {
  Instant instant{};                 // the moment, in UTC
  std::chrono::minutes offset{0};    // offset of the written clock reading from UTC (Offset kind)
  DateKind kind = DateKind::Utc;

  static DateTime utc(Instant at) { return {at, std::chrono::minutes{0}, DateKind::Utc}; }
  static DateTime at_offset(Instant at, std::chrono::minutes offset) { return {at, offset, DateKind::Offset}; }

  // The clock reading as written: the instant moved by the offset, read as if it were UTC.
  Instant clock_reading() const { return instant + offset; }

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Earliest and latest representable instants: 0001-01-01T00:00:00 and 9999-12-31T23:59:59.9999999.
Instant min_instant();
Instant max_instant();

// The broken-down fields of a clock reading (read as UTC).
struct CivilTime {
  int year = 1;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int ticks = 0;  // 0 .. 9 999 999, the fraction of the second
};

CivilTime civil_time(Instant reading);
// nullopt when a field is out of range (month 13, 30 February, year 0 or 10000, ...).
std::optional<Instant> from_civil_time(const CivilTime& fields);

std::string format_iso8601(const DateTime& value);
// Same as format_iso8601(DateTime::utc(at)).
std::string format_iso8601_utc(Instant at);

// nullopt on anything that does not match the forms above, or names a field out of range.
std::optional<DateTime> parse_iso8601(std::string_view text);

// The calendar clock for cooldowns, expiry dates and countdowns. It reads the system clock
// unless a test has set an override; advance() moves either. Safe from any thread.
class CalendarClock {
 public:
  static Instant now();
  // now() as a reading in the local time zone (kind Offset, offset local_offset()).
  static DateTime now_local();

  // Fixes now() at the instant (nullopt goes back to the system clock, dropping any advance).
  static void set_override(std::optional<Instant> at);
  // Moves now() forward (or back, with a negative amount).
  static void advance(Ticks amount);

  // The local time zone's offset from UTC at now(), from the system time zone unless overridden.
  static std::chrono::minutes local_offset();
  static void set_local_offset_override(std::optional<std::chrono::minutes> offset);
};

}  // namespace engine
