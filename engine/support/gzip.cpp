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

// One deflate state per thread, made on the thread's first compression and reset between calls.
// A fresh state per call costs its allocation (about 270 KB) every time, and the allocator hands
// that memory back to the kernel on free, so each call also pays page faults to get it again.
class Deflater {
 public:
  Deflater() {
    std::memset(&zs_, 0, sizeof zs_);
    ready_ = deflateInit2(&zs_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~Deflater() {
    if (ready_) deflateEnd(&zs_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  std::vector<std::uint8_t> compress(std::span<const std::uint8_t> data) {
    if (!ready_ || deflateReset(&zs_) != Z_OK) return {};
    std::vector<std::uint8_t> out;
    // Deflate writes straight into the result; the bound holds for a single call with
    // Z_FINISH, and a second round only runs for inputs beyond one feed.
    out.resize(static_cast<std::size_t>(deflateBound(&zs_, static_cast<uLong>(std::min(data.size(), kMaxFeed)))));
    std::size_t offset = 0, written = 0;
    int ret = Z_OK;
    do {
      const std::size_t feed = std::min(data.size() - offset, kMaxFeed);
      zs_.next_in = const_cast<Bytef*>(data.data() + offset);
      zs_.avail_in = static_cast<uInt>(feed);
      offset += feed;
      const int flush = offset == data.size() ? Z_FINISH : Z_NO_FLUSH;
      do {
        if (written == out.size()) out.resize(out.size() + kChunk);
        const std::size_t room = std::min(out.size() - written, kMaxFeed);
        zs_.next_out = out.data() + written;
        zs_.avail_out = static_cast<uInt>(room);
        ret = deflate(&zs_, flush);
        written += room - zs_.avail_out;
      } while (zs_.avail_out == 0 && ret != Z_STREAM_END && ret != Z_STREAM_ERROR);
    } while (ret != Z_STREAM_END && ret != Z_STREAM_ERROR);
    if (ret != Z_STREAM_END) return {};
    out.resize(written);
    return out;
  }

 private:
  z_stream zs_;
  bool ready_ = false;
};

}  // namespace

std::vector<std::uint8_t> gzip_compress(std::span<const std::uint8_t> data) {
  thread_local Deflater deflater;
  return deflater.compress(data);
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
