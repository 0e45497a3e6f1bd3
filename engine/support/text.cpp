/*
 * Converts between UTF-8 and UTF-16 and maps ASCII case. The UTF-8 readers share decode_one, which
 * moves pos forward even on failure, so their loops end; the writers of UTF-8 share append_utf8.
 * Except in utf8_valid, which stops at the first error, ill-formed input becomes U+FFFD.
 */
#include "engine/support/text.h"

#include <cstdint>

namespace engine {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at pos; on an ill-formed sequence returns false and advances pos past
// the maximal subpart (at least one byte).
bool decode_one(std::string_view s, std::size_t& pos, char32_t& cp) {
  // The caller must ensure pos < s.size(). cp is written only on success.
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    cp = b0;
    ++pos;
    return true;
  }
  int need;
  char32_t value;
  // These bounds apply to the second byte only. They exclude overlong forms (E0 below A0, F0 below
  // 90), surrogates (ED above 9F) and values past U+10FFFF (F4 above 8F).
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1; value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2; value = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3; value = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++pos;
    return false;
  }
  std::size_t p = pos + 1;
  for (int i = 0; i < need; ++i, ++p) {
    if (p >= s.size()) { pos = p; return false; }
    const auto b = static_cast<unsigned char>(s[p]);
    const unsigned char l = i == 0 ? lo : 0x80, h = i == 0 ? hi : 0xBF;
    // pos stops on the offending byte without consuming it, so E2 82 41 reads as one failure and
    // then 'A'.
    if (b < l || b > h) { pos = p; return false; }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (b & 0x3F);
  }
  pos = p;
  cp = value;
  return true;
}

// Does not check cp: callers pass no surrogates and nothing above U+10FFFF.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

bool utf8_valid(std::string_view text) {
  std::size_t pos = 0;
  char32_t cp;
  while (pos < text.size())
    if (!decode_one(text, pos, cp)) return false;
  return true;
}

std::string utf8_sanitize(std::string_view text) {
  if (utf8_valid(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t pos = 0;
  char32_t cp;
  while (pos < text.size()) append_utf8(out, decode_one(text, pos, cp) ? cp : kReplacement);
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  // Enough for any input, since no sequence yields more UTF-16 units than it has bytes.
  out.reserve(text.size());
  std::size_t pos = 0;
  char32_t cp;
  while (pos < text.size()) {
    if (!decode_one(text, pos, cp)) cp = kReplacement;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper ten bits 0x3D give D83D and lower ten bits 0x200 give
      // DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t u = text[i];
    // A high surrogate is joined only with a low one right after it, which ++i then skips.
    // Otherwise just this unit is replaced and the next is read on its own.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = kReplacement;
    }
    append_utf8(out, u);
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace engine
