/*
 * Keeps haptic pulses, opened addresses, clipboard text, language and the quit flag in one
 * in-memory state, created on first use. Playing a pulse or opening an address only adds a record
 * that callers can read back. The engine is consulted for the frame and time of a pulse, and told
 * when a quit is requested; both work without one.
 */
#include "engine/device/device.h"

#include "engine/core/engine.h"

#include <array>
#include <cstddef>

namespace engine {

namespace {
// A run plays thousands of pulses; only the most recent are kept, and a total per pulse.
constexpr std::size_t kKeptPulses = 256;
// Pulse values index the totals directly, so Failure has to stay the highest enumerator.
constexpr std::size_t kPulseKinds = static_cast<std::size_t>(HapticPulse::Failure) + 1;

struct DeviceState {
  std::vector<Haptics::Played> pulses;
  std::array<int, kPulseKinds> pulse_totals{};
  SystemLanguage language = SystemLanguage::English;
  std::vector<std::string> urls;
  std::string clipboard;
  bool quit = false;
};
DeviceState& state() {
  static DeviceState s;
  return s;
}
}  // namespace

const char* haptic_pulse_name(HapticPulse pulse) {
  switch (pulse) {
    case HapticPulse::Light: return "LightImpact";
    case HapticPulse::Medium: return "MediumImpact";
    case HapticPulse::Heavy: return "HeavyImpact";
    case HapticPulse::Selection: return "Selection";
    case HapticPulse::Success: return "Success";
    case HapticPulse::Warning: return "Warning";
    case HapticPulse::Failure: return "Failure";
  }
  return "?";
}

void Haptics::play(HapticPulse pulse) {
  Engine* e = Engine::instance();
  DeviceState& s = state();
  // Dropping the older half once twice the kept number is reached keeps the cost per pulse flat.
  if (s.pulses.size() >= 2 * kKeptPulses)
    s.pulses.erase(s.pulses.begin(), s.pulses.end() - static_cast<std::ptrdiff_t>(kKeptPulses - 1));
  // At 512 records the erase leaves the newest 255 and this push makes 256, so a long history
  // swings between 256 and 512. Without an engine the frame and time are recorded as zero.
  s.pulses.push_back({pulse, e ? e->time().frame_count : 0, e ? e->time().time : 0.0});
  // Totals are not trimmed with the history, so a count can exceed the number of records still
  // held.
  s.pulse_totals[static_cast<std::size_t>(pulse)] += 1;
}
// This is the live list, not a copy: a later pulse may reallocate or trim it, which invalidates
// iterators and element references.
const std::vector<Haptics::Played>& Haptics::played() { return state().pulses; }
int Haptics::count(HapticPulse pulse) { return state().pulse_totals[static_cast<std::size_t>(pulse)]; }
void Haptics::clear() {
  state().pulses.clear();
  state().pulse_totals.fill(0);
}

const char* system_language_name(SystemLanguage language) {
  switch (language) {
    case SystemLanguage::English: return "English";
    case SystemLanguage::ChineseSimplified: return "ChineseSimplified";
    case SystemLanguage::ChineseTraditional: return "ChineseTraditional";
    case SystemLanguage::French: return "French";
    case SystemLanguage::German: return "German";
    case SystemLanguage::Italian: return "Italian";
    case SystemLanguage::Japanese: return "Japanese";
    case SystemLanguage::Korean: return "Korean";
    case SystemLanguage::Portuguese: return "Portuguese";
    case SystemLanguage::Russian: return "Russian";
    case SystemLanguage::Spanish: return "Spanish";
    case SystemLanguage::Turkish: return "Turkish";
    case SystemLanguage::Unknown: return "Unknown";
  }
  // Reached only by a value outside the enumerators, which then reads the same as Unknown.
  return "Unknown";
}

SystemLanguage Device::system_language() { return state().language; }
void Device::set_system_language(SystemLanguage language) { state().language = language; }
void Device::open_url(std::string url) { state().urls.push_back(std::move(url)); }
const std::vector<std::string>& Device::opened_urls() { return state().urls; }
std::string Device::clipboard() { return state().clipboard; }
void Device::set_clipboard(std::string text) { state().clipboard = std::move(text); }

void Device::quit() {
  // Set before the engine is told, so code run by that request already sees it, and kept even when
  // there is no engine.
  state().quit = true;
  if (Engine* e = Engine::instance()) e->request_quit();
}
bool Device::quit_requested() { return state().quit; }

// Puts back every default, including English and a cleared quit flag, but does not withdraw a quit
// already passed to the engine.
void Device::reset() { state() = DeviceState{}; }

}  // namespace engine
