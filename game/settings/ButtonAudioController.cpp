/*
 * Ties a button's click to the audio source on the same object, reading the sound switch at each
 * click, so a changed setting applies from the next tap.
 */
#include "game/settings/ButtonAudioController.h"

#include "engine/audio/audio_source.h"
#include "engine/support/log.h"
#include "game/settings/GameSwitches.h"

ButtonAudioController::ButtonAudioController() {
  register_method("PlayTapSound", &ButtonAudioController::PlayTapSound);
}

void ButtonAudioController::awake() {
  button_ = object().get_component<engine::Button>();
  if (engine::Button* b = button_.get()) click_ = b->on_click().subscribe([this] { PlayTapSound(); });
  else engine::log::warning("ButtonAudioController: object \"" + object().name() + "\" has no button");
}

// The click handler captures this, so the subscription must end with the component.
void ButtonAudioController::on_destroy() { click_.reset(); }

void ButtonAudioController::PlayTapSound() {
  if (game_switches::sound_off()) return;
  if (engine::AudioSource* source = object().get_component<engine::AudioSource>()) source->play();
}
