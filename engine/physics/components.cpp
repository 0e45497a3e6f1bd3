/*
 * Puts the scripting-side physics calls on top of one PhysicsWorld: queries and settings are
 * forwarded to it, while colliders and rigid bodies keep their own values and tell it when these
 * change. Layer names are the exception, held here in a table shared by the whole program. A rigid
 * body's state lives in two places: while Bullet simulates it, velocities are read from the Bullet
 * body, otherwise from the component's fields. Setters therefore update the field and, where a
 * simulated body exists, that body too. Rigidbody code tests the world for null, so values can be
 * set without one.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include <btBulletDynamicsCommon.h>

#include "engine/physics/physics.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/physics_world.h"
#include "engine/support/log.h"

namespace engine {

namespace {

// Built on first use, so the table is filled even for callers running during static
// initialisation. Slots not assigned here stay empty, which means unnamed.
std::array<std::string, kLayerCount>& layer_names() {
  static std::array<std::string, kLayerCount> names = [] {
    std::array<std::string, kLayerCount> n{};
    n[0] = "Default";
    n[1] = "TransparentFX";
    n[2] = "Ignore Raycast";
    n[4] = "Water";
    n[5] = "UI";
    return n;
  }();
  return names;
}

}  // namespace

// ---- Physics ------------------------------------------------------------------------------

std::string Physics::layer_name(int layer) {
  if (layer < 0 || layer >= kLayerCount) return {};
  return layer_names()[static_cast<std::size_t>(layer)];
}

int Physics::name_to_layer(std::string_view name) {
  // Unnamed layers hold empty strings, so without this test an empty name would match the first of
  // them, layer 3 at start.
  if (name.empty()) return -1;
  auto& names = layer_names();
  // When two layers share a name, the lowest number wins.
  for (int i = 0; i < kLayerCount; ++i)
    if (names[static_cast<std::size_t>(i)] == name) return i;
  return -1;
}

void Physics::set_layer_name(int layer, std::string name) {
  if (layer < 0 || layer >= kLayerCount) {
    log::error("Layer numbers must be between 0 and 31");
    return;
  }
  // An empty name makes the layer unnamed again.
  layer_names()[static_cast<std::size_t>(layer)] = std::move(name);
}

std::uint32_t Physics::get_mask(std::initializer_list<std::string_view> names) {
  std::uint32_t mask = 0;
  // Unknown names give -1 and must be skipped, since shifting by a negative count is undefined.
  // "Water" and "UI" give bits 4 and 5: 16 | 32 = 48.
  for (auto n : names)
    if (int l = name_to_layer(n); l >= 0) mask |= 1u << l;
  return mask;
}

void Physics::ignore_layer_collision(int a, int b, bool ignore) { PhysicsWorld::get().ignore_layer_collision(a, b, ignore); }
bool Physics::get_ignore_layer_collision(int a, int b) { return PhysicsWorld::get().get_ignore_layer_collision(a, b); }
glm::vec3 Physics::gravity() { return PhysicsWorld::get().gravity(); }
void Physics::set_gravity(glm::vec3 g) { PhysicsWorld::get().set_gravity(g); }
bool Physics::queries_hit_triggers() { return PhysicsWorld::get().queries_hit_triggers(); }
void Physics::set_queries_hit_triggers(bool hit) { PhysicsWorld::get().set_queries_hit_triggers(hit); }
void Physics::sync_transforms() { PhysicsWorld::get().sync_transforms(); }

bool Physics::raycast(glm::vec3 origin, glm::vec3 direction, float max_distance, std::uint32_t layer_mask,
                      RaycastHit* hit, QueryTriggerInteraction triggers) {
  auto hits = PhysicsWorld::get().raycast(origin, direction, max_distance, layer_mask, triggers, false);
  if (hits.empty()) return false;
  // The caller's hit is written only on success; after a miss it keeps its old contents.
  if (hit) *hit = hits.front();
  return true;
}

std::vector<RaycastHit> Physics::raycast_all(glm::vec3 origin, glm::vec3 direction, float max_distance,
                                             std::uint32_t layer_mask, QueryTriggerInteraction triggers) {
  return PhysicsWorld::get().raycast(origin, direction, max_distance, layer_mask, triggers, true);
}

// ---- Collider -----------------------------------------------------------------------------

Collider::~Collider() {
  if (world_) world_->forget_collider(*this);
}

void Collider::on_enable() {
  // Components can be enabled with no engine running or after its shutdown; the world is not asked
  // for then.
  if (!Engine::instance() || Engine::instance()->is_shut_down()) return;
  PhysicsWorld::get().add_collider(*this);
}

void Collider::on_disable() {
  if (world_) world_->remove_collider(*this);
}

void Collider::on_destroy() {
  // Unlike on_disable, this also reports a collider that has no world_ of its own, using the
  // current world if there is one.
  if (PhysicsWorld* w = world_ ? world_ : PhysicsWorld::find()) w->collider_destroyed(*this);
}

void Collider::mark_dirty() {
  // The world is told about the object, not this collider. With no world_ the new value just stays
  // in its field.
  if (world_) world_->rigidbody_changed(object());
}

void Collider::set_is_trigger(bool trigger) {
  if (is_trigger_ == trigger) return;
  is_trigger_ = trigger;
  mark_dirty();
}

void Collider::set_center(glm::vec3 center) {
  if (center_ == center) return;
  center_ = center;
  mark_dirty();
}

// Looked up afresh on each call, so a change of parent shows at once.
Rigidbody* Collider::attached_rigidbody() const { return object().get_component_in_parent<Rigidbody>(); }

void BoxCollider::set_size(glm::vec3 size) {
  if (size_ == size) return;
  size_ = size;
  mark_dirty();
}

void SphereCollider::set_radius(float radius) {
  if (radius_ == radius) return;
  radius_ = radius;
  mark_dirty();
}

// ---- Rigidbody ----------------------------------------------------------------------------

namespace {
btVector3 bt(glm::vec3 v) { return btVector3(v.x, v.y, v.z); }
glm::vec3 gl(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }
// The Bullet body carrying a rigid body while it is simulated.
btRigidBody* bullet_body(PhysicsBody* b) {
  // Null covers no body, a static or kinematic one, and one outside the world. Callers take null
  // as the sign to use the component's stored values.
  return b && b->kind == PhysicsBody::Dynamic && b->in_world ? b->body.get() : nullptr;
}
}  // namespace

Rigidbody::~Rigidbody() {
  if (forgotten_ && !body_) return;  // its destroy callback told the world already
  if (PhysicsWorld* w = PhysicsWorld::find()) w->forget_rigidbody(*this, false);
}

void Rigidbody::changed() {
  if (PhysicsWorld* w = PhysicsWorld::find()) w->rigidbody_changed(object());
}

void Rigidbody::on_enable() {
  if (PhysicsWorld* w = PhysicsWorld::find()) w->rigidbody_enabled(*this);
}
void Rigidbody::on_disable() {}
void Rigidbody::on_destroy() {
  if (PhysicsWorld* w = PhysicsWorld::find()) w->forget_rigidbody(*this);
}

void Rigidbody::set_is_kinematic(bool kinematic) {
  if (is_kinematic_ == kinematic) return;
  is_kinematic_ = kinematic;
  // Takes the same route as a collider change, unlike the mass, drag and gravity setters, which
  // only reapply settings.
  changed();
}

void Rigidbody::set_use_gravity(bool use) {
  if (use_gravity_ == use) return;
  use_gravity_ = use;
  if (PhysicsWorld* w = PhysicsWorld::find()) w->apply_rigidbody_settings(*this);
}

void Rigidbody::set_mass(float mass) {
  // Kept above zero because Bullet treats a mass of 0 as a static body.
  mass_ = std::max(mass, 1.0e-7f);
  if (PhysicsWorld* w = PhysicsWorld::find()) w->apply_rigidbody_settings(*this);
}

void Rigidbody::set_drag(float drag) {
  drag_ = std::max(drag, 0.0f);
  if (PhysicsWorld* w = PhysicsWorld::find()) w->apply_rigidbody_settings(*this);
}

void Rigidbody::set_angular_drag(float drag) {
  angular_drag_ = std::max(drag, 0.0f);
  if (PhysicsWorld* w = PhysicsWorld::find()) w->apply_rigidbody_settings(*this);
}

void Rigidbody::set_constraints(RigidbodyConstraints constraints) {
  // Must be stored before the masking below, which reads constraints_.
  constraints_ = constraints;
  if (btRigidBody* b = bullet_body(body_)) {
    b->setLinearVelocity(bt(masked_linear(gl(b->getLinearVelocity()))));
    b->setAngularVelocity(bt(masked_angular(gl(b->getAngularVelocity()))));
  }
  // The stored copies are masked too, as they are what gets read when no body is simulated.
  velocity_ = masked_linear(velocity_);
  angular_velocity_ = masked_angular(angular_velocity_);
  if (PhysicsWorld* w = PhysicsWorld::find()) w->apply_rigidbody_settings(*this);
}

glm::vec3 Rigidbody::masked_linear(glm::vec3 v) const {
  // Each axis is tested alone, so combined flags work: FreezePositionY turns (3, 4, 5) into (3, 0,
  // 5), and FreezePosition clears all three.
  if (has_constraint(constraints_, RigidbodyConstraints::FreezePositionX)) v.x = 0;
  if (has_constraint(constraints_, RigidbodyConstraints::FreezePositionY)) v.y = 0;
  if (has_constraint(constraints_, RigidbodyConstraints::FreezePositionZ)) v.z = 0;
  return v;
}

glm::vec3 Rigidbody::masked_angular(glm::vec3 v) const {
  if (has_constraint(constraints_, RigidbodyConstraints::FreezeRotationX)) v.x = 0;
  if (has_constraint(constraints_, RigidbodyConstraints::FreezeRotationY)) v.y = 0;
  if (has_constraint(constraints_, RigidbodyConstraints::FreezeRotationZ)) v.z = 0;
  return v;
}

glm::vec3 Rigidbody::velocity() const {
  if (btRigidBody* b = bullet_body(body_)) return gl(b->getLinearVelocity());
  return velocity_;
}

void Rigidbody::set_velocity(glm::vec3 v) {
  velocity_ = masked_linear(v);
  if (btRigidBody* b = bullet_body(body_)) {
    b->setLinearVelocity(bt(velocity_));
    // Setting a velocity does not wake a Bullet body, and a sleeping one would not move.
    b->activate(true);
  }
}

glm::vec3 Rigidbody::angular_velocity() const {
  if (btRigidBody* b = bullet_body(body_)) return gl(b->getAngularVelocity());
  return angular_velocity_;
}

void Rigidbody::set_angular_velocity(glm::vec3 w) {
  angular_velocity_ = masked_angular(w);
  if (btRigidBody* b = bullet_body(body_)) {
    b->setAngularVelocity(bt(angular_velocity_));
    b->activate(true);
  }
}

void Rigidbody::add_force(glm::vec3 force, ForceMode mode) {
  btRigidBody* b = bullet_body(body_);
  // Bounds the division for impulses: masses below 0.0001 count as 0.0001 here.
  const float m = std::max(mass_, 1.0e-4f);
  switch (mode) {
    case ForceMode::Force:
    case ForceMode::Acceleration: {
      // Bullet divides forces by mass, so an acceleration is multiplied by it first: 3 on a mass
      // of 2 becomes a force of 6.
      glm::vec3 f = mode == ForceMode::Acceleration ? force * m : force;
      if (b) {
        b->applyCentralForce(bt(f));
        b->activate(true);
      } else {
        // With no simulated body, forces add up here instead of being lost.
        pending_force_ += f;
      }
      break;
    }
    case ForceMode::Impulse:
    case ForceMode::VelocityChange: {
      glm::vec3 dv = mode == ForceMode::Impulse ? force / m : force;
      // Adds to the live velocity and goes through set_velocity, which masks frozen axes and wakes
      // the body. An impulse of 10 on a mass of 2 adds 5.
      set_velocity(velocity() + dv);
      break;
    }
  }
}

void Rigidbody::add_torque(glm::vec3 torque, ForceMode mode) {
  btRigidBody* b = bullet_body(body_);
  switch (mode) {
    case ForceMode::Force:
    case ForceMode::Acceleration:
      if (b) {
        b->applyTorque(bt(torque));
        b->activate(true);
      } else {
        pending_torque_ += torque;
      }
      break;
    case ForceMode::Impulse:
      if (b) {
        b->applyTorqueImpulse(bt(torque));
        b->activate(true);
        // Bullet worked out the change from the body's inertia, so the result is read back to keep
        // the field in step.
        angular_velocity_ = gl(b->getAngularVelocity());
      } else {
        // There is no Bullet inertia to use here, so mass takes its place: 4 on a mass of 2 adds 2
        // radians per second.
        set_angular_velocity(angular_velocity_ + torque / std::max(mass_, 1.0e-4f));
      }
      break;
    case ForceMode::VelocityChange:
      // Added directly, regardless of mass or inertia.
      set_angular_velocity(angular_velocity() + torque);
      break;
  }
}

bool Rigidbody::is_simulated() const { return bullet_body(body_) != nullptr; }

bool Rigidbody::is_sleeping() const {
  btRigidBody* b = bullet_body(body_);
  // False for a body that is not simulated, and for one Bullet has yet to put to sleep.
  return b && b->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::wake_up() {
  if (btRigidBody* b = bullet_body(body_)) b->activate(true);
}

}  // namespace engine
