// Outside JSON nested far too deep is refused with a clear error instead of overflowing the
// stack in whatever walks the tree later; text inside strings does not count.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/bundle.h"
#include "engine/support/json.h"
#include "engine/support/log.h"

namespace {

std::string Nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

}  // namespace

TEST(JsonLimits, NestingUpToTheLimitParsesAndBeyondItIsRefused) {
  EXPECT_TRUE(engine::parse_json(Nested(engine::kJsonMaxDepth)).has_value());
  EXPECT_FALSE(engine::parse_json(Nested(engine::kJsonMaxDepth + 1)).has_value());
  EXPECT_FALSE(engine::parse_ordered_json(Nested(100000)).has_value()) << "a 200 KB text, far too deep";
  EXPECT_TRUE(engine::json_too_deep(Nested(100000)));
  const std::string brackets_in_text = "{\"a\":\"" + std::string(5000, '[') + "\\\"" + "\"}";
  EXPECT_FALSE(engine::json_too_deep(brackets_in_text));
  EXPECT_TRUE(engine::parse_json(brackets_in_text).has_value());
}

TEST(JsonLimits, ADeepBundleIsRefusedWithItsReason) {
  engine::LogCapture log;
  std::string deep = "{\"assets\":{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}}";
  EXPECT_EQ(engine::AssetBundle::load_from_text(deep, "deep"), nullptr);
  EXPECT_TRUE(log.contains("AssetBundle: the bundle 'deep' is nested deeper than 512 levels"));
}
