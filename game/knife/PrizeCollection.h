#pragma once
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/handle.h"
#include "engine/core/object.h"

class Slicing;

// The icon that flies from a pickup to the coin counter or to the next key icon.
class PrizeCollection : public engine::Component {
 public:
  engine::Ref<engine::Object> Target;
  float speed = 1.0f;     // scene
  bool finish = false;
  float time = 0;
  engine::Ref<Slicing> slicing;
  bool coin_anim = false;  // scene: true for the coin icon

  static constexpr float kArriveDistance = 1.0f;
  static constexpr float kDestroyDelay = 0.2f;

  void start() override;
  void update() override;
};
