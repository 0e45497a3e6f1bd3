/*
 * Turns bytes into Base64 text and back for two alphabets. Both encoders share one routine and
 * differ in the alphabet and padding flag they pass. Each decoder first removes what its form
 * allows around the symbols, then hands the bare symbols to one shared loop with a reverse lookup
 * table. A bad symbol makes the whole decode give nullopt, not the bytes read so far.
 */
#include "engine/support/base64.h"

#include <array>

namespace engine {

namespace {

constexpr char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode(std::span<const std::uint8_t> data, const char* alphabet, bool pad) {
  std::string out;
  // Rounds up to whole groups of three: 4 bytes reserve 8 characters.
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  std::size_t rest = data.size() - i;
  if (rest == 1) {
    // One leftover byte fills two symbols, the second ending in four zero bits: 0x4D gives "TQ==",
    // or "TQ" without padding.
    std::uint32_t v = std::uint32_t{data[i]} << 16;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    if (pad) out += "==";
  } else if (rest == 2) {
    std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    if (pad) out += '=';
  }
  return out;
}

std::array<int, 256> make_table(const char* alphabet) {
  std::array<int, 256> t;
  // -1 marks characters outside the alphabet. That includes '=', so padding left inside the text
  // is refused.
  t.fill(-1);
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
  return t;
}

// Decodes symbols (whitespace already removed, padding removed). A lone symbol in the last group
// cannot carry a byte and is refused.
std::optional<std::vector<std::uint8_t>> decode_symbols(std::string_view s, const std::array<int, 256>& table) {
  if (s.size() % 4 == 1) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(s.size() / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    int v = table[static_cast<unsigned char>(c)];
    if (v < 0) return std::nullopt;
    // Old bits are not cleared. They shift out at the top of the unsigned value, and the mask
    // below picks out the current byte.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> data) { return encode(data, kStd, true); }
std::string base64_encode(std::string_view text) {
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  static const auto table = make_table(kStd);
  std::string s;
  s.reserve(text.size());
  for (char c : text)
    if (!is_space(c)) s += c;
  // Checked before padding is removed, so "TQ" is refused here although decode_symbols would
  // accept it.
  if (s.size() % 4 != 0) return std::nullopt;
  // At most two '=' are removed. In "T===" one remains and fails the table lookup.
  std::size_t padding = 0;
  while (padding < 2 && padding < s.size() && s[s.size() - 1 - padding] == '=') ++padding;
  s.resize(s.size() - padding);
  return decode_symbols(s, table);
}

std::string base64url_encode(std::span<const std::uint8_t> data) { return encode(data, kUrl, false); }

std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text) {
  static const auto table = make_table(kUrl);
  std::string_view s = text;
  // Padding is looked for on whole groups, so "TQ==" and "TQ" decode, while "TQ=" keeps its '='
  // and fails.
  if (s.size() % 4 == 0) {
    std::size_t padding = 0;
    while (padding < 2 && padding < s.size() && s[s.size() - 1 - padding] == '=') ++padding;
    s.remove_suffix(padding);
  }
  return decode_symbols(s, table);
}

}  // namespace engine
