/*
 * Converts between UTC tick instants, calendar fields and ISO 8601 text, and keeps a clock that
 * can be fixed or shifted. Formatting splits a clock reading into fields. Parsing fills the same
 * fields, has from_civil_time check them, then takes off the offset to reach UTC. The clock's
 * methods share one state guarded by a mutex.
 */
#include "engine/support/dates.h"

#include <fmt/format.h>

#include <atomic>
#include <ctime>
#include <mutex>

namespace engine {

namespace chr = std::chrono;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly n digits at pos.
bool read_digits(std::string_view s, std::size_t& pos, int n, int& out) {
  if (pos + static_cast<std::size_t>(n) > s.size()) return false;
  int v = 0;
  for (int i = 0; i < n; ++i) {
    char c = s[pos + static_cast<std::size_t>(i)];
    if (!is_digit(c)) return false;
    v = v * 10 + (c - '0');
  }
  // Neither pos nor out changes until all n digits have been read, so a failed read leaves both as
  // they were.
  pos += static_cast<std::size_t>(n);
  out = v;
  return true;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

Instant min_instant() {
  return chr::sys_days{chr::year{1} / chr::January / 1};
}

Instant max_instant() {
  // One tick before year 10000 is the last tick of 9999.
  return Instant{chr::sys_days{chr::year{10000} / chr::January / 1}} - Ticks{1};
}

CivilTime civil_time(Instant reading) {
  // floor, not truncation, keeps the rest non-negative before 1970: one tick before the epoch
  // falls on 1969-12-31 at 23:59:59.9999999.
  const auto day = chr::floor<chr::days>(reading);
  const chr::year_month_day ymd{day};
  Ticks rest = reading - day;
  CivilTime c;
  c.year = static_cast<int>(ymd.year());
  c.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  c.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  c.hour = static_cast<int>(chr::duration_cast<chr::hours>(rest).count());
  // Each unit is taken off before the next is read, so 3723 seconds split into 1 hour, 2 minutes
  // and 3 seconds.
  rest -= chr::hours{c.hour};
  c.minute = static_cast<int>(chr::duration_cast<chr::minutes>(rest).count());
  rest -= chr::minutes{c.minute};
  c.second = static_cast<int>(chr::duration_cast<chr::seconds>(rest).count());
  rest -= chr::seconds{c.second};
  c.ticks = static_cast<int>(rest.count());
  return c;
}

std::optional<Instant> from_civil_time(const CivilTime& f) {
  if (f.year < 1 || f.year > 9999) return std::nullopt;
  // Comes before the casts to unsigned below, where a negative field would wrap.
  if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31) return std::nullopt;
  const chr::year_month_day ymd{chr::year{f.year}, chr::month{static_cast<unsigned>(f.month)},
                                chr::day{static_cast<unsigned>(f.day)}};
  // Applies month lengths and leap years: 2024-02-29 passes, 2023-02-29 does not.
  if (!ymd.ok()) return std::nullopt;
  // Second 60 is refused, so a leap second cannot be given.
  if (f.hour < 0 || f.hour > 23 || f.minute < 0 || f.minute > 59 || f.second < 0 || f.second > 59 ||
      f.ticks < 0 || f.ticks > 9999999)
    return std::nullopt;
  return Instant{chr::sys_days{ymd}} + chr::hours{f.hour} + chr::minutes{f.minute} + chr::seconds{f.second} +
         Ticks{f.ticks};
}

std::string format_iso8601(const DateTime& value) {
  // With an offset the text shows the shifted reading: 11:00 UTC at +60 minutes prints as 12:00
  // followed by "+01:00".
  const CivilTime c = civil_time(value.kind == DateKind::Offset ? value.clock_reading() : value.instant);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:07}", c.year, c.month, c.day, c.hour,
                                c.minute, c.second, c.ticks);
  switch (value.kind) {
    case DateKind::Utc: out += 'Z'; break;
    case DateKind::Unspecified: break;
    case DateKind::Offset: {
      const auto total = value.offset.count();
      // The sign is split off first, so -90 minutes prints as "-01:30" and not with a sign on both
      // parts.
      const auto magnitude = total < 0 ? -total : total;
      out += fmt::format("{}{:02}:{:02}", total < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
      break;
    }
  }
  return out;
}

std::string format_iso8601_utc(Instant at) { return format_iso8601(DateTime::utc(at)); }

std::optional<DateTime> parse_iso8601(std::string_view s) {
  CivilTime f;
  std::size_t pos = 0;
  if (!read_digits(s, pos, 4, f.year) || !expect(s, pos, '-') || !read_digits(s, pos, 2, f.month) ||
      !expect(s, pos, '-') || !read_digits(s, pos, 2, f.day))
    return std::nullopt;
  DateTime result;
  // Stays this way, with a zero offset, unless a 'Z' or an offset is found below.
  result.kind = DateKind::Unspecified;
  if (pos < s.size()) {
    if (s[pos] != 'T' && s[pos] != ' ') return std::nullopt;
    ++pos;
    if (!read_digits(s, pos, 2, f.hour) || !expect(s, pos, ':') || !read_digits(s, pos, 2, f.minute))
      return std::nullopt;
    // Seconds may be left out: "2026-12-27 12:03" is accepted with second 0.
    if (pos < s.size() && s[pos] == ':') {
      ++pos;
      if (!read_digits(s, pos, 2, f.second)) return std::nullopt;
      if (pos < s.size() && s[pos] == '.') {
        ++pos;
        int digits = 0;
        int ticks = 0;
        while (pos < s.size() && is_digit(s[pos])) {
          // The limit of seven digits also keeps ticks at or below 9999999, well within an int.
          if (++digits > 7) return std::nullopt;
          ticks = ticks * 10 + (s[pos] - '0');
          ++pos;
        }
        if (digits == 0) return std::nullopt;
        // Scales to seven places: ".5" reads as 5 and becomes 5000000 ticks.
        for (int i = digits; i < 7; ++i) ticks *= 10;
        f.ticks = ticks;
      }
    }
    if (pos < s.size()) {
      char z = s[pos];
      if (z == 'Z') {
        ++pos;
        result.kind = DateKind::Utc;
      } else if (z == '+' || z == '-') {
        ++pos;
        int oh = 0, om = 0;
        if (!read_digits(s, pos, 2, oh)) return std::nullopt;
        if (pos < s.size() && s[pos] == ':') ++pos;
        if (!read_digits(s, pos, 2, om)) return std::nullopt;
        // Exactly 14:00 is the largest offset accepted in either direction; 14:01 is refused.
        if (oh > 14 || om > 59 || (oh == 14 && om != 0)) return std::nullopt;
        const int total = oh * 60 + om;
        // The sign applies to the whole total, so "-01:30" gives -90, not -60 + 30.
        result.offset = chr::minutes{z == '-' ? -total : total};
        result.kind = DateKind::Offset;
      } else {
        return std::nullopt;
      }
    }
  }
  // Leftover text after a complete form is refused, such as a character following the 'Z'.
  if (pos != s.size()) return std::nullopt;
  auto reading = from_civil_time(f);
  if (!reading) return std::nullopt;
  // 12:00 at +01:00 becomes 11:00 UTC. For the other kinds the offset is zero and the reading is
  // the instant.
  result.instant = *reading - result.offset;
  return result;
}

namespace {

// While fixed is set it is the time and shift is unused; otherwise shift is added to the system
// clock.
struct ClockState {
  std::mutex mutex;
  std::optional<Instant> fixed;
  Ticks shift{0};
  std::optional<chr::minutes> local_offset;
};

ClockState& clock_state() {
  // Allocated and not freed, so the clock still works while static objects are being destroyed at
  // exit.
  static ClockState* s = new ClockState();
  return *s;
}

chr::minutes system_local_offset(Instant at) {
  const std::time_t t = static_cast<std::time_t>(chr::floor<chr::seconds>(at).time_since_epoch().count());
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return chr::minutes{0};
  // tm_gmtoff is in seconds; the division drops any part of a minute.
  return chr::minutes{local.tm_gmtoff / 60};
}

}  // namespace

Instant CalendarClock::now() {
  auto& s = clock_state();
  std::lock_guard lock(s.mutex);
  if (s.fixed) return *s.fixed;
  return chr::time_point_cast<Ticks>(chr::system_clock::now()) + s.shift;
}

DateTime CalendarClock::now_local() {
  const Instant at = now();
  return DateTime::at_offset(at, local_offset());
}

void CalendarClock::set_override(std::optional<Instant> at) {
  auto& s = clock_state();
  std::lock_guard lock(s.mutex);
  s.fixed = at;
  // Clears the shift on every call, so an earlier advance() does not come back once the override
  // is removed.
  s.shift = Ticks{0};
}

void CalendarClock::advance(Ticks amount) {
  auto& s = clock_state();
  std::lock_guard lock(s.mutex);
  if (s.fixed)
    *s.fixed += amount;
  else
    s.shift += amount;
}

chr::minutes CalendarClock::local_offset() {
  {
    auto& s = clock_state();
    std::lock_guard lock(s.mutex);
    if (s.local_offset) return *s.local_offset;
  }
  // The block above has released the lock by now. now() takes the same non-recursive mutex, so
  // calling it inside the block would deadlock.
  return system_local_offset(now());
}

void CalendarClock::set_local_offset_override(std::optional<chr::minutes> offset) {
  auto& s = clock_state();
  std::lock_guard lock(s.mutex);
  s.local_offset = offset;
}

}  // namespace engine
