#pragma once
// SRP-6a as the user pool speaks it: the 3072-bit group of RFC 5054 (generator 2) with SHA-256.
//
// Numbers travel as hex text (lower case, no leading zeros). Wherever a number is hashed it is
// first written as big-endian bytes with one leading zero byte when its top bit is set (so it
// reads as positive), which is how the pool pads; the hash of the user's secret is
//   x = H(pad(salt) | H(pool name | user id | ":" | password)),
// with the pool name the part of the pool id after its '_'. The multiplier is
// k = H(pad(N) | pad(g)) and the scrambler u = H(pad(A) | pad(B)). The shared premaster value S
// becomes a 16-byte session key by HKDF-SHA256 (input pad(S), salt pad(u), info
// "Caldera Derived Key"), and the password claim is
//   base64(HMAC-SHA256(key, pool name | user id | secret block bytes | timestamp)).
// Random exponents come from the cryptographic source.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine::srp {

using SessionKey = std::array<std::uint8_t, 16>;

// The part of a pool id ("region_name") after the first '_'; the whole id when it has none.
std::string pool_name_of(std::string_view pool_id);

// The timestamp the password claim signs: "Tue Sep 3 04:05:06 UTC 2024" (English names, the
// day without a leading zero, UTC).
std::string timestamp(std::chrono::system_clock::time_point when);
// Reads that form back; nullopt when the text is not in it.
std::optional<std::chrono::system_clock::time_point> parse_timestamp(std::string_view text);

// base64 of the claim's HMAC.
std::string password_claim_signature(const SessionKey& key, std::string_view pool_name, std::string_view user_id,
                                     std::span<const std::uint8_t> secret_block, std::string_view timestamp);

// The group as hex, for checks.
std::string group_prime_hex();

class Number;  // an OpenSSL big number, kept private to srp.cpp

// The signing-in side.
class Client {
 public:
  // A random secret exponent.
  explicit Client(std::string pool_name);
  // A given exponent (big-endian bytes), for known-answer tests.
  Client(std::string pool_name, std::span<const std::uint8_t> secret);
  ~Client();
  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;

  // SRP_A.
  std::string public_hex() const;
  // The session key for the pool's challenge; nullopt when B is 0 mod N, u is 0 or a value is
  // not hex.
  std::optional<SessionKey> session_key(std::string_view user_id, std::string_view password,
                                        std::string_view salt_hex, std::string_view server_public_hex) const;

 private:
  std::string pool_name_;
  std::unique_ptr<Number> a_;
  std::unique_ptr<Number> A_;
};

// What the pool keeps of a password: the salt and the verifier v = g^x.
struct Verifier {
  std::string salt_hex;
  std::string verifier_hex;
};
Verifier make_verifier(std::string_view pool_name, std::string_view user_id, std::string_view password,
                       std::span<const std::uint8_t> salt);

// The verifying side, one per challenge.
class Server {
 public:
  // A random secret exponent; nullopt-like failure shows as an empty public_hex().
  explicit Server(std::string_view verifier_hex);
  Server(std::string_view verifier_hex, std::span<const std::uint8_t> secret);
  ~Server();
  Server(Server&&) noexcept;
  Server& operator=(Server&&) noexcept;

  // SRP_B.
  std::string public_hex() const;
  // The session key for the client's A; nullopt when A is 0 mod N, u is 0 or A is not hex.
  std::optional<SessionKey> session_key(std::string_view client_public_hex) const;

 private:
  std::unique_ptr<Number> v_;
  std::unique_ptr<Number> b_;
  std::unique_ptr<Number> B_;
};

}  // namespace engine::srp
