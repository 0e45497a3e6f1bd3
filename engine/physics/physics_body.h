#pragma once
// The physics world's record of one collider (private to engine/physics).
#include <cstdint>
#include <memory>

#include <btBulletDynamicsCommon.h>

#include "engine/physics/physics.h"

namespace engine {

// A collider's life in the Bullet world.
struct PhysicsBody {
  enum Kind { Static, Kinematic, Dynamic };
  Collider* collider = nullptr;
  Object* object = nullptr;
  const Object* owner = nullptr;  // the object of the rigid body that moves it, else its own
  std::uint64_t id = 0;
  std::size_t slot = 0;  // its place in the world's list of bodies
  Kind kind = Static;
  Ref<Rigidbody> rigidbody;
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btRigidBody> body;
  bool in_world = false;
  bool dirty = true;
  int layer = 0;
  bool trigger = false;
  glm::vec3 scale{1.0f};
  // The object's world pose as last read or written.
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::mat4 matrix{1.0f};  // the object's local-to-world matrix as last seen
  // What that matrix was made of: the object's local pose and its parent's matrix.
  const Object* seen_parent = nullptr;
  glm::mat4 parent_matrix{1.0f};
  glm::vec3 local_position{0.0f};
  glm::quat local_rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 local_scale{1.0f};
  int still_steps = 0;  // steps in a row at rest (dynamic bodies)
  // The simulated pose last written back to the transform (dynamic bodies).
  bool written = false;
  btTransform written_pose = btTransform::getIdentity();
};

}  // namespace engine
