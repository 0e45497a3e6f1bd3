/*
 * Makes and checks GUID text. new_guid draws two 64-bit words from the identifier stream, spreads
 * them high byte first over 16 bytes and passes them to format_guid_v4, which overwrites the
 * version and variant bits before writing hex. is_guid_text tests only length, hyphens and hex
 * digits, so other versions pass too.
 */
#include "engine/support/guid.h"

#include <array>
#include <cstdint>

#include "engine/support/random.h"

namespace engine {

std::string new_guid() {
  std::array<std::uint8_t, 16> b{};
  std::uint64_t hi = Random::next_id_bits();
  std::uint64_t lo = Random::next_id_bits();
  for (int i = 0; i < 8; ++i) {
    b[i] = static_cast<std::uint8_t>(hi >> (56 - 8 * i));
    b[8 + i] = static_cast<std::uint8_t>(lo >> (56 - 8 * i));
  }
  return format_guid_v4(b);
}

std::string format_guid_v4(std::array<std::uint8_t, 16> b) {
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 land at text positions 8, 13, 18 and 23, where
    // is_guid_text expects them.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b[i] >> 4];
    out += kHex[b[i] & 0xF];
  }
  return out;
}

bool is_guid_text(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

}  // namespace engine
