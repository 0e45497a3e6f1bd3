#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"

// The spinning coin cube inside the box; shows the box's amount.
class rotation : public engine::Component {
 public:
  float speed = 90;  // degrees per second about the world-up axis
  engine::Ref<engine::Object> Box;          // set at start, not used further
  engine::Ref<engine::Object> cointxt_obj;  // not used
  engine::Ref<engine::Animator> animatorComponent;  // the box's animator
  engine::Ref<engine::WorldText> txt_coin;

  rotation();
  void start() override;
  void update() override;
  // Animation event: plays the box animator's state "CubeFade".
  void CoinTxt();
};
