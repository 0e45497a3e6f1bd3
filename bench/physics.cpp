// What physics costs in a cutting frame: a bar of ~600 resting pieces (kinematic, as on the bar)
// under a moving kinematic blade trigger; the same with the touched pieces freed and flying;
// and a ray cast from above into the bar.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"

namespace {

// Six layers of 10 x 10 pieces, 0.1 wide, stacked from the top down.
void build_bar(engine::Engine& e) {
  engine::Object* bar = e.create_object("bar");
  for (int layer = 0; layer < 6; ++layer) {
    engine::Object* l = e.create_object("layer" + std::to_string(layer + 1), bar);
    l->transform().set_local_position({0, -0.1f * layer, 0});
    for (int i = 0; i < 100; ++i) {
      engine::Object* p = e.create_object("piece", l);
      p->set_layer(12 + layer % 5);
      p->transform().set_local_position({0.1f * (i % 10), 0, 0.1f * (i / 10)});
      auto* rb = p->add_component<engine::Rigidbody>();
      rb->set_is_kinematic(true);
      rb->set_constraints(engine::RigidbodyConstraints::FreezeAll);
      p->add_component<engine::BoxCollider>()->set_size(glm::vec3(0.1f));
    }
  }
}

// Frees each piece the blade touches, as the cutting does.
class Cutter : public engine::Component {
 public:
  int cuts = 0;
  void on_trigger_enter(engine::Collider& other) override {
    auto* rb = other.attached_rigidbody();
    if (!rb || !rb->is_kinematic()) return;
    rb->set_constraints(engine::RigidbodyConstraints::None);
    rb->set_is_kinematic(false);
    rb->set_velocity({0, 10, 0});
    other.object().set_layer(20);
    ++cuts;
  }
};

engine::Object* make_blade(engine::Engine& e) {
  engine::Object* blade = e.create_object("blade");
  blade->set_layer(9);
  blade->add_component<engine::Rigidbody>()->set_is_kinematic(true);
  auto* c = blade->add_component<engine::BoxCollider>();
  c->set_size({0.05f, 0.05f, 1.2f});
  c->set_is_trigger(true);
  return blade;
}

void BM_BladeOverRestingBar(benchmark::State& state) {
  engine::Engine e;
  e.time().target_frame_rate = 50;
  build_bar(e);
  engine::Object* blade = make_blade(e);
  e.step();
  float x = -0.2f;
  for (auto _ : state) {
    x = x > 1.2f ? -0.2f : x + 0.01f;
    blade->transform().set_position({x, 0.0f, 0.45f});
    e.step();
  }
  state.counters["bodies"] = 601;
}
BENCHMARK(BM_BladeOverRestingBar);

void BM_BladeCuttingTheBar(benchmark::State& state) {
  engine::Engine e;
  e.time().target_frame_rate = 50;
  engine::Physics::ignore_layer_collision(20, 20);
  build_bar(e);
  engine::Object* blade = make_blade(e);
  auto* cutter = blade->add_component<Cutter>();
  e.step();
  float x = -0.2f;
  for (auto _ : state) {
    x = x > 1.2f ? -0.2f : x + 0.01f;
    blade->transform().set_position({x, 0.0f, 0.45f});
    e.step();
  }
  state.counters["cuts"] = cutter->cuts;
}
BENCHMARK(BM_BladeCuttingTheBar)->Iterations(600);

void BM_RaycastIntoTheBar(benchmark::State& state) {
  engine::Engine e;
  e.time().target_frame_rate = 50;
  build_bar(e);
  e.step();
  int i = 0;
  for (auto _ : state) {
    engine::RaycastHit hit;
    glm::vec3 origin{0.1f * (i % 10), 5.0f, 0.1f * ((i / 10) % 10)};
    benchmark::DoNotOptimize(engine::Physics::raycast(origin, {0, -1, 0}, 10.0f, engine::kAllLayers, &hit));
    ++i;
  }
}
BENCHMARK(BM_RaycastIntoTheBar);

}  // namespace
