/*
 * Asks the sound switch at each enable, then plays the source.
 */
#include "game/settings/PlayAudioSource.h"

#include "game/settings/GameSwitches.h"

void PlayAudioSource::on_enable() {
  if (game_switches::sound_off()) return;
  if (engine::AudioSource* source = audio.get()) source->play();
}
