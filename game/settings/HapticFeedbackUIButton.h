/*
 * Component that holds the pulse type of one button and the subscription that ties the button's
 * click to it.
 */
#pragma once
#include <memory>

#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "game/settings/HapticFeedbackController.h"

class HapticFeedbackUIButton : public engine::Component {
 public:
  engine::Ref<engine::Button> _buttonCached;
  HapticTypes _hapticType = HapticTypes::Light;  // set with the scene

  void awake() override;
  void on_destroy() override;

 private:
  engine::Subscription click_;
};
