/*
 * Checks a value type that holds one of several kinds of value, and the list and map built from
 * it. The tests cover which kind a C++ argument turns into, which accessors answer for a kind,
 * when two values are equal, how a map orders its keys and how values are printed. The kind is
 * part of the value: an int and a 64-bit integer holding the same number are not equal.
 */
#include "engine/support/boxed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using engine::Boxed;
using engine::BoxedList;
using engine::BoxedMap;
using Kind = engine::Boxed::Kind;

TEST(Boxed, ConstructorsPickTheKindOfTheirArgument) {
  const char* no_text = nullptr;
  const std::string text = "s";
  struct Case {
    Boxed value;
    Kind kind;
  };
  // A null const char* has to become Null rather than text, and "x" must not turn into a bool, a
  // conversion C++ offers for pointers. An unsigned int is stored as Int64 since its range does
  // not fit in 32 signed bits.
  const std::vector<Case> cases = {
      {Boxed(), Kind::Null},
      {nullptr, Kind::Null},
      {no_text, Kind::Null},
      {true, Kind::Bool},
      {1, Kind::Int32},
      {static_cast<short>(1), Kind::Int32},
      {1u, Kind::Int64},
      {std::int64_t{1}, Kind::Int64},
      {1LL, Kind::Int64},
      {1.0f, Kind::Float},
      {1.0, Kind::Double},
      {"x", Kind::Text},
      {text, Kind::Text},
      {std::string_view("x"), Kind::Text},
      {BoxedList{1, 2}, Kind::List},
      {BoxedMap{{"a", 1}}, Kind::Map},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].value.kind(), cases[i].kind);
  }
}

TEST(Boxed, AccessorsAnswerOnlyForTheirKindAndWidenNumbers) {
  const Boxed i32 = 7;
  const Boxed i64 = std::int64_t{1} << 40;
  const Boxed f = 0.5f;
  const Boxed text = "hello";
  EXPECT_EQ(i32.as_int32(), 7);
  // The exact accessors answer nothing for another kind, even for a narrower integer. as_integer
  // takes both integer kinds, and as_number refuses text.
  EXPECT_FALSE(i32.as_int64());
  EXPECT_FALSE(i32.as_double());
  EXPECT_EQ(i32.as_integer(), 7);
  EXPECT_EQ(i64.as_integer(), std::int64_t{1} << 40);
  EXPECT_EQ(f.as_number(), 0.5);
  EXPECT_FALSE(f.as_integer());
  EXPECT_FALSE(text.as_number());
  ASSERT_NE(text.as_text(), nullptr);
  EXPECT_EQ(*text.as_text(), "hello");
  EXPECT_EQ(i32.as_text(), nullptr);
  EXPECT_EQ(text.as_map(), nullptr);
  EXPECT_TRUE(i32.is_integer() && i32.is_number() && !f.is_integer() && f.is_number());
}

TEST(Boxed, EqualityNeedsTheSameKindAndValue) {
  EXPECT_EQ(Boxed(1), Boxed(1));
  EXPECT_NE(Boxed(1), Boxed(std::int64_t{1}));
  EXPECT_NE(Boxed(1.0f), Boxed(1.0));
  EXPECT_NE(Boxed("1"), Boxed(1));
  EXPECT_EQ(Boxed(), Boxed(nullptr));
  EXPECT_EQ(Boxed(BoxedList{1, "a"}), Boxed(BoxedList{1, "a"}));
  EXPECT_NE(Boxed(BoxedList{1, "a"}), Boxed(BoxedList{"a", 1}));
  // Maps compare in order, since their order is written.
  EXPECT_EQ(Boxed(BoxedMap{{"a", 1}, {"b", 2}}), Boxed(BoxedMap{{"a", 1}, {"b", 2}}));
  EXPECT_NE(Boxed(BoxedMap{{"a", 1}, {"b", 2}}), Boxed(BoxedMap{{"b", 2}, {"a", 1}}));
}

TEST(BoxedMap, KeepsInsertionOrderAndReplacesInPlace) {
  BoxedMap map{{"z", 1}, {"a", 2}, {"z", 3}};  // the later "z" replaces the first
  map.set("m", "x");
  map.set("a", 4);
  map["new"] = true;
  // Looking up a present key with [] returns the stored value and adds nothing, so the key list
  // below has "z" once, in its first place.
  Boxed& existing = map["z"];
  EXPECT_EQ(existing, Boxed(3));

  std::vector<std::string> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m", "new"}));
  EXPECT_EQ(*map.find("a"), Boxed(4));
  EXPECT_EQ(map.find("missing"), nullptr);

  EXPECT_TRUE(map.erase("a"));
  EXPECT_FALSE(map.erase("a"));
  keys.clear();
  for (const auto& [key, value] : map) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"z", "m", "new"}));
  EXPECT_EQ(map.size(), 3u);
  EXPECT_FALSE(map.contains("a"));
}

TEST(Boxed, DisplayTextPrintsValuesTheWayTheSystemLogsThem) {
  struct Case {
    Boxed value;
    std::string text;
  };
  // Null prints as empty text, so the map entry n ends after its colon and space. One third shows
  // why a float is printed with its own digits: widened to double first, it would show digits
  // beyond 0.33333334.
  const std::vector<Case> cases = {
      {Boxed(), ""},
      {true, "True"},
      {false, "False"},
      {-12, "-12"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
      {"as is", "as is"},
      // Numbers as the shared number formatting prints them; a float with float digits.
      {0.1f, "0.1"},
      {1.0f / 3.0f, "0.33333334"},
      {1e20f, "1E+20"},
      {0.08, "0.08"},
      {5.0, "5"},
      {-1.5, "-1.5"},
      {1.0 / 3.0, "0.3333333333333333"},
      {-0.0, "-0"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<float>::infinity(), "-Infinity"},
      // Containers show their items.
      {BoxedList{1, "a", true}, "[1, a, True]"},
      {BoxedMap{{"k", 0.5}, {"n", nullptr}}, "{k: 0.5, n: }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value.to_display_text(), c.text);
  }
}

}  // namespace
