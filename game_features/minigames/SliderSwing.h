#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/object.h"

// Turns the pointer (child 2) of a slider to and fro while its animator runs, so the scene's
// sliders swing without a clip of their own. Stopping the animator (speed 0 or disabled) leaves
// the pointer where it is.
class SliderSwing : public engine::Component {
 public:
  float minX = -340;
  float maxX = 333;
  float period = 1.5f;  // seconds for one way

  void update() override;

 private:
  float phase_ = 0;
};
