#pragma once
// Pops the bubble under a tap: a ray from the main camera through the pointer, against the
// "bubbles" layer only.
#include <memory>

#include "engine/core/object.h"
#include "game_features/bubbles/BubblesData.h"

class BubblePopper : public engine::Component {
 public:
  static constexpr const char* LAYER_NAME = "bubbles";
  std::shared_ptr<const BubblesData> data;

  void Initialize(std::shared_ptr<const BubblesData> settings) { data = std::move(settings); }
  void update() override;
};
