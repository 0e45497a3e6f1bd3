#pragma once
// The phone around the game: haptic pulses, the system language, web and store addresses,
// the clipboard, quitting. Headless runs keep what was asked for so tests can read it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class HapticPulse { Light, Medium, Heavy, Selection, Success, Warning, Failure };
const char* haptic_pulse_name(HapticPulse pulse);

class Haptics {
 public:
  struct Played {
    HapticPulse pulse;
    std::int64_t frame;
    double time;  // game time
  };
  static void play(HapticPulse pulse);
  static void light() { play(HapticPulse::Light); }
  static void medium() { play(HapticPulse::Medium); }
  // The most recent pulses, oldest first: at least the last 256 (all of them when fewer).
  static const std::vector<Played>& played();
  // Every pulse of this kind since the last clear(), also those no longer in played().
  static int count(HapticPulse pulse);
  static void clear();
};

enum class SystemLanguage { English, ChineseSimplified, ChineseTraditional, French, German, Italian, Japanese, Korean, Portuguese, Russian, Spanish, Turkish, Unknown };
const char* system_language_name(SystemLanguage language);

class Device {
 public:
  static SystemLanguage system_language();
  static void set_system_language(SystemLanguage language);

  // Opens a web or store address in the system's browser or store: recorded here.
  static void open_url(std::string url);
  static const std::vector<std::string>& opened_urls();

  static std::string clipboard();
  static void set_clipboard(std::string text);

  // Asks the application to quit: the running engine stops after this frame.
  static void quit();
  static bool quit_requested();

  // English, nothing opened, an empty clipboard, no quit, no haptic pulses.
  static void reset();
};

}  // namespace engine
