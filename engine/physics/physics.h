#pragma once
// Colliders, rigid bodies, layers, trigger and contact callbacks, ray casts.
//
// An object takes part in physics through its colliders. A collider without a rigid body on its
// object is static (it may still be moved through its transform); with a kinematic rigid body it
// follows its transform; with a dynamic one it is simulated and its pose is written back to the
// transform after each fixed step. A collider on a child of a rigid body's object belongs to that
// body. Only the first enabled collider on a dynamic body's own object is simulated; further
// colliders of that body follow their transforms like kinematic ones.
//
// After each fixed step every component of both objects of a pair (and of the object of each
// side's rigid body, when that is another one) hears, in this order: the exits of pairs whose
// collider was switched off or whose object was deactivated since the last step; then, pair by
// pair in a fixed order, enter or stay; then the exits of pairs that no longer touch or whose
// layers now ignore each other. Disabled components hear them too; a deactivated or destroyed
// object hears nothing.
//
// A pair is a trigger pair when either collider is a trigger, reported whatever the bodies are
// (static and kinematic ones included); otherwise it is a contact pair, reported only when at
// least one side is a dynamic body. When a collider is destroyed inside a frame, the other side
// hears the exit at once, while the destroyed collider still exists; the destroyed side hears
// nothing more.
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/object.h"

namespace engine {

class Collider;
class Rigidbody;
class PhysicsWorld;
struct PhysicsBody;

inline constexpr int kLayerCount = 32;
inline constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
inline constexpr std::uint32_t kIgnoreRaycastLayer = 2;
inline constexpr std::uint32_t kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);

enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

struct ContactPoint {
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};   // points from the other collider toward this one
  float separation = 0;     // negative while penetrating
};

// What one side of a contact pair is told about the other side.
struct Collision {
  Collider* collider = nullptr;    // the other collider
  Rigidbody* rigidbody = nullptr;  // the other collider's rigid body, if any
  Object* game_object = nullptr;   // the other collider's object
  Transform* transform = nullptr;
  glm::vec3 relative_velocity{0.0f};  // other body's velocity minus this body's
  std::vector<ContactPoint> contacts;  // empty on exit
};

struct RaycastHit {
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;
  Transform* transform = nullptr;
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
  float distance = 0;
};

// Project-wide physics settings and queries on the running engine's physics world.
struct Physics {
  // Layer names: 0 "Default", 1 "TransparentFX", 2 "Ignore Raycast", 4 "Water", 5 "UI"; the
  // others are unnamed until set. Names are settings of the program, not of one engine.
  static std::string layer_name(int layer);
  static int name_to_layer(std::string_view name);  // -1 when no layer has that name
  static void set_layer_name(int layer, std::string name);
  // A mask with the bits of the named layers (unknown names add nothing).
  static std::uint32_t get_mask(std::initializer_list<std::string_view> names);

  // The layer-collision matrix of the running engine; a change takes effect at the next step.
  static void ignore_layer_collision(int a, int b, bool ignore = true);
  static bool get_ignore_layer_collision(int a, int b);

  static glm::vec3 gravity();
  static void set_gravity(glm::vec3 g);
  // Whether ray casts hit triggers when they do not say (default true).
  static bool queries_hit_triggers();
  static void set_queries_hit_triggers(bool hit);

  // The nearest collider along the ray within max_distance on the layers of layer_mask.
  static bool raycast(glm::vec3 origin, glm::vec3 direction,
                      float max_distance = std::numeric_limits<float>::infinity(),
                      std::uint32_t layer_mask = kAllLayers, RaycastHit* hit = nullptr,
                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // Every collider along the ray, nearest first.
  static std::vector<RaycastHit> raycast_all(glm::vec3 origin, glm::vec3 direction,
                                             float max_distance = std::numeric_limits<float>::infinity(),
                                             std::uint32_t layer_mask = kAllLayers,
                                             QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // Brings the physics world up to the objects' transforms now (ray casts do this themselves).
  static void sync_transforms();
};

// Base of the collider shapes. Switching it off (or deactivating its object) takes it out of
// the physics world; switching it on puts it back.
class Collider : public Component {
 public:
  ~Collider() override;

  bool is_trigger() const { return is_trigger_; }
  void set_is_trigger(bool trigger);
  // In the object's local space, scaled with the object.
  glm::vec3 center() const { return center_; }
  void set_center(glm::vec3 center);
  // The rigid body that moves this collider (on its object or a parent), or null for a static
  // collider. Colliders under one rigid body never pair with each other.
  Rigidbody* attached_rigidbody() const;
  // Whether the collider is in the physics world now.
  bool in_world() const { return body_ != nullptr; }

  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;

  enum class Shape { Box, Sphere };
  virtual Shape shape() const = 0;

 protected:
  void mark_dirty();

 private:
  friend class PhysicsWorld;
  bool is_trigger_ = false;
  glm::vec3 center_{0.0f};
  PhysicsBody* body_ = nullptr;
  PhysicsWorld* world_ = nullptr;
};

class BoxCollider : public Collider {
 public:
  glm::vec3 size() const { return size_; }
  void set_size(glm::vec3 size);
  Shape shape() const override { return Shape::Box; }

 private:
  glm::vec3 size_{1.0f};
};

class SphereCollider : public Collider {
 public:
  float radius() const { return radius_; }
  void set_radius(float radius);
  Shape shape() const override { return Shape::Sphere; }

 private:
  float radius_ = 0.5f;
};

enum class RigidbodyConstraints : std::uint32_t {
  None = 0,
  FreezePositionX = 1u << 1,
  FreezePositionY = 1u << 2,
  FreezePositionZ = 1u << 3,
  FreezeRotationX = 1u << 4,
  FreezeRotationY = 1u << 5,
  FreezeRotationZ = 1u << 6,
  FreezePosition = (1u << 1) | (1u << 2) | (1u << 3),
  FreezeRotation = (1u << 4) | (1u << 5) | (1u << 6),
  FreezeAll = FreezePosition | FreezeRotation,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool has_constraint(RigidbodyConstraints set, RigidbodyConstraints c) {
  return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(c)) == static_cast<std::uint32_t>(c);
}

enum class ForceMode { Force, Impulse, Acceleration, VelocityChange };

// Makes the colliders of its object move: kinematic ones follow the transform, dynamic ones are
// simulated. Settings made while the body is not yet in the world apply when it enters.
class Rigidbody : public Component {
 public:
  ~Rigidbody() override;

  bool is_kinematic() const { return is_kinematic_; }
  void set_is_kinematic(bool kinematic);
  bool use_gravity() const { return use_gravity_; }
  void set_use_gravity(bool use);
  float mass() const { return mass_; }
  void set_mass(float mass);
  float drag() const { return drag_; }
  void set_drag(float drag);
  float angular_drag() const { return angular_drag_; }
  void set_angular_drag(float drag);
  RigidbodyConstraints constraints() const { return constraints_; }
  void set_constraints(RigidbodyConstraints constraints);

  glm::vec3 velocity() const;
  void set_velocity(glm::vec3 v);
  glm::vec3 angular_velocity() const;  // radians per second
  void set_angular_velocity(glm::vec3 w);
  void add_force(glm::vec3 force, ForceMode mode = ForceMode::Force);
  void add_torque(glm::vec3 torque, ForceMode mode = ForceMode::Force);

  // Whether the simulation carries a dynamic body for it now.
  bool is_simulated() const;
  bool is_sleeping() const;
  void wake_up();

  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;

 private:
  friend class PhysicsWorld;
  void changed();
  glm::vec3 masked_linear(glm::vec3 v) const;
  glm::vec3 masked_angular(glm::vec3 v) const;

  bool is_kinematic_ = false;
  bool use_gravity_ = true;
  float mass_ = 1.0f;
  float drag_ = 0.0f;
  float angular_drag_ = 0.05f;
  RigidbodyConstraints constraints_ = RigidbodyConstraints::None;
  glm::vec3 velocity_{0.0f};
  glm::vec3 angular_velocity_{0.0f};
  glm::vec3 pending_force_{0.0f};    // force-like, applied over the next step
  glm::vec3 pending_torque_{0.0f};
  PhysicsBody* body_ = nullptr;      // the dynamic body carrying it, while there is one
  bool forgotten_ = false;           // the world has let go of it
};

}  // namespace engine
