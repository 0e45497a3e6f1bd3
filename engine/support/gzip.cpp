#include "engine/support/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace engine {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
// zlib counts in uInt; feed it at most this much per call.
constexpr std::size_t kMaxFeed = std::numeric_limits<uInt>::max() / 2;

}  // namespace

std::vector<std::uint8_t> gzip_compress(std::span<const std::uint8_t> data) {
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return {};
  std::vector<std::uint8_t> out;
  out.reserve(data.size() / 2 + 64);
  std::size_t offset = 0;
  int ret = Z_OK;
  do {
    std::size_t feed = std::min(data.size() - offset, kMaxFeed);
    zs.next_in = const_cast<Bytef*>(data.data() + offset);
    zs.avail_in = static_cast<uInt>(feed);
    offset += feed;
    int flush = offset == data.size() ? Z_FINISH : Z_NO_FLUSH;
    do {
      std::uint8_t buffer[kChunk];
      zs.next_out = buffer;
      zs.avail_out = kChunk;
      ret = deflate(&zs, flush);
      out.insert(out.end(), buffer, buffer + (kChunk - zs.avail_out));
    } while (zs.avail_out == 0);
  } while (ret != Z_STREAM_END && ret != Z_STREAM_ERROR);
  deflateEnd(&zs);
  if (ret != Z_STREAM_END) return {};
  return out;
}

std::vector<std::uint8_t> gzip_compress(std::string_view text) {
  return gzip_compress(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::optional<std::vector<std::uint8_t>> gzip_decompress(std::span<const std::uint8_t> data,
                                                         std::size_t max_output) {
  if (data.empty()) return std::nullopt;
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  // 16 + MAX_WBITS: gzip wrapper only (no raw deflate, no zlib wrapper), CRC-32 and length checked.
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  std::vector<std::uint8_t> out;
  std::size_t offset = 0;
  bool ok = true;
  while (ok && offset < data.size()) {
    // One member.
    int ret = Z_OK;
    while (true) {
      if (zs.avail_in == 0) {
        std::size_t feed = std::min(data.size() - offset, kMaxFeed);
        zs.next_in = const_cast<Bytef*>(data.data() + offset);
        zs.avail_in = static_cast<uInt>(feed);
        offset += feed;
      }
      std::uint8_t buffer[kChunk];
      zs.next_out = buffer;
      zs.avail_out = kChunk;
      ret = inflate(&zs, Z_NO_FLUSH);
      std::size_t produced = kChunk - zs.avail_out;
      if (out.size() + produced > max_output) { ok = false; break; }
      out.insert(out.end(), buffer, buffer + produced);
      if (ret == Z_STREAM_END) break;
      if (ret != Z_OK && ret != Z_BUF_ERROR) { ok = false; break; }
      // Out of input before the member ended: truncated.
      if (zs.avail_in == 0 && offset == data.size() && zs.avail_out != 0) { ok = false; break; }
    }
    if (!ok) break;
    // Whatever follows must be another member.
    offset -= zs.avail_in;
    zs.avail_in = 0;
    if (offset < data.size() && inflateReset(&zs) != Z_OK) ok = false;
  }
  inflateEnd(&zs);
  if (!ok) return std::nullopt;
  return out;
}

std::optional<std::string> gzip_decompress_text(std::span<const std::uint8_t> data, std::size_t max_output) {
  auto bytes = gzip_decompress(data, max_output);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace engine
