#pragma once
// Sounds of the interface.
//
// ButtonAudioController: plays its object's audio source when the button on its object is
// clicked, unless sound is off. Add the Button and the AudioSource before this component.
//
// PlayAudioSource: plays `audio` every time its object is shown, when sound is on.
#include "engine/audio/audio_source.h"
#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/ui/selectable.h"

class ButtonAudioController : public engine::Component {
 public:
  ButtonAudioController();
  void awake() override;
  void on_destroy() override;
  void PlayTapSound();

 private:
  engine::Ref<engine::Button> button_;
  engine::Subscription click_;
};

class PlayAudioSource : public engine::Component {
 public:
  engine::Ref<engine::AudioSource> audio;  // set with the scene
  void on_enable() override;
};
