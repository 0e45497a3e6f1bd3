#pragma once
// Random values from the operating system's cryptographic source (OpenSSL's RAND_bytes), for
// secrets: generated passwords, account names, keys, nonces. Never seeded, never repeatable;
// the game's seeded random source stays for gameplay.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// `count` random bytes. Stops the program when the source fails: a predictable secret would be
// worse than no secret.
std::vector<std::uint8_t> crypto_random_bytes(std::size_t count);

// A new version-4 GUID in the 36-character lower-case hyphenated form, its bits from the
// cryptographic source.
std::string new_crypto_guid();

}  // namespace engine
