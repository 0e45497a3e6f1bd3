// What the engine costs: one frame with many objects, resuming frame routines, task
// continuations.
#include <benchmark/benchmark.h>

#include "engine/async/task.h"
#include "engine/core/engine.h"

namespace {

class Spinner : public engine::Component {
 public:
  // Each update moves the object a little further, so every frame has a real transform write to
  // carry.
  void update() override { transform().set_local_position(transform().local_position() + glm::vec3(0.001f)); }
};

void BM_FrameWithObjects(benchmark::State& state) {
  engine::Engine e;
  const int objects = static_cast<int>(state.range(0));
  for (int i = 0; i < objects; ++i) {
    engine::Object* o = e.create_object("o" + std::to_string(i));
    o->add_component<Spinner>();
    o->add_component<Spinner>();
    o->create_child("child")->add_component<Spinner>();
  }
  // Untimed first frame, so that one-time work on new objects stays out of the loop.
  e.step();
  for (auto _ : state) e.step();
  // Three updates per object, two on the parent and one on the child: 100 objects count as 300
  // items a frame.
  state.SetItemsProcessed(state.iterations() * objects * 3);
}
BENCHMARK(BM_FrameWithObjects)->Arg(100)->Arg(1000)->Arg(10000);

// Never finishes, so the number of live routines stays the same through all timed frames.
engine::Routine forever() {
  for (;;) co_yield nullptr;
}

void BM_RoutineResume(benchmark::State& state) {
  engine::Engine e;
  const int routines = static_cast<int>(state.range(0));
  // Routines need a component to start on; its own update is timed too, once a frame.
  auto* host = e.create_object("host")->add_component<Spinner>();
  for (int i = 0; i < routines; ++i) host->start_routine(forever());
  e.step();
  for (auto _ : state) e.step();
  state.SetItemsProcessed(state.iterations() * routines);
}
BENCHMARK(BM_RoutineResume)->Arg(1000)->Arg(10000);

engine::Task<int> await_one(engine::Task<int> t) { co_return co_await t; }

void BM_TaskContinuation(benchmark::State& state) {
  engine::Engine e;
  for (auto _ : state) {
    engine::TaskCompletionSource<int> tcs;
    engine::Task<int> t = await_one(tcs.task());
    // Set after await_one has taken the pending task, and drained before result() is read.
    tcs.set_result(1);
    e.main_context().drain();
    benchmark::DoNotOptimize(t.result());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TaskContinuation);

}  // namespace
