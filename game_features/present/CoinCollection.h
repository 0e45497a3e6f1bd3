#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/object.h"

// One flying coin of a burst: flies to the box's coin icon and removes itself there.
class CoinCollection : public engine::Component {
 public:
  engine::Ref<engine::Object> target;  // "Canvas"/"img_coin" of the level-end controller's box
  float speed = 2;
  bool finish = false;
  float time = 0;

  void start() override;
  void update() override;
};
