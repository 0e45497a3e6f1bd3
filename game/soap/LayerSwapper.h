#pragma once
#include "engine/core/handle.h"
#include "engine/core/object.h"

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
