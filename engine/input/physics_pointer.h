#pragma once
// Pointer ray casts through the physics world: the object of the nearest collider hit gets
// the pointer callbacks. The input step uses it unless another raycaster is set.
#include "engine/input/input.h"

namespace engine {

class PhysicsPointerRaycaster : public PointerRaycaster {
 public:
  std::optional<PointerHit> raycast(const Ray& ray, float max_distance, std::uint32_t layer_mask) override;
};

}  // namespace engine
