// Number formatting, dates, the calendar clock, the random source and GUIDs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "engine/support/dates.h"
#include "engine/support/format.h"
#include "engine/support/guid.h"
#include "engine/support/json.h"
#include "engine/support/log.h"
#include "engine/support/random.h"

namespace engine {
namespace {

// Expected texts use the fewest digits that still read back as the same float, so 1.0f / 3 needs
// eight: 0.33333334. Small and large values switch to an exponent with a sign and at least two
// digits: 1e-5f is still written out as 0.00001, while 1e-7f becomes 1E-07. Negative zero keeps
// its sign.
TEST(SupportFormat, FloatTable) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::pair<float, const char*> table[] = {
      {0.1f, "0.1"},       {5.0f, "5"},          {0.08f, "0.08"},      {0.25f, "0.25"},
      {-1.5f, "-1.5"},     {100000.0f, "100000"}, {0.0f, "0"},          {-0.0f, "-0"},
      {1.0f / 3, "0.33333334"}, {16777216.0f, "16777216"}, {123.456f, "123.456"},
      {1e-5f, "0.00001"},  {1.5e-5f, "0.000015"}, {1e-7f, "1E-07"},    {1.5e-7f, "1.5E-07"},
      {1e20f, "1E+20"},    {-3.4028235e38f, "-3.4028235E+38"},
      {std::nanf(""), "NaN"}, {inf, "Infinity"}, {-inf, "-Infinity"},
  };
  for (auto [value, text] : table) {
    EXPECT_EQ(format_float(value), text);
    // NaN is unequal to itself, so the read-back comparison is limited to finite values.
    if (std::isfinite(value)) {
      EXPECT_EQ(std::stof(format_float(value)), value) << text;  // reads back exactly
    }
  }
}

// Doubles switch to the exponent form at 1e15: 1e14 and 123456789012345.6 are still written out,
// 1e15 is 1E+15. A float passed in is widened first, which is why 0.1f shows the digits
// 0.10000000149011612 here and not 0.1.
TEST(SupportFormat, DoubleTable) {
  const std::pair<double, const char*> table[] = {
      {0.1, "0.1"}, {0.1f, "0.10000000149011612"}, {5.0, "5"}, {1e14, "100000000000000"},
      {123456789012345.6, "123456789012345.6"}, {1e15, "1E+15"}, {2.5e-6, "2.5E-06"},
      {-42.125, "-42.125"},
  };
  for (auto [value, text] : table) EXPECT_EQ(format_double(value), text);
}

TEST(SupportFormat, FloatsReachJsonAsFloatDigits) {
  // JSON numbers are dumped as doubles, so a plainly widened 0.1f would show its long tail of
  // digits. The conversion picks the double whose short text matches the float's, and casting that
  // double back to float loses nothing.
  Json j = {{"f", float_to_shortest_double(0.1f)}, {"g", float_to_shortest_double(0.3f)}};
  EXPECT_EQ(j.dump(), "{\"f\":0.1,\"g\":0.3}");
  EXPECT_EQ(static_cast<float>(float_to_shortest_double(0.3f)), 0.3f);
}

TEST(SupportFormat, FormatTextPositionalWithHouseValueStyle) {
  EXPECT_EQ(format_text("{0}{1}", "storage_data.", 4), "storage_data.4");
  EXPECT_EQ(format_text("{1} before {0}", "a", "b"), "b before a");
  EXPECT_EQ(format_text("ok={0} value={1} d={2}", true, 0.08f, 0.5), "ok=True value=0.08 d=0.5");
  EXPECT_EQ(format_bool(false), std::string("False"));
  // The capture has to exist before the call, because the bad index is reported as a log line and
  // not as an exception. With one argument, index 3 has no value: the placeholder stays in the
  // text and one error is logged.
  LogCapture capture;
  EXPECT_EQ(format_text("{3}", 1), "{3}");
  EXPECT_EQ(capture.texts(LogLevel::Error).size(), 1u);
}

TEST(SupportDates, RoundTripsUtcOffsetAndUnspecified) {
  const char* texts[] = {
      "2026-12-27T12:03:05.1234567Z",   "2026-12-27T12:03:05.1234567+01:00",
      "2026-03-01T10:15:00.0000000+02:00", "2026-03-01T10:15:00.0000000-05:30",
      "2024-02-29T23:59:59.9999999Z",   "0001-01-01T00:00:00.0000000Z",
      "9999-12-31T23:59:59.9999999Z",   "2026-12-27T12:03:05.1234567",
      "2026-06-01T00:00:00.0000000+00:00",
  };
  // Formatting must give back the exact input, including all seven fraction digits and the way the
  // zone was written: "+00:00" does not turn into "Z", and a text without a zone stays without
  // one.
  for (const char* text : texts) {
    auto parsed = parse_iso8601(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_EQ(format_iso8601(*parsed), text);
  }
  // 12:03:05 at +01:00 is 11:03:05 UTC, so both values hold the same instant. The kind and the
  // offset are kept beside the instant, which lets the original local time be written again.
  auto utc = parse_iso8601("2026-12-27T11:03:05.1234567Z").value();
  auto plus1 = parse_iso8601("2026-12-27T12:03:05.1234567+01:00").value();
  EXPECT_EQ(utc.instant, plus1.instant);  // the same moment
  EXPECT_EQ(plus1.kind, DateKind::Offset);
  EXPECT_EQ(plus1.offset, std::chrono::minutes{60});
  EXPECT_EQ(parse_iso8601("2026-12-27T12:03:05.1234567")->kind, DateKind::Unspecified);
  EXPECT_EQ(format_iso8601_utc(min_instant()), "0001-01-01T00:00:00.0000000Z");
  EXPECT_EQ(format_iso8601_utc(max_instant()), "9999-12-31T23:59:59.9999999Z");
}

TEST(SupportDates, ParsesShorterFormsAndRefusesBadOnes) {
  // Parts left out are filled with zeros: "12:03" gets zero seconds, a bare date becomes midnight,
  // and ".5" is padded to ".5000000". A space in place of the T and an offset without its colon
  // are read too, but the output uses the full form.
  const std::pair<const char*, const char*> accepted[] = {
      {"2026-12-27T12:03:05Z", "2026-12-27T12:03:05.0000000Z"},
      {"2026-12-27T12:03:05.5Z", "2026-12-27T12:03:05.5000000Z"},
      {"2026-12-27T12:03:05.123+0100", "2026-12-27T12:03:05.1230000+01:00"},
      {"2026-12-27 12:03:05", "2026-12-27T12:03:05.0000000"},
      {"2026-12-27T12:03", "2026-12-27T12:03:00.0000000"},
      {"2026-12-27", "2026-12-27T00:00:00.0000000"},
  };
  for (auto [text, formatted] : accepted) {
    auto parsed = parse_iso8601(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_EQ(format_iso8601(*parsed), formatted);
  }
  // Refusals cover calendar and syntax alike: 2026 is no leap year, so February 29 fails; hour 24,
  // minute 60 and year 0000 are out of range; a dot needs one to seven digits after it; and
  // anything left over after the zone spoils the whole text.
  for (const char* bad : {"", "2026", "2026-13-01T00:00:00Z", "2026-02-29T00:00:00Z", "2026-12-27T24:00:00Z",
                          "2026-12-27T12:60:00Z", "2026-12-27T12:03:05.Z", "2026-12-27T12:03:05.12345678Z",
                          "2026-12-27T12:03:05+15:00", "2026-12-27T12:03:05Zjunk", "0000-01-01T00:00:00Z",
                          "26-12-27", "2026-12-27T12:03:05 +01:00", "not a date"})
    EXPECT_FALSE(parse_iso8601(bad).has_value()) << bad;
}

TEST(SupportDates, CalendarClockCanBeFixedAndMoved) {
  const Instant at = parse_iso8601("2001-03-01T08:15:00Z")->instant;
  // The overrides are static state shared by the whole process. Advancing two hours moves 08:15 to
  // 10:15 UTC, and the 120 minute local offset then shows the same instant as 12:15.
  CalendarClock::set_override(at);
  CalendarClock::set_local_offset_override(std::chrono::minutes{120});
  EXPECT_EQ(CalendarClock::now(), at);
  CalendarClock::advance(std::chrono::hours{2});
  EXPECT_EQ(format_iso8601_utc(CalendarClock::now()), "2001-03-01T10:15:00.0000000Z");
  EXPECT_EQ(format_iso8601(CalendarClock::now_local()), "2001-03-01T12:15:00.0000000+02:00");
  // Both overrides must be cleared before the test ends, or later code in the same run would still
  // see a clock set in 2001.
  CalendarClock::set_override(std::nullopt);
  CalendarClock::set_local_offset_override(std::nullopt);
  EXPECT_GT(CalendarClock::now(), at);  // back on the system clock
}

// A line reaches something while standard error is on or a sink is added; with neither, nothing
// reads it and callers may skip building it.
TEST(SupportLog, HasOutputWhileStandardErrorOrASinkTakesLines) {
  // The switch belongs to the whole process, so its value is saved here and put back on the last
  // line.
  const bool was = log::stderr_enabled();
  log::set_stderr_enabled(false);
  EXPECT_FALSE(log::has_output());
  {
    LogCapture first;
    EXPECT_TRUE(log::has_output());
    { LogCapture second; }
    // Ending the inner capture removes its own sink alone; the outer one still takes lines, so
    // output stays on.
    EXPECT_TRUE(log::has_output());
  }
  EXPECT_FALSE(log::has_output());
  log::set_stderr_enabled(true);
  EXPECT_TRUE(log::has_output());
  log::set_stderr_enabled(was);
}

TEST(SupportRandom, SameSeedSameSequence) {
  // Each round mixes integer, float and unit draws, 150 numbers in all, so equal vectors show that
  // the three kinds advance the seeded stream in the same way each time.
  auto draw = [] {
    std::vector<double> out;
    for (int i = 0; i < 50; ++i) {
      out.push_back(Random::range_int(0, 1000));
      out.push_back(Random::range_float(-2.0f, 3.0f));
      out.push_back(Random::value());
    }
    return out;
  };
  Random::seed(1234);
  auto first = draw();
  Random::seed(1234);
  EXPECT_EQ(draw(), first);
  Random::seed(1235);
  EXPECT_NE(draw(), first);
  // The algorithm is fixed (xoshiro256** from splitmix64): these numbers hold on every platform.
  RandomStream raw(42);
  EXPECT_EQ(raw.next_u64(), 1546998764402558742ULL);
  EXPECT_EQ(raw.next_u64(), 0x6104d9866d113a7eULL);
  RandomStream mapped(42);
  // An integer draw is the raw number modulo the width of the range, plus the lower end:
  // 1546998764402558742 % 1000 is 742. For -5 to 5 the width is 10, so the remainder 0 to 9 is
  // shifted down by 5.
  EXPECT_EQ(mapped.range_int(0, 1000), 742);
  EXPECT_EQ(mapped.range_int(-5, 5), 0x6104d9866d113a7eLL % 10 - 5);
  // A unit draw takes the top 24 bits of the raw number and divides by 16777215, the largest
  // 24-bit value, so both 0 and 1 can come out.
  EXPECT_EQ(mapped.value(), static_cast<float>(0xae17533239e499a1ULL >> 40) / 16777215.0f);
}

TEST(SupportRandom, RangeRules) {
  RandomStream s(99);
  // An empty or reversed range returns its first argument instead of failing.
  EXPECT_EQ(s.range_int(5, 5), 5);
  EXPECT_EQ(s.range_int(7, 3), 7);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    int v = s.range_int(1, 10);
    ASSERT_GE(v, 1);
    ASSERT_LT(v, 10);  // max excluded
    seen.insert(v);
  }
  // The values 1 to 9 make nine. The fixed seed makes the 2000 draws the same on each run, so this
  // count cannot fail by chance.
  EXPECT_EQ(seen.size(), 9u);
  for (int i = 0; i < 1000; ++i) {
    // The width of this range is 4294967295, too large for an int, so it shows that the width is
    // not worked out in int arithmetic.
    int v = s.range_int(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    ASSERT_LT(v, std::numeric_limits<int>::max());
    float f = s.range_float(0.001f, 0.003f);
    ASSERT_GE(f, 0.001f);
    ASSERT_LE(f, 0.003f);
    float g = s.range_float(3.0f, -1.0f);  // ends in either order
    ASSERT_GE(g, -1.0f);
    ASSERT_LE(g, 3.0f);
    float u = s.value();
    ASSERT_GE(u, 0.0f);
    ASSERT_LE(u, 1.0f);
  }
  EXPECT_EQ(s.range_float(2.5f, 2.5f), 2.5f);
}

TEST(SupportGuid, VersionFourLowerCaseAndSeeded) {
  Random::seed(5);
  const std::string a = new_guid();
  const std::string b = new_guid();
  EXPECT_NE(a, b);
  for (const auto& g : {a, b}) {
    // A GUID text is 32 hex digits and four hyphens. Index 14 holds the version digit, and index
    // 19 holds the variant, which is one of 8, 9, a or b.
    ASSERT_EQ(g.size(), 36u);
    EXPECT_TRUE(is_guid_text(g));
    EXPECT_EQ(g[14], '4');
    EXPECT_NE(std::string("89ab").find(g[19]), std::string::npos);
    for (char c : g) EXPECT_FALSE(c >= 'A' && c <= 'Z');
  }
  Random::seed(5);
  // This is the first draw after seeding with no GUID made in between. The same draw is repeated
  // below after new_guid(), so equal values show that GUIDs come from a stream of their own, which
  // the seed also resets.
  const int game_draw = Random::range_int(0, 1 << 30);
  Random::seed(5);
  EXPECT_EQ(new_guid(), a);  // same seed, same identifiers
  EXPECT_EQ(Random::range_int(0, 1 << 30), game_draw);  // and making one left the game stream alone
  EXPECT_FALSE(is_guid_text("not-a-guid"));
}

}  // namespace
}  // namespace engine
