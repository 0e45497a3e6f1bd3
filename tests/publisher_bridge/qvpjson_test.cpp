#include "publisher_bridge/QVPJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "engine/support/log.h"

namespace engine {
// Readable failure messages: the kind and the written form.
void PrintTo(const Boxed& value, std::ostream* os) {
  *os << "kind " << static_cast<int>(value.kind()) << ": "
      << Wexmoor::QVPlugins::QVPJson::Serialize(value);
}
}  // namespace engine

namespace {

using engine::Boxed;
using engine::BoxedList;
using engine::BoxedMap;
using engine::LogCapture;
using Wexmoor::QVPlugins::QVPJson;

constexpr const char* kWrongFormat = "QVPJson::Deserialize: Wrong json format";

Boxed L(std::int64_t v) { return Boxed(v); }

struct ReadCase {
  std::string json;
  Boxed expected;
};

TEST(QVPJsonDeserialize, ReadsValidTextsIntoBoxedValuesWithoutLogging) {
  const std::vector<ReadCase> cases = {
      // Members keep their order; integers are 64-bit, numbers with a point doubles.
      {R"({"a":1,"b":1.5,"c":[true,null],"d":"x\u0041"})",
       BoxedMap{{"a", L(1)}, {"b", 1.5}, {"c", BoxedList{true, nullptr}}, {"d", "xA"}}},
      {R"({"z":"last","a":"first"})", BoxedMap{{"z", "last"}, {"a", "first"}}},
      // A later duplicate key replaces the earlier value where it stood.
      {R"({"a":1,"b":2,"a":3})", BoxedMap{{"a", L(3)}, {"b", L(2)}}},
      {"{}", BoxedMap{}},
      {"[]", BoxedList{}},
      {R"({"a":{"b":[{}, []]},"c":false})",
       BoxedMap{{"a", BoxedMap{{"b", BoxedList{BoxedMap{}, BoxedList{}}}}}, {"c", false}}},
      // Blanks, tabs, line feeds and carriage returns between tokens; the whole text is trimmed.
      {" \t\r\n{ \"a\" :\r\n\t1 , \"b\":[ 1 ,2 ] }\n ", BoxedMap{{"a", L(1)}, {"b", BoxedList{L(1), L(2)}}}},
      {"\xC2\xA0\xE3\x80\x80[1]\xE2\x80\xA8\x0B", BoxedList{L(1)}},
      {"\xEF\xBB\xBF{\"a\":true}", BoxedMap{{"a", true}}},
      // Array leniency: stray colons and repeated or leading commas are skipped, commas optional.
      {"[1:2]", BoxedList{L(1), L(2)}},
      {"[,1,,2]", BoxedList{L(1), L(2)}},
      {"[1 2 \"x\"]", BoxedList{L(1), L(2), "x"}},
      {R"({"a":1 "b":2})", BoxedMap{{"a", L(1)}, {"b", L(2)}}},
      {R"([true"x"null])", BoxedList{true, "x", nullptr}},
      // Text after a complete value is not read (an object's own rule aside).
      {"[1] x", BoxedList{L(1)}},
      {"{}}", BoxedMap{}},
      {"{}]", BoxedMap{}},
      {"{},", BoxedMap{}},
      {"1 2", L(1)},
      // Top-level scalars.
      {"true", true},
      {"false", false},
      {"\"hi\"", "hi"},
      {"null", nullptr},
      // Strings: escapes, dropped unknown escapes, unterminated strings.
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("a\qb\x")", "ab"},
      {"\"x\\\xC3\xA9y\"", "xy"},
      {"\"abc", "abc"},
      {"\"abc\\", "abc"},
      {"\"caf\xC3\xA9 \xF0\x9F\x98\x80\"", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {R"("\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
      {R"("\u0000")", std::string(1, '\0')},
      // Surrogate pairs become one character; lone surrogates the replacement character.
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\uD83D\uDE00!")", "\xF0\x9F\x98\x80!"},
      {R"("\ud83dx")", "\xEF\xBF\xBDx"},
      {R"("\ude00")", "\xEF\xBF\xBD"},
      {R"("\ud83d\u0041")", "\xEF\xBF\xBD" "A"},
      {R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      // Numbers: no point gives a 64-bit integer when the value is one exactly.
      {"0", L(0)},
      {"-0", L(0)},
      {"007", L(7)},
      {"-42", L(-42)},
      {"9223372036854775807", L(std::numeric_limits<std::int64_t>::max())},
      {"-9223372036854775808", L(std::numeric_limits<std::int64_t>::min())},
      {"1e5", L(100000)},
      {"1E+2", L(100)},
      {"100e-2", L(1)},
      {"0e999999999999", L(0)},
      // ... otherwise a double: integers beyond 64 bits keep their magnitude.
      {"9223372036854775808", 9223372036854775808.0},
      {"-9223372036854775809", -9223372036854775808.0},
      {"123456789012345678901234567890", 123456789012345678901234567890.0},
      {"1e19", 1e19},
      {"12e-1", 1.2},
      // A decimal point always gives a double.
      {"1.0", 1.0},
      {"1.5", 1.5},
      {"-0.25", -0.25},
      {"1.", 1.0},
      {"-.5", -0.5},
      {"1.5e3", 1500.0},
      {"2.5E-3", 0.0025},
      {"0.1", 0.1},
      {"[1.7976931348623157e308]", BoxedList{1.7976931348623157e308}},
      // Too small for a double: zero of its sign.
      {"1e-400", 0.0},
      {"0.0e99999", 0.0},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.json);
    LogCapture log;
    EXPECT_EQ(QVPJson::Deserialize(c.json), c.expected);
    EXPECT_TRUE(log.texts().empty());
  }
  // Negative zero keeps its sign.
  const Boxed negative_zero = QVPJson::Deserialize("-0.0");
  ASSERT_TRUE(negative_zero.is_double());
  EXPECT_TRUE(std::signbit(*negative_zero.as_double()));
}

TEST(QVPJsonDeserialize, MalformedTextLogsTheWrongFormatLineOnceAndGivesNull) {
  const std::vector<std::string> cases = {
      // A comma directly followed by a closing brace or bracket.
      "[1,2,]",
      "[1, \n ]",
      "[1,}",
      R"({"a":1,})",
      R"({"a":1,])",
      "{,}",
      "[[],]",
      // An object followed by anything but a comma, a closing brace or bracket, or the end.
      R"({"a":1} x)",
      R"({"a":1}{"b":2})",
      R"({"a":1}"x")",
      R"({"a":1} 5)",
      R"({"a":1}:)",
      R"([{"a":1} {"b":2}])",
      R"({"a":{"b":1} "c":2})",
      R"({"a":{} [1]})",
      // Numbers that cannot be read (they are never silently zero).
      "1.2.3",
      "-",
      "--1",
      "12abc",
      "[1, 2x]",
      "1e",
      "1e+",
      "0x10",
      "1-",
      "-Infinity",
      R"({"n":1/2})",
      // Numbers beyond a double's range.
      "1e400",
      "-1e309",
      "[1.5e999]",
      "1" + std::string(400, '0'),
      // \u escapes without four hexadecimal digits.
      R"("\u12")",
      R"("\u12G4")",
      R"("\u)",
      R"(["\uD83D\uDE0"])",
  };
  for (const std::string& json : cases) {
    SCOPED_TRACE(json);
    LogCapture log;
    EXPECT_TRUE(QVPJson::Deserialize(json).is_null());
    EXPECT_EQ(log.texts(engine::LogLevel::Info), std::vector<std::string>{kWrongFormat});
    EXPECT_EQ(log.texts().size(), 1u);
  }
}

TEST(QVPJsonDeserialize, UnreadableButUnreportedTextGivesNullWithoutALogLine) {
  const std::vector<std::string> cases = {
      "",
      " \t\r\n ",
      // A key without a colon, a key that is not a string.
      R"({"a" 1})",
      R"({1:2})",
      R"({true:1})",
      R"({{}:1})",
      R"({"a":{"b" 1},"c":2})",
      // Unknown words.
      "foo",
      "True",
      "+1",
      ".5",
      "[1, foo]",
      R"({"a":nul})",
      "[truex]",
      // The text ends inside a container.
      R"({"a":1)",
      "[1,2",
      "[",
      R"({"a")",
      R"({"a":)",
      R"(["x",)",
      // Punctuation where a value belongs.
      "}",
      "]",
      ":",
      "[1}",
      R"({"a":})",
      R"({"a":,"b":1})",
      R"({"a":1])",
  };
  for (const std::string& json : cases) {
    SCOPED_TRACE(json);
    LogCapture log;
    EXPECT_TRUE(QVPJson::Deserialize(json).is_null());
    EXPECT_TRUE(log.texts().empty());
  }
  LogCapture log;
  EXPECT_TRUE(QVPJson::Deserialize(std::string_view{}).is_null());
  EXPECT_TRUE(log.texts().empty());
}

TEST(QVPJsonDeserialize, NestingBeyondTheDepthLimitIsMalformedNotACrash) {
  const std::size_t limit = QVPJson::kMaxDepth;
  {
    LogCapture log;
    const Boxed deepest = QVPJson::Deserialize(std::string(limit, '[') + std::string(limit, ']'));
    EXPECT_TRUE(deepest.is_list());
    EXPECT_TRUE(log.texts().empty());
  }
  const std::vector<std::string> too_deep = {
      std::string(limit + 1, '[') + std::string(limit + 1, ']'),
      std::string(1'000'000, '['),
  };
  std::string objects;
  for (int i = 0; i < 100'000; ++i) objects += "{\"a\":";
  for (const std::string& json : {too_deep[0], too_deep[1], objects}) {
    LogCapture log;
    EXPECT_TRUE(QVPJson::Deserialize(json).is_null());
    EXPECT_EQ(log.texts(), std::vector<std::string>{kWrongFormat});
  }
}

struct WriteCase {
  Boxed value;
  std::string json;
};

TEST(QVPJsonSerialize, WritesCompactJson) {
  const std::vector<WriteCase> cases = {
      {Boxed(), "null"},
      {true, "true"},
      {false, "false"},
      {-5, "-5"},
      {L(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      // Floats in the shortest form that reads back as the same float.
      {0.1f, "0.1"},
      {1.5f, "1.5"},
      {1e20f, "1E+20"},
      {16777216.0f, "16777216"},
      {0.1, "0.1"},
      {5.0, "5"},
      {0.0001, "0.0001"},
      {1e-7, "1E-07"},
      {1e15, "1E+15"},
      {-0.0, "-0"},
      // NaN and infinities have no JSON form and are written as null.
      {std::numeric_limits<float>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      // Text: the named escapes, \u for any other code unit outside 32..126.
      {"a\"b\\c/d", R"("a\"b\\c/d")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f\u007f")"},
      {std::string(1, '\0'), R"("\u0000")"},
      {" ~", R"(" ~")"},
      {"caf\xC3\xA9 \xE2\x82\xAC", R"("caf\u00e9 \u20ac")"},
      {"\xF0\x9F\x98\x80", R"("\ud83d\ude00")"},
      // Bytes that are not UTF-8 are written as the replacement character.
      {"\xFF", R"("\ufffd")"},
      {"a\xE2\x82", R"("a\ufffd")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
      // Containers keep their order; keys are escaped like any text.
      {BoxedList{}, "[]"},
      {BoxedMap{}, "{}"},
      {BoxedList{1, "x", nullptr, BoxedList{true}}, R"([1,"x",null,[true]])"},
      {BoxedMap{{"z", 1}, {"a", BoxedMap{{"k\"", 2.5}}}}, R"({"z":1,"a":{"k\"":2.5}})"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(QVPJson::Serialize(c.value), c.json);
  }
}

TEST(QVPJsonSerialize, OutputIsAlwaysJson) {
  const Boxed value = BoxedMap{
      {"nan", std::numeric_limits<double>::quiet_NaN()},
      {"inf", BoxedList{std::numeric_limits<float>::infinity(), 1e300, 1e-30f}},
      {"text", std::string("\x00\x01\xFF\"\\", 5)},
  };
  const std::string json = QVPJson::Serialize(value);
  EXPECT_TRUE(nlohmann::json::accept(json)) << json;
  EXPECT_TRUE(QVPJson::Deserialize(json).is_map());
}

TEST(QVPJsonRoundTrip, WrittenTextReadsBackAsTheSameValue) {
  const Boxed value = BoxedMap{
      {"event", "level_end"},
      {"level", L(12)},
      {"big", L(std::numeric_limits<std::int64_t>::max())},
      {"ratio", 0.08},
      {"third", 1.0 / 3.0},
      {"tiny", 2.5e-10},
      {"huge", 1.2345678901234567e200},
      {"flags", BoxedList{true, false, nullptr}},
      {"text", "quote \" slash \\ tab \t nul " + std::string(1, '\0') +
                   " e\xC3\xA9 smile \xF0\x9F\x98\x80 del \x7f"},
      {"nested", BoxedMap{{"list", BoxedList{BoxedMap{}, BoxedList{}, "x"}}}},
  };
  const std::string json = QVPJson::Serialize(value);
  EXPECT_TRUE(nlohmann::json::accept(json)) << json;
  EXPECT_EQ(QVPJson::Deserialize(json), value) << json;
  // Written text is plain ASCII.
  for (char c : json) EXPECT_TRUE(c >= 32 && c <= 126) << json;
}

TEST(QVPJsonRoundTrip, ReadTextWritesBackCompactly) {
  const std::string json = R"({ "b" : [1, 2.5, "\u00e9"], "a" : {"c": null} })";
  EXPECT_EQ(QVPJson::Serialize(QVPJson::Deserialize(json)),
            R"({"b":[1,2.5,"\u00e9"],"a":{"c":null}})");
}

}  // namespace
