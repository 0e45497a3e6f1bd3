/*
 * Eases a screen coin toward its target and, once it is close enough, runs the callback, pays one
 * coin and destroys the object.
 */
#include "game_features/bubbles/Bubble2DCoinController.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "game/SingletonClass.h"

void Bubble2DCoinController::Animate(glm::vec2 target, std::function<void()> onComplete) {
  targetPosition = target;
  OnComplete = std::move(onComplete);
  animate = true;
}

void Bubble2DCoinController::update() {
  if (!animate || paid_) return;
  engine::Transform& tr = transform();
  const glm::vec3 p = tr.position();
  const glm::vec2 at(p.x, p.y);
  if (glm::distance(at, targetPosition) >= kArriveDistance) {
    const float dt = engine::Time::delta_time();
    // The clamp keeps a long frame from overshooting: 0.02 s covers a fifth of the remaining way,
    // while 0.2 s would give a factor of 2 and is cut to 1.
    const glm::vec2 next = glm::mix(at, targetPosition, std::clamp(dt * MOVE_SPEED, 0.0f, 1.0f));
    tr.set_position({next.x, next.y, p.z});
    tr.set_local_scale(glm::mix(tr.local_scale(), glm::vec3(0.0f), std::clamp(dt * SCALE_SPEED, 0.0f, 1.0f)));
    return;
  }
  animate = false;
  // Set before the callback runs, so that another Animate call cannot make this coin pay twice.
  paid_ = true;
  if (OnComplete) OnComplete();
  if (SingletonClass* s = SingletonClass::instance.get()) s->UpdateCurrency(1);
  engine::destroy(&object());
}
