#pragma once
// gzip streams (RFC 1952) over zlib.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Largest output gzip_decompress produces unless told otherwise; a stream that inflates beyond
// it is refused rather than filling memory.
inline constexpr std::size_t kGzipDefaultMaxOutput = std::size_t{512} * 1024 * 1024;

// Compresses into one gzip member (default compression level).
std::vector<std::uint8_t> gzip_compress(std::span<const std::uint8_t> data);
std::vector<std::uint8_t> gzip_compress(std::string_view text);

// Decompresses a gzip stream. The input must consist of one or more complete gzip members
// (concatenated members are allowed, as RFC 1952 permits) and nothing else: a bad header, a
// truncated stream, a CRC or length mismatch, bytes after the last member that are not a further
// complete member, an empty input, or output beyond max_output all give nullopt.
std::optional<std::vector<std::uint8_t>> gzip_decompress(std::span<const std::uint8_t> data,
                                                         std::size_t max_output = kGzipDefaultMaxOutput);
// Same, with the result as text (bytes as they are, no encoding check).
std::optional<std::string> gzip_decompress_text(std::span<const std::uint8_t> data,
                                                std::size_t max_output = kGzipDefaultMaxOutput);

}  // namespace engine
