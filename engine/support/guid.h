#pragma once
// Random (version 4) GUIDs.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// A new random version-4 GUID as 36 lower-case characters, "8-4-4-4-12". The bits come from the
// engine random source's identifier stream, so a seeded run makes the same GUIDs.
std::string new_guid();

// Sets the version-4 and variant bits in 16 random bytes and writes them in that form.
std::string format_guid_v4(std::array<std::uint8_t, 16> bytes);

// True when the text is a GUID in that 36-character hyphenated form (either case).
bool is_guid_text(std::string_view text);

}  // namespace engine
