/*
 * Reads JSON records from native messages without letting bad input spread. FromJson accepts only
 * a JSON object, and the typed readers look a field up and return the caller's fallback when the
 * record, the field or the expected type is missing. A reader can therefore be called directly on
 * a failed parse.
 */
#include "publisher_bridge/QVPSupport.h"

#include "engine/support/log.h"

namespace Wexmoor::QVPlugins {

namespace {
// The head of a message for a log line: a native message can be of any length.
std::string Excerpt(std::string_view text) {
  constexpr std::size_t kShown = 200;
  if (text.size() <= kShown) return std::string(text);
  // If a three-byte character fills bytes 198 to 200, text[200] is a continuation byte; the cut
  // steps back to 198 and the character is left out whole.
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole characters only
  return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}
}  // namespace

std::optional<engine::Json> JsonUtilityWrapper::FromJson(std::string_view json) {
  auto parsed = engine::parse_json(json);
  if (!parsed || !parsed->is_object()) {
    engine::log::error("JsonUtilityWrapper::FromJson: cannot read a record from \"" + Excerpt(json) + "\"");
    return std::nullopt;
  }
  return parsed;
}

namespace {
// The result points into the record, so it must not outlive it.
const engine::Json* field(const std::optional<engine::Json>& record, std::string_view name) {
  if (!record || !record->is_object()) return nullptr;
  auto it = record->find(name);
  return it == record->end() ? nullptr : &*it;
}
}  // namespace

bool JsonUtilityWrapper::Bool(const std::optional<engine::Json>& record, std::string_view name, bool fallback) {
  const engine::Json* f = field(record, name);
  return f && f->is_boolean() ? f->get<bool>() : fallback;
}

std::int64_t JsonUtilityWrapper::Int(const std::optional<engine::Json>& record, std::string_view name, std::int64_t fallback) {
  const engine::Json* f = field(record, name);
  if (f && f->is_number_integer()) {
    // A value such as 9223372036854775808 does not fit the signed result and would turn negative,
    // so the fallback is returned instead.
    if (f->is_number_unsigned() && f->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return fallback;
    return f->get<std::int64_t>();
  }
  return fallback;
}

double JsonUtilityWrapper::Double(const std::optional<engine::Json>& record, std::string_view name, double fallback) {
  const engine::Json* f = field(record, name);
  // Whole numbers are accepted here too, while Int refuses a number written with a fraction.
  return f && f->is_number() ? f->get<double>() : fallback;
}

std::string JsonUtilityWrapper::Text(const std::optional<engine::Json>& record, std::string_view name, std::string_view fallback) {
  const engine::Json* f = field(record, name);
  return f && f->is_string() ? f->get<std::string>() : std::string(fallback);
}

}  // namespace Wexmoor::QVPlugins
