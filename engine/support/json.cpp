#include "engine/support/json.h"

#include <algorithm>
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
  // With no byte of w at 0x80 or above, (x - kOnes * c) sets a byte's top bit exactly when that
  // byte of x is below c, and borrows only past such a byte: one test for the word finds a
  // control character, a quote (w ^ '"' is zero there) or a backslash.
  auto plain_word = [](const char* at) {
    std::uint64_t w;
    std::memcpy(&w, at, sizeof w);
    const std::uint64_t flagged =
        w | (w - kOnes * 0x20) | ((w ^ (kOnes * '"')) - kOnes) | ((w ^ (kOnes * '\\')) - kOnes);
    return (flagged & kHighs) == 0;
  };
  const char* p = text.data();
  const std::size_t n = text.size();
  if (n < 8) {
    for (std::size_t i = 0; i < n; ++i) {
      const auto b = static_cast<unsigned char>(p[i]);
      if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') return false;
    }
    return true;
  }
  for (std::size_t i = 0; i + 8 <= n; i += 8)
    if (!plain_word(p + i)) return false;
  // The last bytes as one word that overlaps the one before.
  return n % 8 == 0 || plain_word(p + n - 8);
}

}  // namespace

JsonTextWriter::JsonTextWriter(std::string out) : out_(std::move(out)), used_(out_.size()) {
  out_.resize(out_.capacity());
}

const std::string& JsonTextWriter::text() const {
  out_.resize(used_);
  return out_;
}

std::string JsonTextWriter::take() && {
  out_.resize(used_);
  used_ = 0;
  return std::move(out_);
}

void JsonTextWriter::grow(std::size_t n) { out_.resize(std::max({used_ + n, out_.size() * 2, std::size_t{64}})); }

void JsonTextWriter::append(std::string_view bytes) {
  if (bytes.empty()) return;
  std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
  used_ += bytes.size();
}

void JsonTextWriter::quoted(std::string_view text) {
  char* p = room(text.size() + 2);
  *p = '"';
  if (!text.empty()) std::memcpy(p + 1, text.data(), text.size());
  p[text.size() + 1] = '"';
  used_ += text.size() + 2;
}

void JsonTextWriter::open(char bracket) {
  separate();
  put(bracket);
  after_value_ = false;
}

void JsonTextWriter::close(char bracket) {
  put(bracket);
  after_value_ = true;
}

void JsonTextWriter::key(std::string_view name) {
  if (!plain_ascii(name)) {
    separate();
    string(name);
    put(':');
    after_value_ = false;
    return;
  }
  // The separator, the quoted name and the colon in one step.
  const bool comma = after_value_;
  const std::size_t n = name.size() + 3 + (comma ? 1 : 0);
  char* p = room(n);
  if (comma) *p++ = ',';
  *p++ = '"';
  if (!name.empty()) std::memcpy(p, name.data(), name.size());
  p += name.size();
  *p++ = '"';
  *p = ':';
  used_ += n;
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
  append({buffer, static_cast<std::size_t>(end - buffer)});
  after_value_ = true;
}

void JsonTextWriter::value(double number) {
  separate();
  if (!std::isfinite(number)) {
    append("null");
  } else {
    // The tree writer's own digits, so both give the same text for every double.
    char buffer[64];
    char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, number);
    append({buffer, static_cast<std::size_t>(end - buffer)});
  }
  after_value_ = true;
}

void JsonTextWriter::value(bool flag) {
  separate();
  append(flag ? "true" : "false");
  after_value_ = true;
}

void JsonTextWriter::null_value() {
  separate();
  append("null");
  after_value_ = true;
}

void JsonTextWriter::string(std::string_view text) {
  if (plain_ascii(text)) return quoted(text);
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
    append(dump_any(OrderedJson(std::string(text)), -1));
    return;
  }
  if ((seen & 1) == 0) return quoted(text);
  put('"');
  for (const char c : text) {
    switch (c) {
      case '"': append("\\\""); break;
      case '\\': append("\\\\"); break;
      case '\b': append("\\b"); break;
      case '\t': append("\\t"); break;
      case '\n': append("\\n"); break;
      case '\f': append("\\f"); break;
      case '\r': append("\\r"); break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          const auto b = static_cast<unsigned char>(c);
          const char escape[] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0xF]};
          append({escape, sizeof escape});
        } else {
          put(c);
        }
    }
  }
  put('"');
}

}  // namespace engine
