/*
 * Button component with the two sprites and the subscriptions that keep its image in step with the
 * haptics switch.
 */
#pragma once
#include <memory>

#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/ui/selectable.h"

class HapticFeedbackToggle : public engine::Component {
 public:
  engine::Ref<engine::Button> _buttonCached;
  engine::Ref<engine::Image> _activeImage;  // set with the scene
  std::shared_ptr<const engine::Sprite> _hapticsActiveSprite;
  std::shared_ptr<const engine::Sprite> _hapticsInactiveSprite;

  void awake() override;
  void start() override;
  void on_destroy() override;
  void RefreshButtonStatus(bool enabled);

 private:
  engine::Subscription click_;
  // Its handler captures this, so it must not outlive the component; on_destroy ends it.
  engine::Subscription changed_;
};
