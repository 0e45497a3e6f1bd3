#pragma once
// The small components on the pieces and around the bar.
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/physics/physics.h"

class TouchHandler;

// Added by the blade to every freed piece: moves it to "sliced_box_static" when it lands on the
// resting surface ("Default") and destroys it once no camera sees it.
class LayerSwapper : public engine::Component {
 public:
  static bool isRemoteFetched;
  static bool isParticlesStay;
  static bool IsParticlesStay() { return isParticlesStay; }
  static void set_IsParticlesStay(bool value) {
    isParticlesStay = value;
    isRemoteFetched = true;
  }

  void on_collision_enter(const engine::Collision& collision) override;
  void on_became_invisible() override;
};

// On a trigger of the scene: while the current layer is done, anything entering the trigger
// (the knife crossing it) moves the bar to its next layer.
class LayerChangeDetector : public engine::Component {
 public:
  engine::Ref<TouchHandler> touchHandler;  // scene

  void on_trigger_enter(engine::Collider& other) override;
};

// Tracks whether the knife is inside its trigger; nothing reads it.
class SoapCollider : public engine::Component {
 public:
  static bool isColliding;

  void on_trigger_enter(engine::Collider& other) override;
  void on_trigger_exit(engine::Collider& other) override;
};

// Does nothing.
class MeshCheck : public engine::Component {
 public:
  void PlaneCol() {}
  void Check() {}
};
