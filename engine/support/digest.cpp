#include "engine/support/digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>
#include <memory>

namespace engine {

namespace {

// One digest context per thread and algorithm, fetched from the provider once and reinitialized
// for each digest: a fresh context and an implicit fetch per call cost more than hashing a few
// kilobytes.
class Digester {
 public:
  explicit Digester(const char* name) : md_(EVP_MD_fetch(nullptr, name, nullptr)), ctx_(EVP_MD_CTX_new()) {}
  ~Digester() {
    EVP_MD_CTX_free(ctx_);
    EVP_MD_free(md_);
  }
  Digester(const Digester&) = delete;
  Digester& operator=(const Digester&) = delete;

  template <std::size_t N>
  std::array<std::uint8_t, N> digest(std::span<const std::uint8_t> data) {
    std::array<std::uint8_t, N> out{};
    unsigned int len = 0;
    if (md_ == nullptr || ctx_ == nullptr || EVP_DigestInit_ex2(ctx_, md_, nullptr) != 1 ||
        EVP_DigestUpdate(ctx_, data.data(), data.size()) != 1 || EVP_DigestFinal_ex(ctx_, out.data(), &len) != 1 ||
        len != N) {
      // Only a broken crypto library gets here; a wrong digest would be worse than stopping.
      std::abort();
    }
    return out;
  }

 private:
  EVP_MD* md_;
  EVP_MD_CTX* ctx_;
};

}  // namespace

Sha256Digest sha256(std::span<const std::uint8_t> data) {
  thread_local Digester digester("SHA256");
  return digester.digest<32>(data);
}
Sha256Digest sha256(std::string_view text) { return sha256(as_bytes(text)); }
Sha1Digest sha1(std::span<const std::uint8_t> data) {
  thread_local Digester digester("SHA1");
  return digester.digest<20>(data);
}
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
