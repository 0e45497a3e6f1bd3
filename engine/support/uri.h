#pragma once
// Percent-encoding of URI data (RFC 3986).
#include <string>
#include <string_view>

namespace engine {

// Keeps the unreserved characters (A-Z a-z 0-9 - . _ ~) and writes every other byte of the UTF-8
// text as %XX with upper-case hex digits.
std::string uri_escape_data_string(std::string_view text);

// Turns every %XX (either case) back into its byte. A '%' not followed by two hex digits is kept
// as it stands; '+' stays '+'.
std::string uri_unescape(std::string_view text);

}  // namespace engine
