#pragma once
// Turns each popped bubble into a screen coin that flies to the coin counter and pays one coin
// there; the counter's icon and text wiggle when it arrives. Removes its own object when the
// bubble feature is off.
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/anim/animator.h"
#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "game_features/bubbles/BubblesData.h"

class Coin2DSpawner : public engine::Component {
 public:
  static constexpr const char* kWiggle = "Wiggle";

  std::shared_ptr<const BubblesData> bubblesData;  // the "BubblesData" asset when unset
  std::string coinTemplate = "Bubble2DCoin";
  engine::Ref<engine::Object> targetIcon;
  engine::Ref<engine::Object> targetText;
  engine::Ref<engine::Animator> targetIconAnimator;
  engine::Ref<engine::Animator> targetTextAnimator;
  glm::vec3 targetIconPosition{0.0f};

  void awake() override;
  void on_destroy() override;

  // Null when no coin could be made.
  engine::Object* Spawn2DCoin(glm::vec3 worldPosition);
  void AnimateTargets();

 private:
  engine::Subscription popped_;
};
