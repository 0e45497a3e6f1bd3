#pragma once
// The physics world of an engine: one Bullet world, stepped once per fixed step by exactly the
// fixed step (no sub-steps), then the trigger and contact callbacks.
//
// There is one world per engine. PhysicsWorld::get() makes it on first use (the first collider
// that is switched on does so) and adds it to the running engine as a system; it lives until
// that engine shuts down, and the next engine gets a fresh one. The layer-collision matrix and
// the gravity belong to the world, so each engine starts with every layer colliding and the
// default gravity (0, -9.81, 0).
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"

class btCollisionObject;
class btRigidBody;

namespace engine {

class PhysicsWorld : public System {
 public:
  PhysicsWorld();
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // The running engine's world, made and added to the engine on first use.
  static PhysicsWorld& get();
  // The running engine's world if it has one.
  static PhysicsWorld* find();

  void on_fixed_step(float dt) override;
  void on_shutdown() override;

  // One fixed step by dt: poses in, Bullet step, poses out, callbacks.
  void step(float dt);
  // Static and kinematic poses from the transforms now, without stepping.
  void sync_transforms();

  void ignore_layer_collision(int a, int b, bool ignore);
  bool get_ignore_layer_collision(int a, int b) const;
  bool layers_collide(int a, int b) const { return (collides_[a & 31] >> (b & 31)) & 1u; }
  glm::vec3 gravity() const { return gravity_; }
  void set_gravity(glm::vec3 g);
  bool queries_hit_triggers() const { return queries_hit_triggers_; }
  void set_queries_hit_triggers(bool hit) { queries_hit_triggers_ = hit; }

  std::vector<RaycastHit> raycast(glm::vec3 origin, glm::vec3 direction, float max_distance,
                                  std::uint32_t layer_mask, QueryTriggerInteraction triggers, bool all);

  // Counts, for tests and benchmarks.
  std::size_t body_count() const { return bodies_.size() - holes_; }
  std::size_t touching_pair_count() const { return pairs_.size(); }
  // Dynamic bodies in the world, and those of them that are awake.
  std::size_t dynamic_body_count() const;
  std::size_t awake_body_count() const;

  // Used by the components.
  void add_collider(Collider& collider);
  void remove_collider(Collider& collider);      // switched off: exits at the next step
  void collider_destroyed(Collider& collider);   // exits to the other sides now
  void forget_collider(Collider& collider);      // deleted: no callbacks
  // tree_alive: false from destructors, where the object's tree may be half taken apart.
  void rigidbody_changed(Object& object, bool tree_alive = true);
  void forget_rigidbody(Rigidbody& rigidbody, bool tree_alive = true);
  void rigidbody_enabled(Rigidbody& rigidbody);
  void apply_rigidbody_settings(Rigidbody& rigidbody);

  // Pair rules, shared by the broadphase filter and the dispatcher.
  bool pair_allowed(const btCollisionObject* a, const btCollisionObject* b) const;

 private:
  struct Bullet;
  struct Pair {
    Ref<Collider> a, b;  // a has the lower body id
    bool trigger = false;
  };
  using PairKey = std::pair<std::uint64_t, std::uint64_t>;
  // A manifold that touches this step; its points are touch_points_[first, first + count).
  struct Touch {
    PairKey key;
    Pair pair;
    std::size_t first = 0, count = 0;
  };

  // The place in pairs_ of the pair touching before this step under that key, or kNone.
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t touching(const PairKey& key) const;

  // Marks the bodies of the colliders in the object's tree to be built again; with built_with,
  // only those not built with that rigid body.
  void mark_tree(Object& object, const Rigidbody* built_with);
  void prepare_bodies();
  void wake_touching(btRigidBody& moved);
  static bool resting_pair(const PhysicsBody* a, const PhysicsBody* b);
  void rebuild(PhysicsBody& body);
  void take_out(PhysicsBody& body);
  // Puts a dynamic body that has come to rest to sleep.
  void settle(PhysicsBody& body);
  void write_back();
  void collect_and_report();
  void refresh_layers(int a, int b);
  // Touching pairs of a body leaving the world wait as exits for the next step.
  void end_pairs_of(PhysicsBody& body);
  void deliver_trigger(Collider* self, Collider* other, int kind);
  void deliver_contact(Collider* self, Collider* other, int kind, const Collision& collision);
  std::unique_ptr<PhysicsBody> release_body(Collider& collider, bool tree_alive = true);

  std::unique_ptr<Bullet> bullet_;
  // Closes the places left by bodies taken out, keeping the order.
  void close_holes();

  // In the order they entered; a body taken out leaves a null place until the next step.
  std::vector<std::unique_ptr<PhysicsBody>> bodies_;
  std::size_t holes_ = 0;
  std::vector<std::pair<PairKey, Pair>> pairs_;        // touching now, by key
  std::vector<Pair> pending_exits_;
  std::unordered_map<const Object*, glm::mat4> matrix_cache_;  // parents' matrices within one pass
  std::vector<Touch> touches_;              // scratch of collect_and_report, kept between steps
  std::vector<ContactPoint> touch_points_;  // the same
  std::vector<char> resting_;               // the same: per entry of pairs_, still at rest
  std::array<std::uint32_t, kLayerCount> collides_{};
  std::vector<std::pair<int, int>> changed_layer_pairs_;
  glm::vec3 gravity_{0.0f, -9.81f, 0.0f};
  bool queries_hit_triggers_ = true;
  bool shut_down_ = false;
  bool stepping_ = false;
  std::uint64_t next_body_id_ = 1;
};

}  // namespace engine
