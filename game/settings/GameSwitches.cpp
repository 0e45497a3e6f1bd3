/*
 * Answers both switches from the live shared state, or from stored prefs until that state exists.
 */
#include "game/settings/GameSwitches.h"

#include "foundation/storage/StoragePrefs.h"
#include "game/SingletonClass.h"

namespace game_switches {

bool sound_off() {
  if (SingletonClass* shared = SingletonClass::instance.get()) return shared->IS_SOUND_OFF;
  return Game::StoragePrefs::GetInt("is_sound_off", 0) == 1;
}

bool vibration_off() {
  if (SingletonClass* shared = SingletonClass::instance.get()) return shared->IS_VIBRATION_OFF;
  // Any non-zero value counts here: a stored 2 turns vibration off but leaves sound on.
  return Game::StoragePrefs::GetInt("is_vibration_off", 0) != 0;
}

}  // namespace game_switches
