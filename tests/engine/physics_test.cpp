// Scene tests of the physics layer under the virtual clock: one fixed step of 0.02 s a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"

namespace engine {
namespace {

enum class Body { Static, Kinematic, Dynamic };

// Writes every physics callback its object hears as "<object> <event> <other>".
class Recorder : public Component {
 public:
  explicit Recorder(std::vector<std::string>* out) : out_(out) {}
  std::function<void(Collider&)> on_enter;
  std::vector<Collision> collisions;

  void on_trigger_enter(Collider& other) override {
    out_->push_back(name() + " enter " + other.name());
    if (on_enter) on_enter(other);
  }
  void on_trigger_stay(Collider& other) override { ++stays[other.name()]; }
  void on_trigger_exit(Collider& other) override { out_->push_back(name() + " exit " + other.name()); }
  void on_collision_enter(const Collision& c) override {
    out_->push_back(name() + " hit " + c.game_object->name());
    collisions.push_back(c);
  }
  void on_collision_exit(const Collision& c) override { out_->push_back(name() + " unhit " + c.game_object->name()); }

  std::map<std::string, int> stays;

 private:
  std::vector<std::string>* out_;
};

class PhysicsTest : public ::testing::Test {
 protected:
  PhysicsTest() { e.time().target_frame_rate = 50; }

  Object* box(const std::string& name, glm::vec3 pos, glm::vec3 size, bool trigger, Body body, int layer = 0) {
    Object* o = e.create_object(name);
    o->set_layer(layer);
    o->transform().set_position(pos);
    if (body != Body::Static) o->add_component<Rigidbody>()->set_is_kinematic(body == Body::Kinematic);
    auto* c = o->add_component<BoxCollider>();
    c->set_size(size);
    c->set_is_trigger(trigger);
    return o;
  }
  Recorder* record(Object* o) { return o->add_component<Recorder>(&log); }

  Engine e;
  std::vector<std::string> log;
};

TEST_F(PhysicsTest, KinematicBladeSweepsThreeStaticTriggersInOrder) {
  for (int i = 0; i < 3; ++i) record(box(std::string(1, char('A' + i)), {3.0f * i, 0, 0}, glm::vec3(1), true, Body::Static));
  Object* blade = box("blade", {-2, 0, 0}, {0.5f, 1, 1}, false, Body::Kinematic);
  Recorder* r = record(blade);
  for (int f = 0; f < 50; ++f) {
    blade->transform().translate({0.2f, 0, 0});
    e.step();
  }
  std::vector<std::string> blade_view;
  for (auto& line : log)
    if (line.rfind("blade", 0) == 0) blade_view.push_back(line);
  EXPECT_EQ(blade_view, (std::vector<std::string>{"blade enter A", "blade exit A", "blade enter B", "blade exit B",
                                                  "blade enter C", "blade exit C"}));
  // Each piece hears the same pair, right after the blade.
  EXPECT_EQ(std::count(log.begin(), log.end(), "B enter blade"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "B exit blade"), 1);
  EXPECT_GT(r->stays["B"], 0);
  EXPECT_EQ(PhysicsWorld::get().touching_pair_count(), 0u);
}

// Colliders switched off or destroyed before the first step leave no trace: the others pair as
// before, in order, and a collider switched on again later takes part from then on.
TEST_F(PhysicsTest, CollidersSwitchedOffBeforeTheFirstStepLeaveNoTrace) {
  std::vector<Object*> row;
  for (int i = 0; i < 5; ++i) row.push_back(box(std::string(1, char('A' + i)), {3.0f * i, 0, 0}, glm::vec3(1), true, Body::Static));
  Object* blade = box("blade", {-2, 0, 0}, {0.5f, 1, 1}, false, Body::Kinematic);
  record(blade);
  row[1]->get_component<BoxCollider>()->set_enabled(false);
  row[3]->set_active(false);
  e.destroy(row[2]);
  EXPECT_EQ(PhysicsWorld::get().body_count(), 4u);  // A, C (gone at the end of the frame), E, the blade
  for (int f = 0; f < 50; ++f) {
    if (f == 40) row[3]->set_active(true);  // D, behind the blade by now, is met on the way back
    blade->transform().translate({f < 40 ? 0.35f : -0.35f, 0, 0});
    e.step();
  }
  EXPECT_EQ(PhysicsWorld::get().body_count(), 4u);
  EXPECT_EQ(log, (std::vector<std::string>{"blade enter A", "blade exit A", "blade enter E", "blade exit E",
                                           "blade enter D"}));
}

// A blade that stood still long enough to fall asleep still hears its stays, and when it jumps
// from A to B the enter of the new pair comes before the exit of the old one, although the old
// pair sorts first.
TEST_F(PhysicsTest, AfterALongRestEnterOfTheNewPairComesBeforeExitOfTheOld) {
  Object* blade = box("blade", {0, 0, 0}, glm::vec3(1), true, Body::Kinematic);
  Recorder* r = record(blade);
  box("A", {0.5f, 0, 0}, glm::vec3(1), false, Body::Static);
  box("B", {3.5f, 0, 0}, glm::vec3(1), false, Body::Static);
  for (int f = 0; f < 200; ++f) e.step();  // 4 s
  EXPECT_EQ(log, (std::vector<std::string>{"blade enter A"}));
  EXPECT_GE(r->stays["A"], 198);
  blade->transform().set_position({3, 0, 0});
  e.step();
  EXPECT_EQ(log, (std::vector<std::string>{"blade enter A", "blade enter B", "blade exit A"}));
}

// A collider without a rigid body under a parent that moves goes with it: for the pairs and for
// a ray cast made before the next step.
TEST_F(PhysicsTest, AStaticColliderFollowsItsMovingParent) {
  Object* holder = e.create_object("holder");
  Object* zone = e.create_object("zone", holder);
  zone->transform().set_local_position({0, 0, 5});
  zone->add_component<BoxCollider>()->set_is_trigger(true);
  record(zone);
  box("piece", {10, 0, 5}, glm::vec3(1), false, Body::Static);
  for (int f = 0; f < 100; ++f) e.step();
  EXPECT_TRUE(log.empty());
  holder->transform().set_position({10, 0, 0});
  RaycastHit hit;
  ASSERT_TRUE(Physics::raycast({10, 0, 0}, {0, 0, 1}, 100, kAllLayers, &hit));
  EXPECT_EQ(hit.collider->name(), "zone");
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
  e.step();
  EXPECT_EQ(log, (std::vector<std::string>{"zone enter piece"}));
}

TEST_F(PhysicsTest, TriggerPairsOfStaticAndKinematicBodiesAreReported) {
  struct Case {
    Body blade, piece;
    bool blade_trigger, piece_trigger;
  } cases[] = {
      {Body::Kinematic, Body::Static, true, false},    {Body::Kinematic, Body::Kinematic, true, false},
      {Body::Static, Body::Kinematic, false, true},    {Body::Static, Body::Static, true, false},
      {Body::Kinematic, Body::Kinematic, true, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string suffix = std::to_string(n++);
    Object* blade = box("blade" + suffix, {10.0f * n, 0, 0}, glm::vec3(1), c.blade_trigger, c.blade);
    box("piece" + suffix, {10.0f * n + 0.5f, 0, 0}, glm::vec3(1), c.piece_trigger, c.piece);
    record(blade);
  }
  e.step();
  for (int i = 0; i < n; ++i) {
    std::string s = std::to_string(i);
    EXPECT_EQ(std::count(log.begin(), log.end(), "blade" + s + " enter piece" + s), 1) << "case " << i;
  }
  // Two static or kinematic solids (no trigger) are no pair at all.
  log.clear();
  Object* a = box("solidA", {100, 0, 0}, glm::vec3(1), false, Body::Kinematic);
  box("solidB", {100.5f, 0, 0}, glm::vec3(1), false, Body::Static);
  record(a);
  e.step();
  EXPECT_TRUE(log.empty());
}

TEST_F(PhysicsTest, ChildCollidersBelongToTheParentsRigidBody) {
  Object* knife = box("knife", {0, 0, 0}, glm::vec3(1), false, Body::Kinematic);
  Object* blade = e.create_object("blade", knife);
  blade->transform().set_local_position({0.5f, 0, 0});
  auto* c = blade->add_component<BoxCollider>();
  c->set_is_trigger(true);
  EXPECT_EQ(c->attached_rigidbody(), knife->get_component<Rigidbody>());
  box("piece", {3, 0, 0}, glm::vec3(1), false, Body::Static);
  record(knife);
  record(blade);
  e.step();
  EXPECT_TRUE(log.empty());  // the knife's own colliders do not pair
  knife->transform().set_position({2, 0, 0});
  e.step();
  // The blade hears it, and so does the object of its rigid body.
  EXPECT_EQ(log, (std::vector<std::string>{"blade enter piece", "knife enter piece"}));
}

TEST_F(PhysicsTest, SwitchingOffOrDeactivatingEndsThePairAtTheNextStep) {
  Object* blade = box("blade", {0, 0, 0}, glm::vec3(1), true, Body::Kinematic);
  Object* piece = box("piece", {0.5f, 0, 0}, glm::vec3(1), false, Body::Kinematic);
  record(blade);
  record(piece);
  e.step();
  ASSERT_EQ(log, (std::vector<std::string>{"blade enter piece", "piece enter blade"}));
  log.clear();

  piece->get_component<BoxCollider>()->set_enabled(false);
  EXPECT_TRUE(log.empty());  // not during the call
  e.step();
  EXPECT_EQ(log, (std::vector<std::string>{"blade exit piece", "piece exit blade"}));
  log.clear();
  e.step();
  EXPECT_TRUE(log.empty());

  piece->get_component<BoxCollider>()->set_enabled(true);
  e.step();
  EXPECT_EQ(log, (std::vector<std::string>{"blade enter piece", "piece enter blade"}));
  log.clear();

  // A deactivated object hears nothing; the other side hears the exit.
  piece->set_active(false);
  e.step();
  EXPECT_EQ(log, (std::vector<std::string>{"blade exit piece"}));
  log.clear();
  piece->set_active(true);
  e.step();
  EXPECT_EQ(log, (std::vector<std::string>{"blade enter piece", "piece enter blade"}));
}

TEST_F(PhysicsTest, DestroyingEitherSideInsideEnterIsSafe) {
  for (bool destroy_other : {false, true}) {
    log.clear();
    float x = destroy_other ? 20.0f : 0.0f;
    Object* blade = box("blade", {x, 0, 0}, glm::vec3(1), true, Body::Kinematic);
    Object* piece = box("piece", {x + 0.5f, 0, 0}, glm::vec3(1), false, Body::Kinematic);
    Recorder* rb = record(blade);
    Recorder* rp = record(piece);
    if (destroy_other) rb->on_enter = [](Collider& other) { destroy(&other.object()); };
    else rp->on_enter = [piece](Collider&) { destroy(piece); };
    Ref<Object> piece_ref(piece);
    e.run_frames(3);
    EXPECT_FALSE(piece_ref.alive());
    // The blade heard the exit when the piece went; the piece heard nothing after its enter.
    EXPECT_EQ(log, (std::vector<std::string>{"blade enter piece", "piece enter blade", "blade exit piece"}))
        << "destroy_other " << destroy_other;
    destroy(blade);
    e.step();
  }
  EXPECT_EQ(PhysicsWorld::get().body_count(), 0u);
}

// Throws from its enter callback; the pair and the other listeners go on.
class Thrower : public Component {
 public:
  void on_trigger_enter(Collider&) override { throw std::runtime_error("boom"); }
};

TEST_F(PhysicsTest, DestroyingOnlyTheColliderEndsThePairAndAThrowingListenerIsContained) {
  Object* blade = box("blade", {0, 0, 0}, glm::vec3(1), true, Body::Kinematic);
  Object* piece = box("piece", {0.5f, 0, 0}, glm::vec3(1), false, Body::Kinematic);
  blade->add_component<Thrower>();
  record(blade);
  record(piece);
  e.step();
  EXPECT_EQ(log, (std::vector<std::string>{"blade enter piece", "piece enter blade"}));
  log.clear();
  destroy(piece->get_component<BoxCollider>());
  e.step();  // gone at the end of this frame: the blade hears the exit then
  EXPECT_EQ(log, (std::vector<std::string>{"blade exit piece"}));
  log.clear();
  e.run_frames(2);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(PhysicsWorld::get().body_count(), 1u);
}

TEST_F(PhysicsTest, LayerMatrixChangesTakeEffectAtTheNextStep) {
  Object* blade = box("blade", {0, 0, 0}, glm::vec3(1), true, Body::Kinematic, 9);
  Object* piece = box("piece", {0.5f, 0, 0}, glm::vec3(1), false, Body::Kinematic, 12);
  record(blade);
  Physics::ignore_layer_collision(9, 12);
  EXPECT_TRUE(Physics::get_ignore_layer_collision(12, 9));
  e.run_frames(2);
  EXPECT_TRUE(log.empty());

  Physics::ignore_layer_collision(9, 12, false);
  e.step();
  EXPECT_EQ(log, (std::vector<std::string>{"blade enter piece"}));
  log.clear();

  Physics::ignore_layer_collision(12, 9, true);
  e.step();
  EXPECT_EQ(log, (std::vector<std::string>{"blade exit piece"}));
  log.clear();

  // Moving the piece to a layer that collides brings the pair back; to an ignored one ends it.
  piece->set_layer(13);
  e.step();
  EXPECT_EQ(log, (std::vector<std::string>{"blade enter piece"}));
  log.clear();
  Physics::ignore_layer_collision(9, 14);
  piece->set_layer(14);
  e.step();
  EXPECT_EQ(log, (std::vector<std::string>{"blade exit piece"}));

  // Out-of-range layers change nothing.
  Physics::ignore_layer_collision(-1, 40);
  EXPECT_FALSE(Physics::get_ignore_layer_collision(-1, 40));
}

TEST_F(PhysicsTest, LayerNamesAndMasks) {
  EXPECT_EQ(Physics::layer_name(0), "Default");
  EXPECT_EQ(Physics::name_to_layer("Ignore Raycast"), 2);
  EXPECT_EQ(Physics::name_to_layer("nowhere"), -1);
  EXPECT_EQ(Physics::name_to_layer(""), -1);
  Physics::set_layer_name(20, "layer_test_a");
  EXPECT_EQ(Physics::name_to_layer("layer_test_a"), 20);
  EXPECT_EQ(Physics::get_mask({"Default", "layer_test_a", "nowhere"}), (1u << 0) | (1u << 20));
  EXPECT_EQ(Physics::layer_name(32), "");
  Physics::set_layer_name(20, "");
}

TEST_F(PhysicsTest, DynamicBodyFallsAndLandsOnAStaticFloor) {
  Object* floor = box("floor", {0, -0.5f, 0}, {10, 1, 10}, false, Body::Static);
  Object* piece = box("piece", {0, 5, 0}, glm::vec3(1), false, Body::Dynamic);
  Recorder* r = record(piece);
  record(floor);
  // Free fall for ten steps: semi-implicit Euler, v += g dt then y += v dt.
  e.run_frames(10);
  const float dt = 0.02f, g = 9.81f;
  float expected = 5.0f - g * dt * dt * 55.0f;  // 1 + 2 + ... + 10
  EXPECT_NEAR(piece->transform().position().y, expected, 1e-4f);
  EXPECT_NEAR(piece->get_component<Rigidbody>()->velocity().y, -g * dt * 10, 1e-4f);
  e.run_frames(150);
  EXPECT_NEAR(piece->transform().position().y, 0.5f, 0.03f);
  EXPECT_EQ(std::count(log.begin(), log.end(), "piece hit floor"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "floor hit piece"), 1);
  ASSERT_FALSE(r->collisions.empty());
  ASSERT_FALSE(r->collisions[0].contacts.empty());
  EXPECT_NEAR(r->collisions[0].contacts[0].normal.y, 1.0f, 1e-3f);  // from the floor toward the piece
  EXPECT_LT(r->collisions[0].relative_velocity.y, 0.0f);

  // Made kinematic, it stays put and follows its transform; made dynamic again with a velocity, it flies.
  auto* rb = piece->get_component<Rigidbody>();
  rb->set_is_kinematic(true);
  piece->transform().set_position({0, 3, 0});
  e.run_frames(5);
  EXPECT_EQ(piece->transform().position(), glm::vec3(0, 3, 0));
  rb->set_is_kinematic(false);
  rb->set_velocity({0, 10, 0});
  e.step();
  EXPECT_GT(piece->transform().position().y, 3.1f);

  // Without gravity it keeps its height.
  Object* floating = box("floating", {5, 8, 5}, glm::vec3(1), false, Body::Dynamic);
  floating->get_component<Rigidbody>()->set_use_gravity(false);
  e.run_frames(20);
  EXPECT_FLOAT_EQ(floating->transform().position().y, 8.0f);
}


// Counts the contact Stays its object hears.
class StayCounter : public Component {
 public:
  int stays = 0;
  void on_collision_stay(const Collision&) override { ++stays; }
};

TEST_F(PhysicsTest, ARestingBodySleepsWithoutStaysUntilItsStaticSupportMoves) {
  Physics::ignore_layer_collision(0, 9, true);
  Object* floor = box("floor", {0, -0.5f, 0}, {10, 1, 10}, false, Body::Static);
  Object* piece = box("piece", {0, 0.6f, 0}, glm::vec3(1), false, Body::Dynamic);
  Object* other_layer = box("marker", {0, 0.5f, 3}, glm::vec3(1), false, Body::Static, 9);
  record(piece);
  auto* counter = piece->add_component<StayCounter>();
  auto* rb = piece->get_component<Rigidbody>();
  e.run_frames(200);  // lands and rests past the time it takes to fall asleep
  ASSERT_TRUE(rb->is_sleeping());
  ASSERT_GT(counter->stays, 0);
  const int stays = counter->stays;
  e.run_frames(50);
  EXPECT_EQ(counter->stays, stays) << "no Stay while it sleeps";
  EXPECT_EQ(std::count(log.begin(), log.end(), "piece unhit floor"), 0) << "still touching";
  EXPECT_EQ(PhysicsWorld::get().touching_pair_count(), 1u);

  // A static body on a layer the piece ignores moves beside it: it sleeps on.
  other_layer->transform().set_position({0, 0.5f, 0.5f});
  e.run_frames(2);
  EXPECT_TRUE(rb->is_sleeping());

  // The floor moves away: the piece wakes and falls after it.
  const float y = piece->transform().position().y;
  floor->transform().set_position({0, -2.5f, 0});
  e.run_frames(20);
  EXPECT_FALSE(rb->is_sleeping());
  EXPECT_LT(piece->transform().position().y, y - 0.2f);
  e.run_frames(100);
  EXPECT_NEAR(piece->transform().position().y, -1.5f, 0.05f) << "lands on the floor where it went";
}

// A landed body falls asleep half a second after it stops, not two; one that drifts slowly
// through the air keeps going.
TEST_F(PhysicsTest, ABodyFallsAsleepSoonAfterItStopsButNotWhileItDrifts) {
  box("floor", {0, -0.5f, 0}, {10, 1, 10}, false, Body::Static);
  auto* landed = box("landed", {0, 0.6f, 0}, glm::vec3(1), false, Body::Dynamic)->get_component<Rigidbody>();
  Object* drifter = box("drifter", {0, 5, 8}, glm::vec3(1), false, Body::Dynamic);
  auto* drifting = drifter->get_component<Rigidbody>();
  drifting->set_use_gravity(false);
  drifting->set_velocity({0.2f, 0, 0});
  e.run_frames(75);  // 1.5 s: down within 0.3 s, then at rest
  EXPECT_TRUE(landed->is_sleeping());
  EXPECT_NEAR(landed->object().transform().position().y, 0.5f, 0.02f);
  EXPECT_FALSE(drifting->is_sleeping());
  EXPECT_NEAR(drifter->transform().position().x, 0.3f, 0.01f);
}

TEST_F(PhysicsTest, KinematicBladePushesADynamicPieceAndReportsTheContact) {
  Object* blade = box("blade", {-1.2f, 0, 0}, glm::vec3(1), false, Body::Kinematic);
  Object* piece = box("piece", {0, 0, 0}, glm::vec3(1), false, Body::Dynamic);
  piece->get_component<Rigidbody>()->set_use_gravity(false);
  record(piece);
  for (int f = 0; f < 20; ++f) {
    blade->transform().translate({0.1f, 0, 0});
    e.step();
  }
  EXPECT_GT(piece->transform().position().x, 0.5f);
  EXPECT_GE(std::count(log.begin(), log.end(), "piece hit blade"), 1);
}

TEST_F(PhysicsTest, APieceFreedInsideEnterFliesUpOnItsNewLayer) {
  Physics::ignore_layer_collision(20, 20);
  Object* blade = box("blade", {0, 0, 0}, glm::vec3(1), true, Body::Kinematic, 9);
  Object* piece = box("piece", {0.5f, 0, 0}, glm::vec3(1), false, Body::Kinematic, 12);
  box("neighbour", {0.5f, 0, 1.0f}, glm::vec3(1), false, Body::Kinematic, 12);
  piece->get_component<Rigidbody>()->set_constraints(RigidbodyConstraints::FreezeAll);
  Recorder* r = record(blade);
  record(piece);
  r->on_enter = [](Collider& other) {
    Rigidbody* rb = other.attached_rigidbody();
    if (!rb || !rb->is_kinematic()) return;
    rb->set_constraints(RigidbodyConstraints::None);
    other.object().set_layer(20);
    rb->set_is_kinematic(false);
    rb->set_velocity({0, 10, 0});
  };
  e.step();
  EXPECT_EQ(std::count(log.begin(), log.end(), "blade enter piece"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "blade enter neighbour"), 1);
  e.run_frames(10);
  EXPECT_GT(piece->transform().position().y, 1.0f);
  EXPECT_TRUE(piece->get_component<Rigidbody>()->is_simulated());
  EXPECT_EQ(piece->layer(), 20);
  // The blade heard the piece leave; the pair did not start over on the layer change.
  EXPECT_EQ(std::count(log.begin(), log.end(), "blade enter piece"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "blade exit piece"), 1);
}

TEST_F(PhysicsTest, FrozenAxesStay) {
  Object* piece = box("piece", {1, 5, 2}, glm::vec3(1), false, Body::Dynamic);
  piece->transform().set_euler_angles({0, 30, 0});
  glm::quat start = piece->transform().rotation();
  auto* rb = piece->get_component<Rigidbody>();
  rb->set_constraints(RigidbodyConstraints::FreezePositionX | RigidbodyConstraints::FreezePositionZ |
                      RigidbodyConstraints::FreezeRotation);
  rb->set_velocity({3, 0, 2});
  rb->set_angular_velocity({1, 2, 3});
  rb->add_force({50, 0, 50}, ForceMode::Impulse);
  e.run_frames(25);
  glm::vec3 p = piece->transform().position();
  EXPECT_EQ(p.x, 1.0f);
  EXPECT_EQ(p.z, 2.0f);
  EXPECT_LT(p.y, 4.0f);
  glm::quat q = piece->transform().rotation();
  EXPECT_NEAR(std::abs(glm::dot(q, start)), 1.0f, 1e-6f);
  EXPECT_EQ(rb->velocity().x, 0.0f);

  // Releasing the constraints lets the body move on those axes again.
  rb->set_constraints(RigidbodyConstraints::None);
  rb->set_velocity({3, 0, 0});
  e.run_frames(5);
  EXPECT_GT(piece->transform().position().x, 1.2f);
}

TEST_F(PhysicsTest, RaycastHitsTheNearestColliderOnTheMaskedLayers) {
  box("near", {0, 0, 5}, glm::vec3(1), false, Body::Static, 3);
  Object* far = box("far", {0, 0, 10}, glm::vec3(1), false, Body::Static, 4);
  far->transform().set_local_scale(glm::vec3(2));  // front face at z = 9
  box("zone", {0, 0, 2}, glm::vec3(1), true, Body::Static, 5);

  RaycastHit hit;
  ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 100, kAllLayers, &hit, QueryTriggerInteraction::Ignore));
  EXPECT_EQ(hit.collider->name(), "near");
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
  EXPECT_NEAR(hit.point.z, 4.5f, 1e-3f);
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);

  ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 2}, 100, 1u << 4, &hit));
  EXPECT_EQ(hit.collider->name(), "far");
  EXPECT_NEAR(hit.distance, 9.0f, 1e-3f);

  ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 100, kAllLayers, &hit));  // triggers hit by default
  EXPECT_EQ(hit.collider->name(), "zone");

  EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 4.0f, 1u << 3));         // too short
  EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 100, 1u << 7));          // no such layer
  EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, -1}, 100));                  // behind
  EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 0}, 100));                   // no direction

  Object* ball = e.create_object("ball");
  ball->set_layer(6);
  ball->transform().set_position({0, 0, 20});
  ball->transform().set_local_scale(glm::vec3(2));
  ball->add_component<SphereCollider>()->set_radius(0.5f);
  ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 100, 1u << 6, &hit));
  EXPECT_EQ(hit.collider, ball->get_component<SphereCollider>());
  EXPECT_NEAR(hit.distance, 19.0f, 1e-3f);

  auto all = Physics::raycast_all({0, 0, 0}, {0, 0, 1}, 100, ~(1u << 6));
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].collider->name(), "zone");
  EXPECT_EQ(all[1].collider->name(), "near");
  EXPECT_EQ(all[2].collider->name(), "far");

  // A collider moved, switched off or on another layer is seen as it is now, before any step.
  Object* near = e.find("near");
  near->transform().set_position({0, 0, 7});
  ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 100, 1u << 3, &hit));
  EXPECT_NEAR(hit.distance, 6.5f, 1e-3f);
  near->get_component<BoxCollider>()->set_enabled(false);
  EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 100, 1u << 3));
  // Moved to a layer no body was on: found there, and no longer on its old one.
  far->set_layer(7);
  ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 100, 1u << 7, &hit));
  EXPECT_EQ(hit.collider->name(), "far");
  EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 100, 1u << 4));
}

std::vector<glm::vec3> run_pile() {
  Engine e;
  e.time().target_frame_rate = 50;
  Object* floor = e.create_object("floor");
  floor->add_component<BoxCollider>()->set_size({20, 1, 20});
  floor->transform().set_position({0, -0.5f, 0});
  std::vector<Object*> pieces;
  for (int i = 0; i < 12; ++i) {
    Object* o = e.create_object("p" + std::to_string(i));
    o->transform().set_position({0.3f * (i % 3), 1.0f + 1.1f * i, 0.2f * (i % 2)});
    o->transform().set_euler_angles({10.0f * i, 7.0f * i, 3.0f * i});
    o->add_component<Rigidbody>();
    o->add_component<BoxCollider>()->set_size({0.8f, 0.5f, 0.6f});
    pieces.push_back(o);
  }
  e.run_frames(120);
  std::vector<glm::vec3> out;
  for (Object* o : pieces) out.push_back(o->transform().position());
  return out;
}

TEST(PhysicsDeterminism, TwoIdenticalRunsGiveIdenticalPositions) {
  auto first = run_pile();
  auto second = run_pile();
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].x, second[i].x) << i;
    EXPECT_EQ(first[i].y, second[i].y) << i;
    EXPECT_EQ(first[i].z, second[i].z) << i;
  }
}

TEST_F(PhysicsTest, SizeCentreAndScaleChangesReachTheWorld) {
  Object* blade = box("blade", {0, 0, 0}, glm::vec3(0.2f), true, Body::Kinematic);
  Object* piece = box("piece", {2, 0, 0}, glm::vec3(1), false, Body::Static);
  record(blade);
  e.step();
  EXPECT_TRUE(log.empty());
  blade->get_component<BoxCollider>()->set_center({1.5f, 0, 0});
  e.step();
  EXPECT_EQ(log, (std::vector<std::string>{"blade enter piece"}));
  log.clear();
  blade->get_component<BoxCollider>()->set_center({0, 0, 0});
  e.step();
  EXPECT_EQ(log, (std::vector<std::string>{"blade exit piece"}));
  log.clear();
  piece->transform().set_local_scale(glm::vec3(4));  // now reaches from x = 0 to 4
  e.step();
  EXPECT_EQ(log, (std::vector<std::string>{"blade enter piece"}));
}

TEST(PhysicsWorldLife, EachEngineGetsAFreshWorld) {
  {
    Engine e;
    Physics::ignore_layer_collision(1, 2);
    Physics::set_gravity({0, -1, 0});
    e.create_object("a")->add_component<BoxCollider>();
    EXPECT_EQ(PhysicsWorld::get().body_count(), 1u);
  }
  Engine e;
  EXPECT_FALSE(Physics::get_ignore_layer_collision(1, 2));
  EXPECT_EQ(Physics::gravity(), glm::vec3(0, -9.81f, 0));
  EXPECT_EQ(PhysicsWorld::get().body_count(), 0u);
}

}  // namespace
// A component that has not started (here: disabled since it was added) hears no trigger; once
// enabled and started it hears the pair going on.
TEST_F(PhysicsTest, ATriggerNeverReachesAnUnstartedComponent) {
  Object* blade = box("blade", {0, 0, 0}, glm::vec3(1), true, Body::Kinematic);
  box("piece", {0.5f, 0, 0}, glm::vec3(1), false, Body::Kinematic);
  Recorder* r = record(blade);
  r->set_enabled(false);
  e.run_frames(3);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(r->stays.empty());
  r->set_enabled(true);
  e.run_frames(2);
  EXPECT_TRUE(r->started());
  EXPECT_GT(r->stays["piece"], 0);
}

}  // namespace engine
