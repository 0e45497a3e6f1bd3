#pragma once
// One screen coin of a popped bubble: eases toward the coin counter, shrinking, and pays one
// coin when it is there.
#include <functional>

#include <glm/glm.hpp>

#include "engine/core/object.h"

class Bubble2DCoinController : public engine::Component {
 public:
  static constexpr float MOVE_SPEED = 10;
  static constexpr float SCALE_SPEED = 2;
  static constexpr float kArriveDistance = 5;

  std::function<void()> OnComplete;
  bool animate = false;
  glm::vec2 targetPosition{0.0f};

  void Animate(glm::vec2 target, std::function<void()> onComplete);
  void update() override;

 private:
  bool paid_ = false;
};
