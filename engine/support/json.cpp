#include "engine/support/json.h"

#include <array>
#include <charconv>
#include <cstring>
#include <cmath>

#include "engine/support/text.h"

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

void JsonTextWriter::separate() {
  if (after_value_) out_ += ',';
}

void JsonTextWriter::open(char bracket) {
  separate();
  out_ += bracket;
  after_value_ = false;
}

void JsonTextWriter::close(char bracket) {
  out_ += bracket;
  after_value_ = true;
}

void JsonTextWriter::key(std::string_view name) {
  separate();
  string(name);
  out_ += ':';
  after_value_ = false;
}

void JsonTextWriter::value(std::string_view text) {
  separate();
  string(text);
  after_value_ = true;
}

void JsonTextWriter::value(std::int64_t number) {
  separate();
  char buffer[24];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
  out_.append(buffer, end);
  after_value_ = true;
}

void JsonTextWriter::value(double number) {
  separate();
  if (!std::isfinite(number)) {
    out_ += "null";
  } else {
    // The tree writer's own digits, so both give the same text for every double.
    char buffer[64];
    char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, number);
    out_.append(buffer, end);
  }
  after_value_ = true;
}

void JsonTextWriter::value(bool flag) {
  separate();
  out_ += flag ? "true" : "false";
  after_value_ = true;
}

void JsonTextWriter::null_value() {
  separate();
  out_ += "null";
  after_value_ = true;
}

void JsonTextWriter::string(std::string_view text) {
  // 1: needs an escape, 2: not ASCII (then checked as UTF-8).
  static constexpr auto kKind = [] {
    std::array<unsigned char, 256> kind{};
    for (int b = 0; b < 0x20; ++b) kind[b] = 1;
    kind['"'] = kind['\\'] = 1;
    for (int b = 0x80; b < 0x100; ++b) kind[b] = 2;
    return kind;
  }();
  unsigned char seen = 0;
  for (const char c : text) seen |= kKind[static_cast<unsigned char>(c)];
  if ((seen & 2) != 0 && !utf8_valid(text)) {
    // Bytes that are not UTF-8: the tree writer's replacement rules, on this one text.
    out_ += dump_any(OrderedJson(std::string(text)), -1);
    return;
  }
  if ((seen & 1) == 0) {
    const std::size_t at = out_.size();
    out_.resize(at + text.size() + 2);
    char* p = out_.data() + at;
    *p = '"';
    if (!text.empty()) std::memcpy(p + 1, text.data(), text.size());
    p[text.size() + 1] = '"';
    return;
  }
  out_ += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\b': out_ += "\\b"; break;
      case '\t': out_ += "\\t"; break;
      case '\n': out_ += "\\n"; break;
      case '\f': out_ += "\\f"; break;
      case '\r': out_ += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          const auto b = static_cast<unsigned char>(c);
          out_ += "\\u00";
          out_ += kHex[b >> 4];
          out_ += kHex[b & 0xF];
        } else {
          out_ += c;
        }
    }
  }
  out_ += '"';
}

}  // namespace engine
