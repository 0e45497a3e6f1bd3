#pragma once
// JSON for the engine and the game: nlohmann::json (members sorted) and nlohmann::ordered_json
// (members kept in insertion order, for formats where the order binds). Parsing and writing
// through these helpers never throws.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace engine {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Parses a complete JSON text. Gives nullopt on any syntax error or trailing text.
std::optional<Json> parse_json(std::string_view text);
std::optional<OrderedJson> parse_ordered_json(std::string_view text);

// Writes JSON text (compact when indent is negative). Strings holding invalid UTF-8 are written
// with U+FFFD in place of the bad bytes instead of throwing.
std::string to_json_text(const Json& value, int indent = -1);
std::string to_json_text(const OrderedJson& value, int indent = -1);

}  // namespace engine
