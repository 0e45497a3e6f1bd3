#include "engine/support/json.h"

namespace engine {

namespace {

template <class J>
std::optional<J> parse_any(std::string_view text) {
  J value = J::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

template <class J>
std::string dump_any(const J& value, int indent) {
  return value.dump(indent, ' ', /*ensure_ascii=*/false, nlohmann::detail::error_handler_t::replace);
}

}  // namespace

std::optional<Json> parse_json(std::string_view text) { return parse_any<Json>(text); }
std::optional<OrderedJson> parse_ordered_json(std::string_view text) { return parse_any<OrderedJson>(text); }

std::string to_json_text(const Json& value, int indent) { return dump_any(value, indent); }
std::string to_json_text(const OrderedJson& value, int indent) { return dump_any(value, indent); }

}  // namespace engine
