#pragma once
// Plays `audio` every time its object is shown, when sound is on.
// Plays `audio` every time its object is shown, when sound is on.
#include "engine/audio/audio_source.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"

class PlayAudioSource : public engine::Component {
 public:
  engine::Ref<engine::AudioSource> audio;  // set with the scene
  void on_enable() override;
};
