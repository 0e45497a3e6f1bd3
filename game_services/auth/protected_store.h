#pragma once
// The protected store: text secrets by key (the sign-in password and tokens), kept apart from
// the engine's stored preferences in "protected_store.bin" in the persistent-data folder,
// encrypted and authenticated with AES-256-GCM under a random key made for this installation
// ("protected_store.key", readable only by its user). A file that does not decrypt (tampered,
// truncated, another installation's key) reads as empty with one log line, and the next save
// replaces it. Saves are atomic (temporary file, sync, rename). Main thread; calls are
// serialized all the same.
//
// File layout: "FWPS" 1, a 12-byte nonce, the 16-byte tag, then the ciphertext of the JSON
// object {"<key>":"<value>",...}; the header is authenticated too.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Quillfen::GameServices::Internal::Auth {

class ProtectedStore {
 public:
  static std::string GetString(std::string_view key, std::string_view default_value = {});
  static void SetString(std::string_view key, std::string_view value);
  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);
  // Writes the file when something changed; true when the file is up to date afterwards.
  static bool Save();

  static std::filesystem::path file_path();
  static std::filesystem::path key_path();
  // Forgets what is held in memory without saving; the next call loads again.
  static void reset_for_tests();
};

// The sealing itself, for tests and fuzzing: nullopt when the bytes do not open under the key.
std::vector<std::uint8_t> seal_protected(std::span<const std::uint8_t> key, std::string_view plaintext);
std::optional<std::string> open_protected(std::span<const std::uint8_t> key, std::span<const std::uint8_t> sealed);

}  // namespace Quillfen::GameServices::Internal::Auth
