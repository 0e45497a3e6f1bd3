#pragma once
// Turns its object about its z axis, 10 degrees a second.
#include <glm/gtc/quaternion.hpp>

#include "engine/core/engine.h"
#include "engine/core/object.h"

class Rotate : public engine::Component {
 public:
  static constexpr float kDegreesPerSecond = 10.0f;
  void update() override {
    engine::Transform& t = object().transform();
    const float angle = glm::radians(kDegreesPerSecond * engine::Time::delta_time());
    t.set_local_rotation(t.local_rotation() * glm::angleAxis(angle, glm::vec3(0, 0, 1)));
  }
};
