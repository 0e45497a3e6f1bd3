#pragma once
// Turns its object about the world forward axis at `speed` degrees a second.
#include <glm/gtc/quaternion.hpp>

#include "engine/core/engine.h"
#include "engine/core/object.h"

class RotationRay : public engine::Component {
 public:
  float speed = 0;
  void update() override {
    engine::Transform& t = object().transform();
    const float angle = glm::radians(speed * engine::Time::delta_time());
    t.set_rotation(glm::angleAxis(angle, glm::vec3(0, 0, 1)) * t.rotation());
  }
};
