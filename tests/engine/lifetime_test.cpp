// Lifetimes of the frames a component owns, and frames that go on through faults.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/async/task.h"
#include "engine/core/engine.h"
#include "engine/support/log.h"

using namespace engine;

namespace {

// Lives outside the host, so the counts can still be read once component and engine are gone. A
// guard adds to hosts_alive only if it finds its host alive, so equal counts mean that no frame
// outlived its host.
struct Seen {
  int guards_ended = 0;
  int hosts_alive = 0;
  bool resumed = false;
};

class Host : public Component {
 public:
  explicit Host(Seen* seen) : seen_(seen) {}
  int marker = 42;
  Seen* seen_;
};

// A frame-local guard that reads its host when the frame is destroyed.
struct HostGuard {
  Host* host;
  ~HostGuard() {
    ++host->seen_->guards_ended;
    if (Ref<Host>(host).alive() && host->marker == 42) ++host->seen_->hosts_alive;
  }
};

// The loop never finishes, so the guard can end in one way only: by the destruction of the
// suspended frame.
Routine guarded_routine(Host* host) {
  HostGuard guard{host};
  for (;;) co_yield nullptr;
}

// A member task: awaits `t` with a guard on its frame.
class Waiter : public Host {
 public:
  using Host::Host;
  TaskCompletionSource<void> source;
  // Leaves two suspended frames, the routine and the task, each with its own guard; this is where
  // the 2 in the test's counts comes from.
  void start() override {
    start_routine(guarded_routine(this));
    pending = wait(source.task());
  }
  // `t` is taken by value so that the coroutine frame holds it across the suspension. Only a
  // resumption past the await can set `resumed`.
  Task<void> wait(Task<void> t) {
    HostGuard guard{this};
    co_await t;
    seen_->resumed = true;
  }
  Task<void> pending;
};

}  // namespace

TEST(LifetimeTest, OwnedRoutineAndTaskFramesEndWhileTheirHostLives) {
  enum class End { Object, Component, SceneUnload, Shutdown };
  SceneRegistry::add("lifetime_empty", [](Scene&) {});
  for (End end : {End::Object, End::Component, End::SceneUnload, End::Shutdown}) {
    Seen seen;
    TaskCompletionSource<void> late;
    {
      Engine engine;
      Object* o = engine.create_object("host");
      Waiter* w = o->add_component<Waiter>(&seen);
      engine.step();
      // Must be taken before the host goes, since `w` is not usable after that. It lets the test
      // complete the awaited task later.
      late = w->source;
      switch (end) {
        case End::Object: engine.destroy(o); break;
        case End::Component: engine.destroy(w); break;
        case End::SceneUnload: engine.load_scene("lifetime_empty"); break;
        case End::Shutdown: engine.shutdown(); break;
      }
      // destroy() takes effect at the end of a frame, so the counts are read only after this step.
      engine.step();
      EXPECT_EQ(seen.guards_ended, 2) << static_cast<int>(end);
      EXPECT_EQ(seen.hosts_alive, 2) << static_cast<int>(end);
      EXPECT_EQ(detail::suspended_task_count(), 0u) << static_cast<int>(end);
      // Completing what the destroyed frame awaited resumes nothing.
      late.set_result();
      engine.run_frames(3);
      EXPECT_FALSE(seen.resumed) << static_cast<int>(end);
    }
    // Still 2 after the engine's own teardown: no guard ran a second time.
    EXPECT_EQ(seen.guards_ended, 2);
  }
}

TEST(LifetimeTest, ATaskOwnedByALongerLivedScopeOutlivesTheComponentThatStartedIt) {
  Seen seen;
  // Declared before the engine, so it is destroyed after it.
  TaskScope service;
  Engine engine;
  Object* o = engine.create_object("host");
  auto* host = o->add_component<Host>(&seen);
  TaskCompletionSource<void> source;
  // The task and the pointer are parameters, not captures: a coroutine copies its parameters into
  // its frame, while captures stay in the lambda object.
  auto work = [](Task<void> t, Seen* s) -> Task<void> {
    co_await t;
    s->resumed = true;
  };
  Task<void> owned, kept;
  // Inside the callback new tasks belong to the host's scope, until OwnerScope makes `service` the
  // owner for the rest of the block. Hence one suspended task in each scope below.
  run_callback(*host, "test", [&] {
    owned = work(source.task(), &seen);
    OwnerScope own(&service);
    kept = work(source.task(), &seen);
  });
  EXPECT_EQ(host->tasks().suspended_count(), 1u);
  EXPECT_EQ(service.suspended_count(), 1u);
  // The host takes the frame behind `owned` with it, so set_result() finds only the one behind
  // `kept` to resume.
  engine.destroy(o);
  engine.step();
  source.set_result();
  engine.step();
  EXPECT_TRUE(kept.is_succeeded());
  EXPECT_FALSE(owned.is_completed()) << "what a destroyed frame would have completed stays incomplete";
}

TEST(LifetimeTest, FinishedDelaysLeaveNoRegistrationOnTheirToken) {
  Engine engine;
  CancellationTokenSource cts;
  std::vector<Task<void>> delays;
  // The delays run from 0 to 0.04 s, 200 of each length. Even those of zero length register with
  // the token, as the count of 1000 shows.
  for (int i = 0; i < 1000; ++i) delays.push_back(delay(0.01 * (i % 5), cts.token()));
  EXPECT_EQ(cts.token().registration_count(), 1000u);
  engine.run_frames(10);
  for (auto& d : delays) ASSERT_TRUE(d.is_succeeded());
  EXPECT_EQ(cts.token().registration_count(), 0u);
}

namespace {
class ThrowsInUpdate : public Component {
 public:
  void update() override { throw std::runtime_error("update failed"); }
};
class Counter : public Component {
 public:
  int* updates;
  explicit Counter(int* n) : updates(n) {}
  void update() override { ++*updates; }
};
}  // namespace

TEST(LifetimeTest, AThrowingUpdateIsLoggedAndTheFrameStillDestroys) {
  LogCapture log;
  Engine engine;
  int updates = 0;
  engine.create_object("bad")->add_component<ThrowsInUpdate>();
  engine.create_object("good")->add_component<Counter>(&updates);
  Ref<Object> doomed = engine.create_object("doomed");
  // Destroyed in the same frame as the throw, so its end shows that the frame got past the
  // exception to its cleanup.
  engine.destroy(doomed.get());
  engine.step();
  EXPECT_FALSE(doomed.alive());
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(engine.phase(), Phase::Idle);
  EXPECT_TRUE(log.contains("Unhandled exception in update of (anonymous namespace)::ThrowsInUpdate on 'bad': update failed"));
  engine.step();  // the component goes on: it throws again, the frame still ends
  EXPECT_EQ(updates, 2);
}

TEST(LifetimeTest, ARoutineLoopingOnASatisfiedWaitLetsTheFrameEnd) {
  Engine engine;
  int resumes = 0;
  auto spin = [](int* n) -> Routine {
    for (;;) {
      ++*n;
      // The condition already holds at each yield, so only the limit on resumes per frame hands
      // control back to the engine.
      WaitUntil now{[] { return true; }};
      co_yield now;
    }
  };
  Seen seen;
  engine.create_object("host")->add_component<Host>(&seen)->start_routine(spin(&resumes));
  engine.step();
  EXPECT_LE(resumes, 2 * Engine::kMaxRoutineResumesPerFrame);
  int after_one = resumes;
  engine.step();
  EXPECT_GT(resumes, after_one) << "it goes on in the next frame";
}
