#pragma once
// UTF-8 and UTF-16 helpers.
#include <string>
#include <string_view>

namespace engine {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF).
bool utf8_valid(std::string_view text);

// Replaces every ill-formed sequence by U+FFFD (one per maximal bad subpart); well-formed text
// comes back unchanged.
std::string utf8_sanitize(std::string_view text);

// UTF-8 to UTF-16 code units; ill-formed input is read as U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);
// UTF-16 to UTF-8; a lone surrogate is written as U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

// ASCII-only case mapping (bytes above 0x7F are left alone).
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

}  // namespace engine
