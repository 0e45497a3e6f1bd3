#pragma once
// The game's key-value store, kept in the saved record instead of the engine's stored
// preferences. A read that misses takes the engine's stored preference (or the default) and
// keeps it in the record.
#include <string>
#include <string_view>

namespace Game {

class StoragePrefs {
 public:
  static int GetInt(std::string_view key, int defaultValue);
  static void SetInt(std::string_view key, int value);
  static float GetFloat(std::string_view key, float defaultValue);
  static void SetFloat(std::string_view key, float value);
  static std::string GetString(std::string_view key, std::string_view defaultValue);
  static void SetString(std::string_view key, std::string_view value);
};

}  // namespace Game
