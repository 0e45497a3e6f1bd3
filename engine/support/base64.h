#pragma once
// Base64 (RFC 4648): the standard alphabet with padding, and the URL-safe alphabet without.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

std::string base64_encode(std::span<const std::uint8_t> data);
std::string base64_encode(std::string_view text);

// Decodes the standard alphabet. Spaces, tabs and line breaks are skipped; otherwise the text
// must be whole groups of four with '=' padding only at the end. Anything else gives nullopt.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// URL-safe alphabet ('-', '_'); encoding writes no padding, decoding accepts it or its absence.
std::string base64url_encode(std::span<const std::uint8_t> data);
std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text);

}  // namespace engine
