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

namespace {

// True when no byte of the text needs an escape or a look as UTF-8: no control character, no
// quote, no backslash, nothing above 0x7F. Keys and values are mostly such runs; they are checked
// eight bytes at a time.
bool plain_ascii(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  // Nonzero when a byte of w is below n (exact as a whole for n <= 0x80 and bytes below 0x80).
  auto has_below = [](std::uint64_t w, std::uint64_t n) { return (w - kOnes * n) & ~w & kHighs; };
  auto has_byte = [&](std::uint64_t w, std::uint64_t b) { return has_below(w ^ (kOnes * b), 1); };
  const char* p = text.data();
  std::size_t n = text.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if ((w & kHighs) != 0 || has_below(w, 0x20) != 0 || has_byte(w, '"') != 0 || has_byte(w, '\\') != 0)
      return false;
  }
  for (; n > 0; ++p, --n) {
    const auto b = static_cast<unsigned char>(*p);
    if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') return false;
  }
  return true;
}

// The text in quotes, as it is.
void append_quoted(std::string& out, std::string_view text) {
  const std::size_t at = out.size();
  out.resize(at + text.size() + 2);
  char* p = out.data() + at;
  *p = '"';
  if (!text.empty()) std::memcpy(p + 1, text.data(), text.size());
  p[text.size() + 1] = '"';
}

}  // namespace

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
  if (!plain_ascii(name)) {
    separate();
    string(name);
    out_ += ':';
    after_value_ = false;
    return;
  }
  // The separator, the quoted name and the colon in one step.
  const std::size_t at = out_.size();
  const bool comma = after_value_;
  out_.resize(at + name.size() + 3 + (comma ? 1 : 0));
  char* p = out_.data() + at;
  if (comma) *p++ = ',';
  *p++ = '"';
  if (!name.empty()) std::memcpy(p, name.data(), name.size());
  p += name.size();
  *p++ = '"';
  *p = ':';
  after_value_ = false;
}

void JsonTextWriter::value(std::string_view text) {
  separate();
  string(text);
  after_value_ = true;
}

void JsonTextWriter::value(std::int64_t number) {
  char buffer[24];
  char* p = buffer;
  if (after_value_) *p++ = ',';
  const auto [end, ec] = std::to_chars(p, buffer + sizeof buffer, number);
  out_.append(buffer, static_cast<std::size_t>(end - buffer));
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
    out_.append(buffer, static_cast<std::size_t>(end - buffer));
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
  if (plain_ascii(text)) return append_quoted(out_, text);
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
  if ((seen & 1) == 0) return append_quoted(out_, text);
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
