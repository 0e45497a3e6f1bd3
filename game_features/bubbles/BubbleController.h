#pragma once
// One bubble, on a child of its template's root. It pops when tapped, when the bar changes
// layer (with autoPop) and when the level completes; at the end of its pop animation it reports
// its position (the screen coin pays from there) and its root goes a second later.
//
// A bubble pops once: pops after the first, and a second end of the pop animation during the
// bubble's last second, do nothing, and its collider is off so that taps pass through it.
#include <memory>

#include <glm/glm.hpp>

#include "engine/anim/animator.h"
#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "game_features/FeatureEvents.h"
#include "game_features/bubbles/BubblesData.h"

class BubbleController : public engine::Component {
 public:
  static constexpr const char* kTriggerPop = "TriggerPop";
  static constexpr const char* kAnimationOffset = "AnimationOffset";
  static constexpr float kLinger = 1.0f;
  static inline engine::Event<glm::vec3>& OnBubblePopped = feature_events::bubbles::OnBubblePopped;

  engine::Ref<engine::Animator> animator;           // this object's when unset
  std::shared_ptr<const BubblesData> bubblesData;  // the "BubblesData" asset when unset

  BubbleController();
  void awake() override;
  void start() override;
  void on_destroy() override;

  void PopBubble();
  // Animation event at the end of the pop animation.
  void OnBubblePop();

  bool Popped() const { return popped_; }

 private:
  void OnLayerChange(engine::Object* plane);
  bool popped_ = false;
  bool reported_ = false;
  engine::Subscription levelCompleted_, layerChange_;
};
