#pragma once
// The engine's stored preferences: integer, float and text values by key.
//
// Values live in memory and are loaded on first use from "prefs.json" in the persistent-data
// folder. Each entry keeps its type, so an int stays an int and a float a float; reading a key
// with another type's getter gives the default. save() writes the file atomically when anything
// changed since it was loaded or last written, and the engine calls flush_on_shutdown() when it
// stops. A damaged or unreadable file is logged, moved aside as "prefs.json.damaged" (so a later
// save never writes over it) and the preferences start empty. Entries that are damaged on their
// own (wrong type, an int out of range) are skipped with one log line; the rest load. Meant for the main thread; calls are serialized all the
// same.
//
// File layout: {"format":1,"values":{"<key>":{"type":"int"|"float"|"string","value":...},...}}.
// Floats are written with their shortest float digits; NaN and the infinities as the texts
// "NaN", "Infinity", "-Infinity".
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

class Prefs {
 public:
  static int get_int(std::string_view key, int default_value = 0);
  static float get_float(std::string_view key, float default_value = 0.0f);
  static std::string get_string(std::string_view key, std::string_view default_value = {});

  // A set replaces the key's value and type.
  static void set_int(std::string_view key, int value);
  static void set_float(std::string_view key, float value);
  static void set_string(std::string_view key, std::string_view value);

  static bool has_key(std::string_view key);
  static void delete_key(std::string_view key);
  static void delete_all();

  // Writes the file when something changed; true when the file is up to date afterwards.
  static bool save();
  static void flush_on_shutdown();

  // The file save() writes: prefs.json in the persistent-data folder.
  static std::filesystem::path file_path();

  // Forgets everything held in memory without saving; the next call loads again.
  static void reset_for_tests();
};

}  // namespace engine
