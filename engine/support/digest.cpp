#include "engine/support/digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>
#include <memory>

namespace engine {

namespace {

template <std::size_t N>
std::array<std::uint8_t, N> evp_digest(const EVP_MD* md, std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, N> out{};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned int len = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1 || len != N) {
    // Only a broken crypto library gets here; a wrong digest would be worse than stopping.
    std::abort();
  }
  return out;
}

}  // namespace

Sha256Digest sha256(std::span<const std::uint8_t> data) { return evp_digest<32>(EVP_sha256(), data); }
Sha256Digest sha256(std::string_view text) { return sha256(as_bytes(text)); }
Sha1Digest sha1(std::span<const std::uint8_t> data) { return evp_digest<20>(EVP_sha1(), data); }
Sha1Digest sha1(std::string_view text) { return sha1(as_bytes(text)); }

Sha256Digest hmac_sha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
  Sha256Digest out{};
  unsigned int len = 0;
  static const std::uint8_t empty = 0;
  const unsigned char* r = HMAC(EVP_sha256(), key.empty() ? &empty : key.data(), static_cast<int>(key.size()),
                                data.empty() ? &empty : data.data(), data.size(), out.data(), &len);
  if (r == nullptr || len != out.size()) std::abort();
  return out;
}

Sha256Digest hmac_sha256(std::string_view key, std::string_view data) {
  return hmac_sha256(as_bytes(key), as_bytes(data));
}

std::string to_hex_lower(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.resize(bytes.size() * 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  return out;
}

}  // namespace engine
