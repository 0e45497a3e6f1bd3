#pragma once
#include "engine/core/handle.h"
#include "engine/core/object.h"

class TouchHandler;

// On a trigger of the scene: while the current layer is done, anything entering the trigger
// (the knife crossing it) moves the bar to its next layer.
class LayerChangeDetector : public engine::Component {
 public:
  engine::Ref<TouchHandler> touchHandler;  // scene

  void on_trigger_enter(engine::Collider& other) override;
};
