/*
 * Draws bytes from OpenSSL's RAND_bytes and aborts when it does not report success, so callers
 * have no error result to check.
 */
#include "engine/support/crypto_random.h"

#include <openssl/rand.h>

#include <array>
#include <cstdlib>

#include "engine/support/guid.h"

namespace engine {

std::vector<std::uint8_t> crypto_random_bytes(std::size_t count) {
  std::vector<std::uint8_t> out(count);
  // A zero count skips the call and returns an empty vector.
  if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1) std::abort();
  return out;
}

std::string new_crypto_guid() {
  std::array<std::uint8_t, 16> b{};
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) std::abort();
  return format_guid_v4(b);
}

}  // namespace engine
