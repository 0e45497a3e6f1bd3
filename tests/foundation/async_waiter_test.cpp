/*
 * Checks that a wait started through AsyncWaiter calls its end action at the right frame, with the
 * right value, and the expected number of times. Most waits come in three forms: a callback form
 * and a task form, started directly, and a routine form that the fixture's host runs. A test
 * starts its waits, moves the fixture's engine forward by whole frames and then reads Probes,
 * which record when an end action ran. Nothing advances between those steps by itself, so the
 * number of frames stepped is part of what is asserted. The last tests cover the shared waiter
 * object, which lives in the persistent scene and is rebuilt after it is destroyed.
 */
#include "foundation/common/AsyncWaiter.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/async/thread_pool.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/support/log.h"

namespace {

using Game::Common::Action;
using Game::Common::ActionOf;
using Game::Common::AsyncUtil;
using Game::Common::AsyncWaiter;

struct Host : engine::Component {};

// A type of its own lets EXPECT_THROW tell the tests' deliberate failures from any other
// runtime_error.
struct TestError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Two exception_ptrs made by separate calls do not compare equal, even with the same text. Tests
// therefore keep one pointer and compare against it, which proves that the same exception object
// came through.
std::exception_ptr make_error(const std::string& what) { return std::make_exception_ptr(TestError(what)); }

// Has no way to finish by itself, so it leaves the engine's running routines only when something
// stops it from outside.
engine::Routine forever() {
  for (;;) co_yield nullptr;
}

// An engine at 60 frames a second and a host of the test's own for the routine forms.
class AsyncWaiterTest : public ::testing::Test {
 protected:
  AsyncWaiterTest() {
    // The fixed rate turns seconds into whole frames: 1.5 seconds is 90 frames.
    e.time().target_frame_rate = 60;
    host = e.create_object("host")->add_component<Host>();
  }
  void TearDown() override {
    // The pool is drained first so that no job is running while the hook is replaced. The hook is
    // static and outlives the fixture, and a test may have installed one that refers to its own
    // locals, so an empty one takes its place before the next test.
    e.pool().wait_idle();
    AsyncUtil::TaskErrorAction = [](std::exception_ptr) {};
  }

  // Counts calls and remembers the frame of the last one.
  struct Probe {
    int calls = 0;
    // Minus one means not called yet; zero cannot serve, because an end action may run at frame 0,
    // before the first step.
    std::int64_t frame = -1;
    engine::Phase phase = engine::Phase::Idle;
    // The returned action refers to this Probe and holds no copy of it, so copies of the action
    // add to the same count. The Probe has to stay alive as long as the wait can still call it.
    Action action() {
      return [this] {
        ++calls;
        frame = engine::Time::frame_count();
        phase = engine::Engine::get().phase();
      };
    }
  };

  engine::Engine e;
  // Points into an object of the starting scene, so it must not be used after another scene has
  // been loaded.
  Host* host = nullptr;
};

// ---- frames and ends of frame ---------------------------------------------------------------

TEST_F(AsyncWaiterTest, WaitForFrameCallsEndActionAfterThatManyFramesInEveryForm) {
  Probe callback, async, routine;
  AsyncWaiter::WaitForFrame(3, callback.action());
  engine::Task<void> task = AsyncWaiter::WaitForFrameAsync(3, async.action());
  host->start_routine(AsyncWaiter::WaitForFrameYield(3, routine.action()));
  // Stops one frame short of the three, to catch a form that fires early.
  e.run_frames(2);
  EXPECT_EQ(callback.calls + async.calls + routine.calls, 0);
  EXPECT_FALSE(task.is_completed());
  e.step();
  for (Probe* p : {&callback, &async, &routine}) {
    EXPECT_EQ(p->calls, 1);
    // The waits began at frame 0, so three frames later the counter reads 3 in each form.
    EXPECT_EQ(p->frame, 3);
  }
  EXPECT_TRUE(task.is_succeeded());
}

TEST_F(AsyncWaiterTest, WaitForFrameYieldOfNoFramesCallsEndActionInItsFirstStep) {
  for (int frames : {0, -2}) {
    SCOPED_TRACE(frames);
    Probe p;
    host->start_routine(AsyncWaiter::WaitForFrameYield(frames, p.action()));
    // No step comes before this check: start_routine itself runs the routine up to its first wait,
    // and with 0 or -2 frames there is no wait, so the end action has already run.
    EXPECT_EQ(p.calls, 1);
    EXPECT_EQ(p.frame, 0) << "no frame may pass";
  }
}

TEST_F(AsyncWaiterTest, WaitForEndOfFrameCallsEndActionAtTheSecondEndOfFrame) {
  Probe callback, async;
  AsyncWaiter::WaitForEndOfFrame(2, callback.action());
  engine::Task<void> task = AsyncWaiter::WaitForEndOfFrameAsync(2, async.action());
  e.step();
  // The end of frame 1 counts as the first of the two, which puts the call at the end of frame 2.
  EXPECT_EQ(callback.calls, 0);
  e.step();
  EXPECT_EQ(callback.calls, 1);
  EXPECT_EQ(callback.frame, 2);
  EXPECT_EQ(callback.phase, engine::Phase::EndOfFrame);
  // The task form runs endAction once the awaited routine has ended, in the same frame.
  EXPECT_EQ(async.frame, 2);
  EXPECT_EQ(async.phase, engine::Phase::Continuations);
  EXPECT_TRUE(task.is_succeeded());
}

// ---- game time and real time ----------------------------------------------------------------

TEST_F(AsyncWaiterTest, TimedWaitsFollowScaledOrRealTime) {
  struct Case {
    const char* name;
    bool real;
    float scale;
    // The step in which the wait ends. Scaled time at 0.5 gains 1/120 second a frame, so 1.5
    // seconds take 180 frames; real time ignores the scale and stays at 90.
    int frames;  // at 60 frames a second
  };
  const std::vector<Case> cases = {
      {"scaled", false, 1.0f, 90},
      {"scaled at half speed", false, 0.5f, 180},
      {"real", true, 1.0f, 90},
      {"real at half speed", true, 0.5f, 90},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The scale stays on the engine from one case to the next, so it is set before the waits of
    // this case begin.
    e.time().time_scale = c.scale;
    Probe callback;
    engine::Task<void> task = c.real ? AsyncWaiter::WaitForRealTimeAsync(1.5f) : AsyncWaiter::WaitForTimeAsync(1.5f);
    if (c.real) AsyncWaiter::WaitForRealTime(1.5f, callback.action());
    else AsyncWaiter::WaitForTime(1.5f, callback.action());
    // Checking one frame before the end and again at the end pins the length to a single frame:
    // with 90 frames, nothing may have happened after 89.
    e.run_frames(c.frames - 1);
    EXPECT_FALSE(task.is_completed());
    EXPECT_EQ(callback.calls, 0);
    e.step();
    EXPECT_TRUE(task.is_succeeded());
    EXPECT_EQ(callback.calls, 1);
  }
}

// ---- predicates -----------------------------------------------------------------------------

// Answers from a script, one per call; the last answer repeats.
struct Script {
  // Needs at least one entry, because the index is capped at size() - 1, which wraps round for an
  // empty list.
  std::vector<bool> answers;
  std::size_t calls = 0;
  std::function<bool()> predicate() {
    // The old count picks the answer and the count goes on growing past the end. With one answer,
    // the second call still reads index 0 while calls becomes 2. The count lives in the Script, so
    // copies of the predicate share it, and the Script must outlive the wait.
    return [this] { return answers[std::min(calls++, answers.size() - 1)]; };
  }
};

TEST_F(AsyncWaiterTest, PredicateWaitsEndOnlyWhenTheCheckAfterWakingAgrees) {
  // Calls: the check when yielded, frame 1's check (satisfied), the re-check (no longer), the
  // check of the new wait, frame 2's check (satisfied), the re-check (still).
  const std::vector<bool> until = {false, true, false, false, true, true};
  // A while wait ends on false where an until wait ends on true, so the inverted script takes both
  // forms through the same course and the same expected counts serve for both.
  std::vector<bool> negated;
  for (bool b : until) negated.push_back(!b);
  struct Case {
    const char* name;
    bool until_form;
    std::vector<bool> answers;
  };
  const std::vector<Case> cases = {{"until", true, until}, {"while", false, negated}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Script script{c.answers};
    Probe p;
    if (c.until_form) AsyncWaiter::WaitUntilForFunc(script.predicate(), p.action());
    else AsyncWaiter::WaitWhileForFunc(script.predicate(), p.action());
    e.step();
    EXPECT_EQ(p.calls, 0) << "the answer flipped back before the re-check";
    EXPECT_EQ(script.calls, 4u);
    e.step();
    EXPECT_EQ(p.calls, 1);
    EXPECT_EQ(script.calls, 6u);
  }
}

TEST_F(AsyncWaiterTest, PredicateWaitsAlreadySatisfiedEndInTheirFirstStep) {
  Probe until, whilst;
  Script yes{{true}};
  Script no{{false}};
  host->start_routine(AsyncWaiter::WaitUntilForFuncYield(yes.predicate(), until.action()));
  host->start_routine(AsyncWaiter::WaitWhileForFuncYield(no.predicate(), whilst.action()));
  EXPECT_EQ(until.calls, 1);
  EXPECT_EQ(whilst.calls, 1);
  EXPECT_EQ(yes.calls, 2u);  // the engine's check and the re-check
  bool flag = true;
  // The predicate reads flag by reference, so changing the local later is what ends the wait.
  engine::Task<void> task = AsyncWaiter::WaitWhileForFuncAsync([&] { return flag; });
  e.run_frames(3);
  EXPECT_FALSE(task.is_completed());
  flag = false;
  // One step is enough: the change is noticed at the next frame's check, and the task completes
  // before that same step returns.
  e.step();
  EXPECT_TRUE(task.is_succeeded());
}

// ---- callback actions -----------------------------------------------------------------------

TEST_F(AsyncWaiterTest, WaitForActionCallsEndActionOnceWithoutAHost) {
  Action complete;
  Probe p;
  // The action runs inside this call and hands out its completion callback, which is why complete
  // can be called on the next line with no frame in between.
  AsyncWaiter::WaitForAction([&](Action done) { complete = done; }, p.action());
  complete();
  complete();  // guarded: a second completion runs nothing
  EXPECT_EQ(p.calls, 1);

  ActionOf<int> complete_value;
  std::vector<int> values;
  AsyncWaiter::WaitForAction<int>([&](ActionOf<int> done) { complete_value = done; }, [&](int v) { values.push_back(v); });
  complete_value(4);
  complete_value(5);
  // Only the first value arrives; the 5 is dropped by the same guard as above.
  EXPECT_EQ(values, std::vector<int>{4});
  // The wait needed no frames, so the shared waiter object was never created.
  EXPECT_EQ(e.find("_AsyncWaiter"), nullptr);
}

TEST_F(AsyncWaiterTest, WaitForActionAsyncCompletesAfterEndActionAndCarriesTheValue) {
  Action complete;
  ActionOf<std::string> complete_value;
  Probe p;
  std::vector<std::string> values;
  engine::Task<void> plain = AsyncWaiter::WaitForActionAsync([&](Action done) { complete = done; }, p.action());
  engine::Task<std::string> valued = AsyncWaiter::WaitForActionAsync<std::string>(
      [&](ActionOf<std::string> done) { complete_value = done; }, [&](std::string v) { values.push_back(v); });
  complete();
  complete_value("x");
  // Completing only marks the wait as done here; the end action runs in the next step, unlike in
  // the plain callback form.
  EXPECT_EQ(p.calls, 0);
  e.step();
  EXPECT_EQ(p.calls, 1);
  EXPECT_TRUE(plain.is_succeeded());
  EXPECT_EQ(values, std::vector<std::string>{"x"});
  // A fatal assertion, because result() rethrows when the task has failed.
  ASSERT_TRUE(valued.is_succeeded());
  EXPECT_EQ(valued.result(), "x");
  EXPECT_EQ(e.find("_AsyncWaiter"), nullptr);
}

TEST_F(AsyncWaiterTest, WaitForActionYieldRunsTheActionNestedThenEndAction) {
  Action complete;
  ActionOf<int> complete_value;
  Probe p;
  std::vector<int> values;
  host->start_routine(AsyncWaiter::WaitForActionYield([&](Action done) { complete = done; }, p.action()));
  host->start_routine(AsyncWaiter::WaitForActionYield<int>([&](ActionOf<int> done) { complete_value = done; },
                                                           [&](int v) { values.push_back(v); }));
  // Lets a frame pass with both routines still waiting, so the completions below reach waits that
  // are already under way.
  e.step();
  complete();
  complete_value(8);
  e.step();
  EXPECT_EQ(p.calls, 1);
  EXPECT_EQ(values, std::vector<int>{8});
  // The routines ran on the test's own host, so the shared waiter was not needed.
  EXPECT_EQ(e.find("_AsyncWaiter"), nullptr);
}

// ---- tasks ----------------------------------------------------------------------------------

TEST_F(AsyncWaiterTest, WaitForTaskCallsEndActionWithTheResult) {
  engine::TaskCompletionSource<void> plain;
  engine::TaskCompletionSource<int> valued;
  Probe p;
  std::vector<int> values;
  AsyncWaiter::WaitForTask(plain.task(), p.action());
  AsyncWaiter::WaitForTask<int>(valued.task(), [&](int v) { values.push_back(v); });
  plain.set_result();
  valued.set_result(6);
  // Both tasks are already complete at this point; the step gives the waits a frame in which to
  // call their end actions.
  e.step();
  EXPECT_EQ(p.calls, 1);
  EXPECT_EQ(values, std::vector<int>{6});
}

TEST_F(AsyncWaiterTest, WaitForTaskAsyncPassesAFailureOnWithoutCallingEndAction) {
  const std::exception_ptr error = make_error("failed");
  Probe p;
  std::vector<int> values;
  engine::Task<void> plain = AsyncWaiter::WaitForTaskAsync(engine::task_from_exception(error), p.action());
  engine::Task<int> valued = AsyncWaiter::WaitForTaskAsync<int>(engine::task_from_exception<int>(error),
                                                                [&](int v) { values.push_back(v); });
  e.step();
  EXPECT_EQ(p.calls, 0);
  EXPECT_TRUE(values.empty());
  ASSERT_TRUE(plain.is_faulted());
  ASSERT_TRUE(valued.is_faulted());
  // Comparing pointers shows that the original error is passed on and not wrapped in a new one.
  EXPECT_EQ(plain.first_error(), error);
  EXPECT_EQ(valued.first_error(), error);
}

TEST_F(AsyncWaiterTest, WaitForTaskAsyncOfValueReturnsTheResultAndLogsAThrowingEndAction) {
  engine::LogCapture log;
  engine::TaskCompletionSource<int> source;
  std::vector<int> values;
  engine::Task<int> good = AsyncWaiter::WaitForTaskAsync<int>(source.task(), [&](int v) { values.push_back(v); });
  // Waits on the same source as the good task, to show that one end action's failure does not
  // spread to the other wait.
  engine::Task<int> bad = AsyncWaiter::WaitForTaskAsync<int>(source.task(), [](int) { throw TestError("end failed"); });
  source.set_result(12);
  e.step();
  ASSERT_TRUE(good.is_succeeded());
  EXPECT_EQ(good.result(), 12);
  EXPECT_EQ(values, std::vector<int>{12});
  ASSERT_TRUE(bad.is_faulted());
  EXPECT_THROW(bad.result(), TestError);
  // The error goes to two places: it is logged once, and it is also kept in the task, where
  // result() throws it.
  EXPECT_EQ(log.texts(engine::LogLevel::Error), std::vector<std::string>{"end failed"});
  EXPECT_EQ(e.find("_AsyncWaiter"), nullptr);
}

TEST_F(AsyncWaiterTest, WaitForTaskYieldEndsAfterTheTaskAndSkipsEndActionWhenItFailed) {
  std::vector<std::exception_ptr> hooked;
  AsyncUtil::TaskErrorAction = [&](std::exception_ptr error) { hooked.push_back(error); };
  const std::exception_ptr error = make_error("failed");
  engine::TaskCompletionSource<void> plain;
  engine::TaskCompletionSource<int> valued;
  Probe p;
  std::vector<int> values;
  host->start_routine(AsyncWaiter::WaitForTaskYield(plain.task(), p.action()));
  host->start_routine(AsyncWaiter::WaitForTaskYield<int>(valued.task(), [&](int v) { values.push_back(v); }));
  e.step();
  plain.set_exception(error);
  valued.set_result(2);
  // Pool work finishes before the step, so the result does not depend on thread timing.
  e.pool().wait_idle();
  e.step();
  EXPECT_EQ(p.calls, 0) << "a failed task is not reported as finished";
  EXPECT_EQ(values, std::vector<int>{2});
  // The hook is the only sign of the failure here, since the end action is skipped. It must be
  // called exactly once, with the original error.
  EXPECT_EQ(hooked, std::vector<std::exception_ptr>{error});
  EXPECT_EQ(e.find("_AsyncWaiter"), nullptr);
}

// ---- routines and instructions on the waiter ------------------------------------------------

TEST_F(AsyncWaiterTest, WaitForYieldAsyncCompletesAfterTheRoutineAndEndAction) {
  Probe routine_end, end;
  bool end_saw_routine_end = false;
  engine::Task<void> task = AsyncWaiter::WaitForYieldAsync(AsyncWaiter::WaitForFrameYield(2, routine_end.action()), [&] {
    // The order is recorded while the end action runs; looking at both counts afterwards could not
    // show which came first.
    end_saw_routine_end = routine_end.calls == 1;
    end.action()();
  });
  engine::Task<void> instruction = AsyncWaiter::WaitForYieldAsync(engine::WaitInstruction{engine::NextFrame{}});
  e.step();
  // A single instruction is done after one frame, while the routine beside it needs two.
  EXPECT_TRUE(instruction.is_succeeded());
  EXPECT_FALSE(task.is_completed());
  e.step();
  EXPECT_TRUE(task.is_succeeded());
  EXPECT_TRUE(end_saw_routine_end);
  EXPECT_EQ(end.phase, engine::Phase::Continuations) << "awaiting code resumes through the main-thread context";
}

TEST_F(AsyncWaiterTest, AnEndActionErrorFailsTheTaskFormButStopsTheRoutineForm) {
  engine::LogCapture log;
  engine::Task<void> task = AsyncWaiter::WaitForFrameAsync(1, [] { throw TestError("end failed"); });
  // Here the throw happens inside the routine being waited for, not in the waiting task's own end
  // action.
  engine::Task<void> routine = AsyncWaiter::WaitForYieldAsync(AsyncWaiter::WaitForFrameYield(1, [] { throw TestError("step failed"); }));
  // Three frames are more than either wait needs, so a task still pending afterwards is not merely
  // late.
  e.run_frames(3);
  ASSERT_TRUE(task.is_faulted());
  EXPECT_THROW(task.result(), TestError);
  EXPECT_EQ(routine.status(), engine::TaskStatus::Pending) << "the routine stopped before completing its task";
  // Only the routine's error is logged; the task form keeps its own for whoever reads the result.
  EXPECT_EQ(log.texts(engine::LogLevel::Error),
            std::vector<std::string>{"Unhandled exception in frame routine: step failed"});
}

// ---- the waiter's host ----------------------------------------------------------------------

TEST_F(AsyncWaiterTest, InstanceIsCreatedOnceAndKeptAcrossSceneLoads) {
  engine::SceneRegistry::add("AsyncWaiterTestNextScene", [](engine::Scene& scene) { scene.create("fresh"); });
  AsyncWaiter* waiter = AsyncWaiter::Instance();
  ASSERT_NE(waiter, nullptr);
  EXPECT_EQ(AsyncWaiter::Instance(), waiter);
  EXPECT_EQ(waiter->object().name(), "_AsyncWaiter");
  EXPECT_EQ(waiter->object().scene(), &e.persistent_scene());
  EXPECT_EQ(e.find("_AsyncWaiter"), &waiter->object());

  Probe p;
  AsyncWaiter::WaitForFrame(3, p.action());
  // One frame before the load and two after it make up the three of the wait, so the count carries
  // on across the scene change.
  e.step();
  e.load_scene("AsyncWaiterTestNextScene");
  ASSERT_EQ(e.active_scene().name(), "AsyncWaiterTestNextScene");
  EXPECT_EQ(e.find("host"), nullptr) << "the old scene is gone";
  e.run_frames(2);
  EXPECT_EQ(p.calls, 1) << "a wait on the waiter survives the load";
  EXPECT_EQ(AsyncWaiter::Instance(), waiter);
  int waiters = 0;
  // Each match adds one. Counting over all objects would reveal a second waiter, which a lookup by
  // name could hide.
  e.for_each_object([&](engine::Object& o) { waiters += o.name() == "_AsyncWaiter"; });
  EXPECT_EQ(waiters, 1);
}

TEST_F(AsyncWaiterTest, ADestroyedWaiterStopsItsWaitsAndIsMadeAgainOnNextUse) {
  engine::Ref<AsyncWaiter> first = AsyncWaiter::Instance();
  Probe callback, async;
  AsyncWaiter::WaitForFrame(2, callback.action());
  engine::Task<void> task = AsyncWaiter::WaitForFrameAsync(2, async.action());
  // An endless routine makes the zero count further down meaningful, as it could not have ended by
  // itself.
  AsyncWaiter::WaitForYield(forever());
  engine::destroy(&first->object());
  // The references are checked after a step, which gives the destruction a frame to take effect.
  e.step();
  EXPECT_FALSE(first);
  // Well past the two frames asked for, so the missing calls mean stopped waits and not slow ones.
  e.run_frames(5);
  EXPECT_EQ(callback.calls + async.calls, 0);
  // The task neither succeeds nor fails, so code awaiting it does not resume once the waiter is
  // gone.
  EXPECT_EQ(task.status(), engine::TaskStatus::Pending);
  EXPECT_EQ(e.running_routine_count(), 0u);

  Probe again;
  // This call already creates the new waiter; Instance() below then returns the one that is
  // running the wait.
  AsyncWaiter::WaitForFrame(1, again.action());
  engine::Ref<AsyncWaiter> second = AsyncWaiter::Instance();
  ASSERT_TRUE(second);
  EXPECT_FALSE(second == first);
  EXPECT_EQ(second->object().name(), "_AsyncWaiter");
  e.step();
  EXPECT_EQ(again.calls, 1);
}

}  // namespace
