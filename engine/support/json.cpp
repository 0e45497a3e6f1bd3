#include "engine/support/json.h"

namespace engine {

namespace {

template <class J>
std::optional<J> parse_any(std::string_view text, std::size_t max_depth) {
  if (json_too_deep(text, max_depth)) return std::nullopt;
  J value = J::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

template <class J>
std::string dump_any(const J& value, int indent) {
  return value.dump(indent, ' ', /*ensure_ascii=*/false, nlohmann::detail::error_handler_t::replace);
}

}  // namespace

bool json_too_deep(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > max_depth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::optional<Json> parse_json(std::string_view text, std::size_t max_depth) {
  return parse_any<Json>(text, max_depth);
}
std::optional<OrderedJson> parse_ordered_json(std::string_view text, std::size_t max_depth) {
  return parse_any<OrderedJson>(text, max_depth);
}

std::string to_json_text(const Json& value, int indent) { return dump_any(value, indent); }
std::string to_json_text(const OrderedJson& value, int indent) { return dump_any(value, indent); }

}  // namespace engine
