#pragma once
// The player's sound and vibration switches, as the settings components read them: from the
// shared state when it exists, else from the stored record.
namespace game_switches {

// Sound is off: the shared state's IS_SOUND_OFF; before the shared state exists, the stored
// "is_sound_off" (default 0) equals 1.
bool sound_off();
// Vibration is off: the shared state's IS_VIBRATION_OFF; before it exists, the stored
// "is_vibration_off" (default 0) is non-zero.
bool vibration_off();

}  // namespace game_switches
