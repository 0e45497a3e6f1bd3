/*
 * Casts pointer rays through the physics world and returns the struck collider's object, or
 * nullopt for a miss or a missing collider.
 */
#include "engine/input/physics_pointer.h"

#include "engine/physics/physics.h"

namespace engine {

std::optional<PointerHit> PhysicsPointerRaycaster::raycast(const Ray& ray, float max_distance, std::uint32_t layer_mask) {
  RaycastHit hit;
  if (!Physics::raycast(ray.origin, ray.direction, max_distance, layer_mask, &hit) || !hit.collider) return std::nullopt;
  return PointerHit{&hit.collider->object(), hit.point, hit.distance};
}

}  // namespace engine
