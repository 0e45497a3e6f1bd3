#pragma once
// Plays its object's audio source when the button on its object is clicked, unless sound is off.
// Add the Button and the AudioSource before this component.
// Plays its object's audio source when the button on its object is clicked, unless sound is off.
// Add the Button and the AudioSource before this component.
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
