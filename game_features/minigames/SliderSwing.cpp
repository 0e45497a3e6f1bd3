/*
 * Moves a slider's pointer back and forth at a pace scaled by the animator's speed.
 */
#include "game_features/minigames/SliderSwing.h"

#include <cmath>
#include <string>

#include "game_features/minigames/MiniGameSlideFlat.h"

void SliderSwing::update() {
  engine::Animator* a = object().get_component<engine::Animator>();
  if (!a || !a->is_active_and_enabled() || a->speed() == 0) return;
  engine::Object* pointer = object().child(MiniGameSlideFlat::kPointerChild);
  if (!pointer || period <= 0) return;
  // The phase runs from 0 to 2: with period 1.5 and speed 1, 2.25 seconds give 1.5, so t is 0.5 on
  // the way back.
  phase_ = std::fmod(phase_ + engine::Time::delta_time() * a->speed() / period, 2.0f);
  const float t = phase_ <= 1.0f ? phase_ : 2.0f - phase_;  // there and back
  glm::vec3 p = pointer->transform().local_position();
  p.x = minX + (maxX - minX) * t;
  pointer->transform().set_local_position(p);
}
