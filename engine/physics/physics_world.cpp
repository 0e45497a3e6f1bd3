#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <unordered_map>

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include "engine/async/main_context.h"
#include "engine/core/engine.h"
#include "engine/physics/physics_body.h"
#include "engine/support/log.h"

namespace engine {


namespace {

// A contact counts while its points are at most this far apart (triggers: only when touching).
constexpr float kContactOffset = 0.01f;
constexpr float kMaxRayDistance = 1.0e6f;
// A dynamic body slower than this (m/s, rad/s) for kRestSteps steps in a row has come to rest
// and falls asleep; Bullet alone would wait two seconds at speeds up to 0.8 m/s.
constexpr float kRestSpeed = 0.05f;
constexpr float kRestSpin = 0.1f;
constexpr int kRestSteps = 25;

std::unique_ptr<PhysicsWorld> g_world;
Engine* g_world_engine = nullptr;

btVector3 to_bt(glm::vec3 v) { return btVector3(v.x, v.y, v.z); }
glm::vec3 to_glm(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }
btQuaternion to_bt(glm::quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
glm::quat to_glm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }

PhysicsBody* body_of(const btCollisionObject* o) {
  return o ? static_cast<PhysicsBody*>(o->getUserPointer()) : nullptr;
}

// Where Bullet keeps the collider: the object's pose with the collider's centre applied.
// The object's local-to-world matrix; parents met before come from the cache. Always computed
// the same way, so an unchanged hierarchy gives an equal matrix.
using MatrixCache = std::unordered_map<const Object*, glm::mat4>;
glm::mat4 world_matrix(const Object* o, MatrixCache* cache) {
  if (!o) return glm::mat4(1.0f);
  const Object* parent = o->parent();
  glm::mat4 parent_matrix(1.0f);
  if (parent && cache) {
    if (auto it = cache->find(parent); it != cache->end()) {
      parent_matrix = it->second;
    } else {
      parent_matrix = world_matrix(parent, cache);
      cache->emplace(parent, parent_matrix);
    }
  } else if (parent) {
    parent_matrix = world_matrix(parent, nullptr);
  }
  return parent_matrix * o->transform().local_matrix();
}

// Notes the object's local pose and its parent's matrix as seen now, and the matrix they give.
void note_matrix(PhysicsBody& b, const Object& o, const glm::mat4& parent_matrix) {
  const Transform& t = o.transform();
  b.seen_parent = o.parent();
  b.parent_matrix = parent_matrix;
  b.local_position = t.local_position();
  b.local_rotation = t.local_rotation();
  b.local_scale = t.local_scale();
  b.matrix = parent_matrix * t.local_matrix();
}

// Whether the collider would carry a dynamic body: the first one on a rigid body's own object
// that is not kinematic.
bool moved_by_simulation(const Collider& c) {
  const Rigidbody* rb = c.object().get_component_in_parent<Rigidbody>();
  return rb && !rb->is_kinematic() && &rb->object() == &c.object();
}

btTransform collider_pose(const Collider& c, glm::vec3 position, glm::quat rotation, glm::vec3 scale) {
  glm::vec3 origin = position + rotation * (c.center() * scale);
  return btTransform(to_bt(rotation), to_bt(origin));
}

}  // namespace

// The dispatcher and the broadphase ask the world which pairs to consider: kinematic and static
// bodies are paired too when one of them is a trigger.
struct PhysicsWorld::Bullet {
  struct Dispatcher : btCollisionDispatcher {
    Dispatcher(btCollisionConfiguration* config, PhysicsWorld* owner) : btCollisionDispatcher(config), owner(owner) {}
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
      return owner->pair_allowed(a, b) && !resting_pair(body_of(a), body_of(b));
    }
    PhysicsWorld* owner;
  };
  struct Filter : btOverlapFilterCallback {
    explicit Filter(PhysicsWorld* owner) : owner(owner) {}
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
      return owner->pair_allowed(static_cast<const btCollisionObject*>(a->m_clientObject),
                                 static_cast<const btCollisionObject*>(b->m_clientObject));
    }
    PhysicsWorld* owner;
  };

  explicit Bullet(PhysicsWorld* owner)
      : dispatcher(&config, owner), filter(owner), world(&dispatcher, &broadphase, &solver, &config) {
    world.getPairCache()->setOverlapFilterCallback(&filter);
    world.setForceUpdateAllAabbs(false);  // static bodies are updated when they move
  }

  // Bullet predicts the motion of every dynamic body each step, asleep or not; a sleeping body
  // has no velocity and is neither integrated nor solved, so its prediction is left out.
  struct World : btDiscreteDynamicsWorld {
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void predictUnconstraintMotion(btScalar dt) override {
      for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (body->isStaticOrKinematicObject() || body->getActivationState() == ISLAND_SLEEPING) continue;
        body->applyDamping(dt);
        body->predictIntegratedTransform(dt, body->getInterpolationWorldTransform());
      }
    }
  };

  btDefaultCollisionConfiguration config;
  Dispatcher dispatcher;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  Filter filter;
  World world;
};

PhysicsWorld::PhysicsWorld() : bullet_(std::make_unique<Bullet>(this)) {
  collides_.fill(kAllLayers);
  bullet_->world.setGravity(to_bt(gravity_));
}

PhysicsWorld::~PhysicsWorld() { on_shutdown(); }

PhysicsWorld* PhysicsWorld::find() {
  Engine* e = Engine::instance();
  if (!e || e->is_shut_down() || !g_world || g_world->shut_down_ || g_world_engine != e) return nullptr;
  return g_world.get();
}

PhysicsWorld& PhysicsWorld::get() {
  if (PhysicsWorld* w = find()) return *w;
  Engine& e = Engine::get();
  g_world.reset();  // a world left by an engine that has shut down
  g_world = std::make_unique<PhysicsWorld>();
  g_world_engine = &e;
  e.add_system(g_world.get());
  return *g_world;
}

void PhysicsWorld::on_shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  close_holes();
  for (auto& b : bodies_) {
    take_out(*b);
    if (b->collider) {
      b->collider->body_ = nullptr;
      b->collider->world_ = nullptr;
    }
    if (Rigidbody* rb = b->rigidbody.get(); rb && rb->body_ == b.get()) rb->body_ = nullptr;
  }
  bodies_.clear();
  holes_ = 0;
  pairs_.clear();
  pending_exits_.clear();
}

std::size_t PhysicsWorld::dynamic_body_count() const {
  return static_cast<std::size_t>(std::count_if(bodies_.begin(), bodies_.end(), [](const auto& b) {
    return b && b->in_world && b->kind == PhysicsBody::Dynamic;
  }));
}

std::size_t PhysicsWorld::awake_body_count() const {
  return static_cast<std::size_t>(std::count_if(bodies_.begin(), bodies_.end(), [](const auto& b) {
    return b && b->in_world && b->kind == PhysicsBody::Dynamic && b->body->isActive();
  }));
}

// ---- layers and settings ------------------------------------------------------------------

void PhysicsWorld::ignore_layer_collision(int a, int b, bool ignore) {
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) {
    log::error("IgnoreLayerCollision: layer numbers must be between 0 and 31");
    return;
  }
  if (layers_collide(a, b) == !ignore) return;
  if (ignore) {
    collides_[a] &= ~(1u << b);
    collides_[b] &= ~(1u << a);
  } else {
    collides_[a] |= 1u << b;
    collides_[b] |= 1u << a;
  }
  changed_layer_pairs_.emplace_back(a, b);
}

bool PhysicsWorld::get_ignore_layer_collision(int a, int b) const {
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return false;
  return !layers_collide(a, b);
}

void PhysicsWorld::set_gravity(glm::vec3 g) {
  gravity_ = g;
  bullet_->world.setGravity(to_bt(g));
  // The world hands its gravity to every body; bodies without gravity keep none.
  for (auto& b : bodies_)
    if (b && b->kind == PhysicsBody::Dynamic && b->body) {
      Rigidbody* rb = b->rigidbody.get();
      b->body->setGravity(rb && !rb->use_gravity() ? btVector3(0, 0, 0) : to_bt(g));
    }
}

// A touch between sleeping bodies, or a sleeping body and a static one, is kept as it was: it
// is not worked out again, and its Stay is not reported, until one of them wakes.
bool PhysicsWorld::resting_pair(const PhysicsBody* a, const PhysicsBody* b) {
  if (!a || !b || !a->body || !b->body || a->trigger || b->trigger) return false;
  auto resting = [](const PhysicsBody& p) {
    return p.kind == PhysicsBody::Static || (p.kind == PhysicsBody::Dynamic && p.body->getActivationState() == ISLAND_SLEEPING);
  };
  return resting(*a) && resting(*b) && (a->kind == PhysicsBody::Dynamic || b->kind == PhysicsBody::Dynamic);
}

bool PhysicsWorld::pair_allowed(const btCollisionObject* a, const btCollisionObject* b) const {
  const PhysicsBody* pa = body_of(a);
  const PhysicsBody* pb = body_of(b);
  // Colliders moved by the same rigid body (or on the same object) never pair.
  if (!pa || !pb || pa == pb || pa->owner == pb->owner) return false;
  if (!layers_collide(pa->layer, pb->layer)) return false;
  if (pa->trigger || pb->trigger) return true;
  return pa->kind == PhysicsBody::Dynamic || pb->kind == PhysicsBody::Dynamic;
}

void PhysicsWorld::refresh_layers(int a, int b) {
  // Pairs between the two layers are found again by putting the bodies of the smaller side back
  // into the world; the broadphase asks the filter as it pairs them.
  close_holes();
  std::size_t on_a = 0, on_b = 0;
  for (auto& body : bodies_) {
    on_a += body->layer == a;
    on_b += body->layer == b;
  }
  int pick = on_a <= on_b ? a : b;
  for (auto& body : bodies_)
    if (body->layer == pick) body->dirty = true;
}

// ---- colliders in and out -----------------------------------------------------------------

void PhysicsWorld::add_collider(Collider& collider) {
  if (shut_down_ || collider.body_) return;
  auto body = std::make_unique<PhysicsBody>();
  body->collider = &collider;
  body->object = &collider.object();
  body->id = next_body_id_++;
  body->slot = bodies_.size();
  collider.body_ = body.get();
  collider.world_ = this;
  PhysicsBody* raw = body.get();
  bodies_.push_back(std::move(body));
  // A body that the simulation moves is built now, so forces and velocities given to it before
  // the next step act on it. The others are built by the next step (or the next query, which
  // brings the poses in first): a collider switched off again before then, as a new bar's
  // lower layers are, never reaches the broadphase.
  if (!stepping_ && moved_by_simulation(collider)) rebuild(*raw);
}

void PhysicsWorld::close_holes() {
  if (holes_ == 0) return;
  std::erase_if(bodies_, [](const std::unique_ptr<PhysicsBody>& b) { return !b; });
  for (std::size_t i = 0; i < bodies_.size(); ++i) bodies_[i]->slot = i;
  holes_ = 0;
}

std::unique_ptr<PhysicsBody> PhysicsWorld::release_body(Collider& collider, bool tree_alive) {
  PhysicsBody* target = collider.body_;
  collider.body_ = nullptr;
  collider.world_ = nullptr;
  if (!target || target->slot >= bodies_.size() || bodies_[target->slot].get() != target) return nullptr;
  std::unique_ptr<PhysicsBody> owned = std::move(bodies_[target->slot]);
  ++holes_;
  take_out(*owned);
  // Another collider of the object may carry the dynamic body now.
  if (Rigidbody* rb = owned->rigidbody.get(); rb && owned->kind == PhysicsBody::Dynamic)
    rigidbody_changed(rb->object(), tree_alive);
  return owned;
}

void PhysicsWorld::remove_collider(Collider& collider) {
  auto owned = release_body(collider);
  if (owned) end_pairs_of(*owned);
}

void PhysicsWorld::forget_collider(Collider& collider) {
  auto owned = release_body(collider, false);
  if (!owned) return;
  const std::uint64_t id = owned->id;
  std::erase_if(pairs_, [id](const auto& kp) { return kp.first.first == id || kp.first.second == id; });
}

void PhysicsWorld::collider_destroyed(Collider& collider) {
  if (collider.body_) {
    auto owned = release_body(collider);
    if (owned) end_pairs_of(*owned);
  }
  // Exits still waiting for this collider go to the other sides now, while it exists. Outside a
  // frame (the engine shutting down, a scene torn down) nobody hears them.
  Ref<Collider> self(&collider);
  std::vector<Pair> now;
  for (auto it = pending_exits_.begin(); it != pending_exits_.end();) {
    if (it->a == self || it->b == self) {
      now.push_back(*it);
      it = pending_exits_.erase(it);
    } else {
      ++it;
    }
  }
  Engine* e = Engine::instance();
  if (!e || e->phase() == Phase::Idle) return;
  for (auto& p : now) {
    Collider* other = p.a == self ? p.b.get() : p.a.get();
    if (!other) continue;
    if (p.trigger) deliver_trigger(other, &collider, 2);
    else {
      Collision c;
      c.collider = &collider;
      c.rigidbody = collider.attached_rigidbody();
      c.game_object = &collider.object();
      c.transform = &collider.transform();
      deliver_contact(other, &collider, 2, c);
    }
  }
}

void PhysicsWorld::end_pairs_of(PhysicsBody& body) {
  const std::uint64_t id = body.id;
  std::erase_if(pairs_, [this, id](const auto& kp) {
    if (kp.first.first != id && kp.first.second != id) return false;
    pending_exits_.push_back(kp.second);
    return true;
  });
}

std::size_t PhysicsWorld::touching(const PairKey& key) const {
  auto it = std::lower_bound(pairs_.begin(), pairs_.end(), key, [](const auto& kp, const PairKey& k) { return kp.first < k; });
  return it != pairs_.end() && it->first == key ? static_cast<std::size_t>(it - pairs_.begin()) : kNone;
}

void PhysicsWorld::rigidbody_changed(Object& object, bool tree_alive) {
  // The object's colliders and those of its children, which the rigid body moves too.
  if (!tree_alive) {
    // The tree is being taken apart: only the world's own records are safe to read.
    for (auto& b : bodies_)
      for (const Object* o = b ? b->object : nullptr; o; o = o->parent())
        if (o == &object) {
          b->dirty = true;
          break;
        }
    return;
  }
  mark_tree(object, nullptr);
}

void PhysicsWorld::mark_tree(Object& object, const Rigidbody* built_with) {
  // Only colliders in this world have bodies: the walk is over the object's tree, not the world.
  for (auto& c : object.components())
    if (auto* collider = component_cast<Collider>(c.get()); collider && collider->world_ == this && collider->body_)
      if (!built_with || collider->body_->rigidbody.get() != built_with) collider->body_->dirty = true;
  for (auto& child : object.children()) mark_tree(*child, built_with);
}

void PhysicsWorld::rigidbody_enabled(Rigidbody& rigidbody) {
  // Bodies already built with this rigid body are up to date (each later change marks them);
  // only colliders that met the object before it had one are built again.
  mark_tree(rigidbody.object(), &rigidbody);
}

void PhysicsWorld::forget_rigidbody(Rigidbody& rigidbody, bool tree_alive) {
  if (PhysicsBody* b = rigidbody.body_) b->rigidbody.reset();
  rigidbody.body_ = nullptr;
  rigidbody.forgotten_ = true;
  rigidbody_changed(rigidbody.object(), tree_alive);
}

void PhysicsWorld::apply_rigidbody_settings(Rigidbody& rb) {
  PhysicsBody* pb = rb.body_;
  if (!pb || !pb->body || pb->kind != PhysicsBody::Dynamic) return;
  btRigidBody& body = *pb->body;
  auto c = rb.constraints();
  body.setLinearFactor(btVector3(has_constraint(c, RigidbodyConstraints::FreezePositionX) ? 0 : 1,
                                 has_constraint(c, RigidbodyConstraints::FreezePositionY) ? 0 : 1,
                                 has_constraint(c, RigidbodyConstraints::FreezePositionZ) ? 0 : 1));
  body.setAngularFactor(btVector3(has_constraint(c, RigidbodyConstraints::FreezeRotationX) ? 0 : 1,
                                  has_constraint(c, RigidbodyConstraints::FreezeRotationY) ? 0 : 1,
                                  has_constraint(c, RigidbodyConstraints::FreezeRotationZ) ? 0 : 1));
  body.setDamping(std::clamp(rb.drag(), 0.0f, 1.0f), std::clamp(rb.angular_drag(), 0.0f, 1.0f));
  if (rb.use_gravity()) {
    body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(to_bt(gravity_));
  } else {
    body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(btVector3(0, 0, 0));
  }
  btVector3 inertia(0, 0, 0);
  float mass = std::max(rb.mass(), 1.0e-4f);
  pb->shape->calculateLocalInertia(mass, inertia);
  body.setMassProps(mass, inertia);
  body.updateInertiaTensor();
  body.activate(true);
}

void PhysicsWorld::take_out(PhysicsBody& b) {
  if (b.kind == PhysicsBody::Dynamic && b.body) {
    if (Rigidbody* rb = b.rigidbody.get(); rb && rb->body_ == &b) {
      rb->velocity_ = to_glm(b.body->getLinearVelocity());
      rb->angular_velocity_ = to_glm(b.body->getAngularVelocity());
      rb->body_ = nullptr;
    }
  }
  if (b.in_world && b.body) bullet_->world.removeRigidBody(b.body.get());
  b.in_world = false;
}

// Builds (again) the Bullet body of a collider from its settings, its object and its rigid body.
void PhysicsWorld::rebuild(PhysicsBody& b) {
  take_out(b);
  b.dirty = false;
  b.written = false;
  Collider& c = *b.collider;
  Object& o = *b.object;
  Transform& t = o.transform();
  b.layer = std::clamp(o.layer(), 0, kLayerCount - 1);
  b.trigger = c.is_trigger();
  b.scale = t.lossy_scale();
  b.position = t.position();
  b.rotation = t.rotation();
  note_matrix(b, o, world_matrix(o.parent(), nullptr));

  Rigidbody* rb = o.get_component_in_parent<Rigidbody>();
  b.rigidbody = rb;
  b.owner = rb ? &rb->object() : &o;
  b.kind = PhysicsBody::Static;
  if (rb) {
    // The first collider on the rigid body's own object carries a dynamic body; the others
    // follow their transforms.
    b.kind = PhysicsBody::Kinematic;
    if (!rb->is_kinematic() && &rb->object() == &o && (!rb->body_ || rb->body_ == &b)) b.kind = PhysicsBody::Dynamic;
  }

  glm::vec3 s = glm::abs(b.scale);
  if (auto* box = dynamic_cast<BoxCollider*>(&c)) {
    glm::vec3 half = glm::max(glm::abs(box->size()) * s * 0.5f, glm::vec3(1.0e-4f));
    auto shape = std::make_unique<btBoxShape>(to_bt(half));
    shape->setMargin(std::min(0.04f, 0.1f * std::min({half.x, half.y, half.z})));
    b.shape = std::move(shape);
  } else if (auto* sphere = dynamic_cast<SphereCollider*>(&c)) {
    float r = std::max(std::abs(sphere->radius()) * std::max({s.x, s.y, s.z}), 1.0e-4f);
    b.shape = std::make_unique<btSphereShape>(r);
  } else {
    b.shape = std::make_unique<btSphereShape>(1.0e-4f);
  }

  float mass = b.kind == PhysicsBody::Dynamic ? std::max(rb->mass(), 1.0e-4f) : 0.0f;
  btVector3 inertia(0, 0, 0);
  if (mass > 0) b.shape->calculateLocalInertia(mass, inertia);
  btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, b.shape.get(), inertia);
  b.body = std::make_unique<btRigidBody>(info);
  btRigidBody& body = *b.body;
  btTransform pose = collider_pose(c, b.position, b.rotation, b.scale);
  body.setWorldTransform(pose);
  body.setInterpolationWorldTransform(pose);
  body.setUserPointer(&b);
  int flags = body.getCollisionFlags();
  if (b.kind == PhysicsBody::Kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  if (b.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  body.setCollisionFlags(flags);
  bullet_->world.addRigidBody(&body);
  b.in_world = true;
  if (b.kind == PhysicsBody::Dynamic) {
    rb->body_ = &b;
    apply_rigidbody_settings(*rb);
    body.setLinearVelocity(to_bt(rb->masked_linear(rb->velocity_)));
    body.setAngularVelocity(to_bt(rb->masked_angular(rb->angular_velocity_)));
    if (rb->pending_force_ != glm::vec3(0.0f)) body.applyCentralForce(to_bt(rb->pending_force_));
    if (rb->pending_torque_ != glm::vec3(0.0f)) body.applyTorque(to_bt(rb->pending_torque_));
    rb->pending_force_ = rb->pending_torque_ = glm::vec3(0.0f);
  } else if (b.kind == PhysicsBody::Static) {
    // Bullet leaves a static body out of the per-step bounds update; the world updates it
    // when its transform moves.
    body.setActivationState(ISLAND_SLEEPING);
  }
  // A kinematic body falls asleep once it has stood still a while, and wakes when it moves.
}

// ---- stepping -----------------------------------------------------------------------------

void PhysicsWorld::on_fixed_step(float dt) { step(dt); }

void PhysicsWorld::prepare_bodies() {
  close_holes();
  for (auto& [a, b] : changed_layer_pairs_) refresh_layers(a, b);
  changed_layer_pairs_.clear();
  MatrixCache& cache = matrix_cache_;
  cache.clear();
  const Object* last_parent = nullptr;
  glm::mat4 last_parent_matrix(1.0f);
  for (std::size_t i = 0; i < bodies_.size(); ++i) {
    PhysicsBody& b = *bodies_[i];
    Object& o = *b.object;
    Transform& t = o.transform();
    if (b.dirty || o.layer() != b.layer || (b.rigidbody.get() == nullptr) != (b.kind == PhysicsBody::Static)) {
      rebuild(b);
      continue;
    }
    // Neighbouring bodies mostly share a parent: its matrix is worked out once.
    const Object* parent = o.parent();
    if (parent != last_parent) {
      last_parent = parent;
      last_parent_matrix = world_matrix(parent, &cache);
      if (parent) cache.emplace(parent, last_parent_matrix);
    }
    // Same local pose under the same parent matrix: the same matrix, so not moved.
    if (parent == b.seen_parent && t.local_position() == b.local_position && t.local_rotation() == b.local_rotation &&
        t.local_scale() == b.local_scale && last_parent_matrix == b.parent_matrix)
      continue;
    const glm::mat4 before = b.matrix;
    note_matrix(b, o, last_parent_matrix);
    if (b.matrix == before) continue;  // not moved
    glm::vec3 scale = t.lossy_scale();
    if (scale != b.scale) {
      rebuild(b);
      continue;
    }
    glm::vec3 p = t.position();
    glm::quat r = t.rotation();
    if (p == b.position && r == b.rotation) continue;
    b.position = p;
    b.rotation = r;
    btTransform pose = collider_pose(*b.collider, p, r, scale);
    btRigidBody& body = *b.body;
    switch (b.kind) {
      case PhysicsBody::Kinematic:
        // Bullet works out the kinematic velocity from the last pose at the step.
        body.setWorldTransform(pose);
        body.activate(true);
        break;
      case PhysicsBody::Static:
        body.setWorldTransform(pose);
        body.setInterpolationWorldTransform(pose);
        bullet_->world.updateSingleAabb(&body);
        wake_touching(body);
        break;
      case PhysicsBody::Dynamic:
        // The transform was set from outside: the body jumps there.
        body.setWorldTransform(pose);
        body.setInterpolationWorldTransform(pose);
        body.activate(true);
        bullet_->world.updateSingleAabb(&body);
        break;
    }
  }
}

// Sleeping bodies on a static one that moved, or near where it went, take part again.
void PhysicsWorld::wake_touching(btRigidBody& moved) {
  static constexpr auto dynamic = [](const btCollisionObject* o) {
    const PhysicsBody* b = body_of(o);
    return b && b->kind == PhysicsBody::Dynamic;
  };
  struct Waker : btBroadphaseAabbCallback {
    const PhysicsWorld* world = nullptr;
    const btCollisionObject* self = nullptr;
    bool process(const btBroadphaseProxy* proxy) override {
      auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
      if (o != self && o->getActivationState() == ISLAND_SLEEPING && dynamic(o) && world->pair_allowed(self, o)) o->activate(true);
      return true;
    }
  } waker;
  waker.world = this;
  waker.self = &moved;
  btVector3 lo, hi;
  moved.getCollisionShape()->getAabb(moved.getWorldTransform(), lo, hi);
  const btVector3 margin(kContactOffset, kContactOffset, kContactOffset);
  bullet_->broadphase.aabbTest(lo - margin, hi + margin, waker);
  btCollisionDispatcher& d = bullet_->dispatcher;
  for (int i = 0; i < d.getNumManifolds(); ++i) {
    btPersistentManifold* m = d.getManifoldByIndexInternal(i);
    if (m->getBody0() == &moved || m->getBody1() == &moved) {
      for (const btCollisionObject* o : {m->getBody0(), m->getBody1()})
        if (dynamic(o)) const_cast<btCollisionObject*>(o)->activate(true);
    }
  }
}

void PhysicsWorld::sync_transforms() {
  if (shut_down_ || stepping_) return;
  prepare_bodies();
}

void PhysicsWorld::step(float dt) {
  if (shut_down_ || stepping_ || dt <= 0) return;
  stepping_ = true;
  prepare_bodies();
  // Exactly one internal step of dt.
  bullet_->world.stepSimulation(dt, 0, dt);
  write_back();
  stepping_ = false;
  collect_and_report();
}

void PhysicsWorld::settle(PhysicsBody& b) {
  btRigidBody& body = *b.body;
  const int state = body.getActivationState();
  if ((state != ACTIVE_TAG && state != WANTS_DEACTIVATION) ||
      body.getLinearVelocity().length2() >= kRestSpeed * kRestSpeed ||
      body.getAngularVelocity().length2() >= kRestSpin * kRestSpin) {
    b.still_steps = 0;
    return;
  }
  if (++b.still_steps < kRestSteps) return;
  b.still_steps = 0;
  body.setLinearVelocity(btVector3(0, 0, 0));
  body.setAngularVelocity(btVector3(0, 0, 0));
  body.setActivationState(ISLAND_SLEEPING);
}

void PhysicsWorld::write_back() {
  for (auto& bp : bodies_) {
    if (!bp) continue;
    PhysicsBody& b = *bp;
    if (b.kind != PhysicsBody::Dynamic || !b.body) continue;
    settle(b);
    const btTransform& pose = b.body->getWorldTransform();
    // A body the step did not move (asleep, or held still) leaves its transform as written.
    if (b.written && pose == b.written_pose) continue;
    b.written = true;
    b.written_pose = pose;
    Rigidbody* rb = b.rigidbody.get();
    glm::quat r = glm::normalize(to_glm(pose.getRotation()));
    glm::vec3 origin = to_glm(pose.getOrigin());
    RigidbodyConstraints c = rb ? rb->constraints() : RigidbodyConstraints::None;
    if (has_constraint(c, RigidbodyConstraints::FreezeRotation)) r = b.rotation;
    glm::vec3 p = origin - r * (b.collider->center() * b.scale);
    // Frozen axes stay exactly where they were.
    if (has_constraint(c, RigidbodyConstraints::FreezePositionX)) p.x = b.position.x;
    if (has_constraint(c, RigidbodyConstraints::FreezePositionY)) p.y = b.position.y;
    if (has_constraint(c, RigidbodyConstraints::FreezePositionZ)) p.z = b.position.z;
    Transform& t = b.object->transform();
    t.set_rotation(r);
    t.set_position(p);
    b.position = t.position();
    b.rotation = t.rotation();
    note_matrix(b, *b.object, world_matrix(b.object->parent(), nullptr));
  }
}

// ---- callbacks ----------------------------------------------------------------------------

namespace {
enum EventKind { kEnter = 0, kStay = 1, kExit = 2 };
}

void PhysicsWorld::collect_and_report() {
  // One entry per manifold that touches, in manifold order; its points in touch_points_.
  // Pairs touching before that still rest as they were are only marked, in resting_.
  std::vector<Touch>& touches = touches_;
  std::vector<ContactPoint>& all_points = touch_points_;
  touches.clear();
  all_points.clear();
  resting_.assign(pairs_.size(), 0);
  btCollisionDispatcher& d = bullet_->dispatcher;
  const int manifolds = d.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    btPersistentManifold* m = d.getManifoldByIndexInternal(i);
    PhysicsBody* p0 = body_of(m->getBody0());
    PhysicsBody* p1 = body_of(m->getBody1());
    if (!p0 || !p1 || !p0->in_world || !p1->in_world) continue;
    bool trigger = p0->trigger || p1->trigger;
    if (!trigger && p0->kind != PhysicsBody::Dynamic && p1->kind != PhysicsBody::Dynamic) continue;
    if (!layers_collide(p0->layer, p1->layer)) continue;
    const bool flip = p0->id > p1->id;
    const PairKey key = flip ? PairKey{p1->id, p0->id} : PairKey{p0->id, p1->id};
    if (resting_pair(p0, p1)) {
      // Still touching as when it fell asleep; nothing to tell while it sleeps.
      if (std::size_t at = touching(key); at != kNone) {
        resting_[at] = 1;
        continue;
      }
    }
    const float limit = trigger ? 0.0f : kContactOffset;
    const std::size_t first = all_points.size();
    for (int k = 0; k < m->getNumContacts(); ++k) {
      const btManifoldPoint& pt = m->getContactPoint(k);
      if (pt.getDistance() > limit) continue;
      ContactPoint cp;
      cp.point = (to_glm(pt.getPositionWorldOnA()) + to_glm(pt.getPositionWorldOnB())) * 0.5f;
      glm::vec3 n = to_glm(pt.m_normalWorldOnB);  // from body 1 toward body 0
      cp.normal = flip ? -n : n;
      cp.separation = pt.getDistance();
      all_points.push_back(cp);
    }
    if (all_points.size() == first) continue;
    Pair pair{flip ? p1->collider : p0->collider, flip ? p0->collider : p1->collider, trigger};
    touches.push_back({key, std::move(pair), first, all_points.size() - first});
  }
  // In pair order; manifolds of one pair stay in manifold order and report as one touch (few:
  // the pairs at rest are not among them).
  std::stable_sort(touches.begin(), touches.end(), [](const Touch& x, const Touch& y) { return x.key < y.key; });

  struct Event {
    int kind;
    Pair pair;
    std::vector<ContactPoint> points;
  };
  std::vector<Event> events;
  std::vector<Pair> exits_first;
  exits_first.swap(pending_exits_);
  for (auto& p : exits_first) events.push_back({kExit, p, {}});
  // Enter or stay pair by pair in key order, the exits after them.
  std::vector<Event> exits;
  std::vector<std::pair<PairKey, Pair>> now;
  now.reserve(pairs_.size() + touches.size());
  std::size_t before = 0;  // walks pairs_ (touching before this step) alongside
  auto pass_before = [&](const PairKey* upto) {
    for (; before < pairs_.size() && (!upto || pairs_[before].first < *upto); ++before) {
      if (resting_[before]) now.push_back(pairs_[before]);
      else exits.push_back({kExit, pairs_[before].second, {}});
    }
  };
  for (std::size_t i = 0; i < touches.size();) {
    const PairKey key = touches[i].key;
    std::size_t j = i;
    while (j < touches.size() && touches[j].key == key) ++j;
    pass_before(&key);
    const bool was = before < pairs_.size() && pairs_[before].first == key;
    // A pair with one manifold at rest and another not stays quiet, as the rest decides.
    const bool resting = was && resting_[before];
    if (was) ++before;
    if (!resting) {
      std::vector<ContactPoint> points;
      for (std::size_t k = i; k < j; ++k)
        points.insert(points.end(), all_points.begin() + static_cast<std::ptrdiff_t>(touches[k].first),
                      all_points.begin() + static_cast<std::ptrdiff_t>(touches[k].first + touches[k].count));
      events.push_back({was ? kStay : kEnter, touches[i].pair, std::move(points)});
    }
    now.emplace_back(key, touches[i].pair);
    i = j;
  }
  pass_before(nullptr);
  for (Event& e : exits) events.push_back(std::move(e));
  pairs_.swap(now);

  for (Event& ev : events) {
    Collider* a = ev.pair.a.get();
    Collider* b = ev.pair.b.get();
    if (!a || !b) continue;
    if (ev.pair.trigger) {
      deliver_trigger(a, b, ev.kind);
      if ((a = ev.pair.a.get()) && (b = ev.pair.b.get())) deliver_trigger(b, a, ev.kind);
      continue;
    }
    Rigidbody* ra = a->attached_rigidbody();
    Rigidbody* rb = b->attached_rigidbody();
    glm::vec3 va = ra ? ra->velocity() : glm::vec3(0.0f);
    glm::vec3 vb = rb ? rb->velocity() : glm::vec3(0.0f);
    Collision for_a;
    for_a.collider = b;
    for_a.rigidbody = rb;
    for_a.game_object = &b->object();
    for_a.transform = &b->transform();
    for_a.relative_velocity = vb - va;
    Collision for_b;
    for_b.collider = a;
    for_b.rigidbody = ra;
    for_b.game_object = &a->object();
    for_b.transform = &a->transform();
    for_b.relative_velocity = va - vb;
    for_b.contacts = ev.points;
    for (auto& cp : for_b.contacts) cp.normal = -cp.normal;
    for_a.contacts = std::move(ev.points);
    deliver_contact(a, b, ev.kind, for_a);
    if ((a = ev.pair.a.get()) && (b = ev.pair.b.get())) deliver_contact(b, a, ev.kind, for_b);
  }
}

namespace {
// The components of the object that hears a callback, as handles: a callback may add or destroy
// components. Only started components hear it.
// The collider's object hears it, and the object of its rigid body when that is another one.
std::vector<Ref<Component>> receivers_of(Collider* self) {
  std::vector<Ref<Component>> out;
  auto add = [&out](Object& o) {
    if (o.destroy_pending() || !o.active_in_hierarchy()) return;
    for (auto& c : o.components()) out.emplace_back(c.get());
  };
  add(self->object());
  if (Rigidbody* rb = self->attached_rigidbody(); rb && &rb->object() != &self->object()) add(rb->object());
  return out;
}
}  // namespace

void PhysicsWorld::deliver_trigger(Collider* self, Collider* other, int kind) {
  Ref<Collider> self_ref(self), other_ref(other);
  for (auto& r : receivers_of(self)) {
    if (!self_ref || !other_ref) return;
    Component* c = r.get();
    if (!c || !c->started() || c->object().destroy_pending()) continue;
    run_callback(*c, "trigger callback", [&] {
      if (kind == kEnter) c->on_trigger_enter(*other);
      else if (kind == kStay) c->on_trigger_stay(*other);
      else c->on_trigger_exit(*other);
    });
  }
}

void PhysicsWorld::deliver_contact(Collider* self, Collider* other, int kind, const Collision& collision) {
  Ref<Collider> self_ref(self), other_ref(other);
  for (auto& r : receivers_of(self)) {
    if (!self_ref || !other_ref) return;
    Component* c = r.get();
    if (!c || !c->started() || c->object().destroy_pending()) continue;
    run_callback(*c, "collision callback", [&] {
      if (kind == kEnter) c->on_collision_enter(collision);
      else if (kind == kStay) c->on_collision_stay(collision);
      else c->on_collision_exit(collision);
    });
  }
}

// ---- ray casts ----------------------------------------------------------------------------

std::vector<RaycastHit> PhysicsWorld::raycast(glm::vec3 origin, glm::vec3 direction, float max_distance,
                                              std::uint32_t layer_mask, QueryTriggerInteraction triggers,
                                              bool all) {
  std::vector<RaycastHit> out;
  if (shut_down_) return out;
  float len = glm::length(direction);
  if (!(len > 1.0e-8f) || !(max_distance > 0) || std::isnan(max_distance)) return out;
  // No body on the asked layers, now or once its layer change is applied: nothing can be hit,
  // and the poses need not be brought in for this ray (the next step does that anyway).
  const bool any_on_layers = std::any_of(bodies_.begin(), bodies_.end(), [&](const std::unique_ptr<PhysicsBody>& b) {
    return b && (((layer_mask >> (b->layer & 31)) & 1u) || ((layer_mask >> (b->object->layer() & 31)) & 1u));
  });
  if (!any_on_layers) return out;
  glm::vec3 dir = direction / len;
  float distance = std::min(max_distance, kMaxRayDistance);
  sync_transforms();
  bool hit_triggers = triggers == QueryTriggerInteraction::UseGlobal ? queries_hit_triggers_
                                                                    : triggers == QueryTriggerInteraction::Collide;
  struct Found {
    float fraction;
    std::uint64_t id;
    PhysicsBody* body;
    glm::vec3 normal;
  };
  struct Callback : btCollisionWorld::RayResultCallback {
    std::uint32_t mask = 0;
    bool triggers = true;
    bool all = false;
    std::vector<Found> found;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      const PhysicsBody* b = body_of(static_cast<const btCollisionObject*>(proxy->m_clientObject));
      if (!b || !b->in_world) return false;
      if (!((mask >> b->layer) & 1u)) return false;
      return triggers || !b->trigger;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
      PhysicsBody* b = body_of(r.m_collisionObject);
      btVector3 n = normal_in_world ? r.m_hitNormalLocal
                                    : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
      found.push_back({static_cast<float>(r.m_hitFraction), b ? b->id : 0, b, to_glm(n)});
      m_collisionObject = r.m_collisionObject;
      if (!all) m_closestHitFraction = r.m_hitFraction;
      return m_closestHitFraction;
    }
  } cb;
  cb.mask = layer_mask;
  cb.triggers = hit_triggers;
  cb.all = all;
  btVector3 from = to_bt(origin), to = to_bt(origin + dir * distance);
  bullet_->world.rayTest(from, to, cb);
  std::sort(cb.found.begin(), cb.found.end(),
            [](const Found& x, const Found& y) { return x.fraction != y.fraction ? x.fraction < y.fraction : x.id < y.id; });
  for (auto& f : cb.found) {
    if (!f.body || !f.body->collider) continue;
    RaycastHit h;
    h.collider = f.body->collider;
    h.rigidbody = f.body->collider->attached_rigidbody();
    h.transform = &f.body->object->transform();
    h.distance = f.fraction * distance;
    h.point = origin + dir * h.distance;
    h.normal = glm::length(f.normal) > 0 ? glm::normalize(f.normal) : f.normal;
    out.push_back(h);
    if (!all) break;
  }
  return out;
}

}  // namespace engine
