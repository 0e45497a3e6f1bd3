/*
 * Checks how tasks end and where the code awaiting them goes on. Completing a task queues its
 * awaiting coroutine, and engine.step() resumes it on the stepping thread, so the tests complete a
 * source, step, and then look at what was recorded. Delays and timed cancellation count virtual
 * frame time, which makes the number of frames run decide the outcome. Continuations sent to the
 * pool need wait_idle() instead of a step. The last two tests follow suspended coroutine frames
 * past the end of their engine or of their owning scope.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/async/task.h"
#include "engine/async/thread_pool.h"
#include "engine/core/engine.h"
#include "engine/support/log.h"

using namespace engine;

namespace {

class TaskTest : public ::testing::Test {
 protected:
  // One step advances the clock by 0.02 s. The frame counts in the tests rest on this: a delay of
  // 0.1 s is due in the fifth frame.
  TaskTest() { engine.time().target_frame_rate = 50; }
  Engine engine;
};

// Records in which frame phase and on which thread the awaiting code resumed.
struct Resumed {
  Phase phase = Phase::Idle;
  std::thread::id thread;
  int value = 0;
  bool done = false;
};

// The task is a parameter by value, so the suspended frame holds its own handle. The record is a
// reference and must outlive the frame.
Task<void> await_and_record(Task<int> t, Resumed& out) {
  out.value = co_await t;
  out.phase = Engine::get().phase();
  out.thread = std::this_thread::get_id();
  out.done = true;
}

// Completes the source from inside update() and notes straight away whether the awaiting code has
// already run, which would mean that it was resumed inline.
class Completer : public Component {
 public:
  TaskCompletionSource<int>* tcs = nullptr;
  bool* seen_inline = nullptr;
  Resumed* resumed = nullptr;
  void update() override {
    if (!tcs) return;
    tcs->set_result(5);
    *seen_inline = resumed->done;
    // Clearing the pointer makes this fire once; another set_result() on the same source would
    // throw.
    tcs = nullptr;
  }
};

Task<int> add_after(double seconds, int a, int b) {
  co_await delay(seconds);
  co_return a + b;
}

// The message is taken by value because the frame still needs it after the caller's argument is
// gone. The throw comes after the delay, so the error ends up in the task and not in the caller.
Task<int> fails_after(double seconds, std::string message) {
  co_await delay(seconds);
  throw std::runtime_error(message);
}

}  // namespace

TEST_F(TaskTest, CompletionSourceContinuationRunsOnTheMainThreadInItsPhaseNeverInline) {
  TaskCompletionSource<int> tcs;
  Resumed resumed;
  // Starts as true so that the check below also fails if update() never ran.
  bool seen_inline = true;
  auto* c = engine.create_object("C")->add_component<Completer>();
  c->tcs = &tcs;
  c->seen_inline = &seen_inline;
  c->resumed = &resumed;
  Task<void> t = await_and_record(tcs.task(), resumed);
  engine.step();
  EXPECT_FALSE(seen_inline);
  ASSERT_TRUE(resumed.done);
  EXPECT_EQ(resumed.value, 5);
  EXPECT_EQ(resumed.phase, Phase::Continuations);
  EXPECT_EQ(resumed.thread, std::this_thread::get_id());
  EXPECT_TRUE(t.is_succeeded());
}

TEST_F(TaskTest, CompletingFromAPoolThreadStillResumesOnTheMainThread) {
  TaskCompletionSource<int> tcs;
  Resumed resumed;
  Task<void> t = await_and_record(tcs.task(), resumed);
  // Joining the thread guarantees that the completion has happened before the next check, so a
  // false flag there means the resumption is queued, not that the result is late.
  std::thread([&] { tcs.set_result(9); }).join();
  EXPECT_FALSE(resumed.done);
  engine.step();
  EXPECT_TRUE(resumed.done);
  EXPECT_EQ(resumed.thread, std::this_thread::get_id());
}

TEST_F(TaskTest, DelayFollowsTheVirtualClock) {
  Task<int> t = add_after(0.1, 2, 3);
  engine.run_frames(4);  // 0.08 s
  EXPECT_FALSE(t.is_completed());
  engine.step();  // 0.10 s
  ASSERT_TRUE(t.is_succeeded());
  EXPECT_EQ(t.result(), 5);
  // Game time scale does not slow a task delay.
  engine.time().time_scale = 0.1f;
  Task<int> u = add_after(0.1, 1, 1);
  // Five frames are 0.1 s on the clock that delays use, although scaled game time moved by just
  // 0.01 s.
  engine.run_frames(5);
  EXPECT_TRUE(u.is_succeeded());
}

TEST_F(TaskTest, FailuresCarryTheirErrorsAndWhenAllGathersThemInOrder) {
  Task<int> ok = add_after(0.02, 1, 1);
  Task<int> bad1 = fails_after(0.06, "first");
  Task<int> bad2 = fails_after(0.04, "second");
  Task<std::vector<int>> all = when_all(std::vector<Task<int>>{ok, bad1, bad2});
  // The second failure ends after two frames and the first after three, so completion order is the
  // reverse of list order. The combined task reports both errors, so one early failure does not
  // hide the other.
  engine.run_frames(5);
  ASSERT_TRUE(all.is_faulted());
  auto error = all.exception();
  ASSERT_TRUE(error);
  ASSERT_EQ(error->inner_errors().size(), 2u);
  auto message = [](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      return std::string(x.what());
    }
  };
  EXPECT_EQ(message(error->inner_errors()[0]), "first") << "task order, not completion order";
  EXPECT_EQ(message(error->inner_errors()[1]), "second");
  EXPECT_THROW(all.result(), std::runtime_error);

  Task<std::vector<int>> good = when_all(std::vector<Task<int>>{add_after(0.02, 1, 2), add_after(0.04, 3, 4)});
  engine.run_frames(2);
  ASSERT_TRUE(good.is_succeeded());
  EXPECT_EQ(good.result(), (std::vector<int>{3, 7}));
}

TEST_F(TaskTest, WhenAnyCompletesWithTheFirstTask) {
  TaskCompletionSource<int> never;
  Task<int> soon = add_after(0.04, 20, 22);
  Task<Task<int>> first = when_any(std::vector<Task<int>>{never.task(), soon});
  engine.run_frames(2);
  ASSERT_TRUE(first.is_succeeded());
  // The outer result is the task that finished first; its own result is 20 + 22. The other task
  // stays pending and does not hold this up.
  EXPECT_EQ(first.result().result(), 42);
}

TEST_F(TaskTest, CancellationEndsADelayAndTheAwaitingTask) {
  CancellationTokenSource cts;
  auto waiter = [](CancellationToken token) -> Task<int> {
    // Ten seconds would take 500 frames, so an end within a few frames can come from the token
    // alone. The cancellation passes through the co_await, and the waiting task ends as cancelled,
    // not faulted: exception() stays empty while result() throws.
    co_await delay(10.0, token);
    co_return 1;
  };
  Task<int> t = waiter(cts.token());
  engine.run_frames(2);
  cts.cancel();
  engine.step();
  EXPECT_TRUE(t.is_cancelled());
  EXPECT_THROW(t.result(), TaskCanceledError);
  EXPECT_FALSE(t.exception());

  CancellationTokenSource later;
  // The timer runs on the virtual clock as well, so five frames reach 0.1 s.
  later.cancel_after(0.1);
  Task<int> u = waiter(later.token());
  engine.run_frames(5);
  EXPECT_TRUE(u.is_cancelled());
}

TEST_F(TaskTest, ACompletionSourceCompletesOnce) {
  TaskCompletionSource<int> tcs;
  EXPECT_TRUE(tcs.try_set_result(1));
  EXPECT_FALSE(tcs.try_set_result(2));
  EXPECT_FALSE(tcs.try_set_canceled());
  // The try forms report a second completion by returning false, while the plain form throws. In
  // both cases the first result stays.
  EXPECT_THROW(tcs.set_result(3), std::logic_error);
  EXPECT_EQ(tcs.task().result(), 1);
}

TEST_F(TaskTest, PoolContinuationsRunOffTheMainThread) {
  TaskCompletionSource<void> tcs;
  std::atomic<bool> off_main{false};
  std::atomic<bool> ran{false};
  auto main_id = std::this_thread::get_id();
  tcs.task().continue_with([&](const Task<void>&) {
    off_main = std::this_thread::get_id() != main_id;
    ran = true;
  }, ContinueOn::Pool);
  tcs.set_result();
  // The lambda writes to locals by reference, so the pool has to be idle before they are read and
  // before they go out of scope.
  engine.pool().wait_idle();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(off_main);

  Task<int> pooled = run_on_pool([] { return 6 * 7; });
  engine.pool().wait_idle();
  EXPECT_EQ(pooled.result(), 42);
}

TEST(TaskShutdown, SuspendedTasksAreReleasedAtShutdown) {
  auto forever = [](Task<void> t) -> Task<void> { co_await t; };
  TaskCompletionSource<void> never;
  {
    // The engine lives in an inner block because its destructor is what is tested. One frame waits
    // on the source and another on the first task, which makes two. The source outlives the
    // engine, so completing it later must find no frame to resume.
    Engine engine;
    Task<void> a = forever(never.task());
    Task<void> b = forever(a);
    EXPECT_EQ(detail::suspended_task_count(), 2u);
  }
  EXPECT_EQ(detail::suspended_task_count(), 0u);
  never.set_result();  // nothing is resumed any more
  SUCCEED();
}

// A frame destroyed with its owner frees its place among the suspended frames, and the next
// frame to suspend takes it (often at the same address too). The destroyed frame's completion,
// whether already queued or arriving later, must find it gone and leave the newcomer waiting.
TEST(TaskShutdown, ACompletionOfADestroyedFrameNeverResumesTheFrameThatTookItsPlace) {
  enum class Completed { BeforeTheOwnerEnds, AfterTheNewcomerSuspends };
  auto wait = [](Task<void> t, int* resumed) -> Task<void> {
    co_await t;
    ++*resumed;
  };
  for (Completed when : {Completed::BeforeTheOwnerEnds, Completed::AfterTheNewcomerSuspends}) {
    SCOPED_TRACE(static_cast<int>(when));
    Engine engine;
    TaskCompletionSource<void> old_source, new_source;
    int old_resumed = 0, new_resumed = 0;
    Task<void> old_task, new_task;
    {
      TaskScope owner;
      // Tasks started while this is in place belong to the scope. Locals end in reverse order, so
      // this goes first and the owner then destroys the frame that is still suspended.
      OwnerScope own(&owner);
      old_task = wait(old_source.task(), &old_resumed);
      if (when == Completed::BeforeTheOwnerEnds) old_source.set_result();  // its resumption is queued
    }
    new_task = wait(new_source.task(), &new_resumed);
    if (when == Completed::AfterTheNewcomerSuspends) old_source.set_result();
    // This step gives the old completion its chance to be delivered to the wrong frame.
    engine.step();
    EXPECT_EQ(old_resumed, 0);
    EXPECT_EQ(new_resumed, 0);
    EXPECT_FALSE(new_task.is_completed());
    // The newcomer is the one frame still suspended; the destroyed one no longer counts. Its task
    // stays pending for good, as checked after the second step.
    EXPECT_EQ(detail::suspended_task_count(), 1u);
    new_source.set_result();
    engine.step();
    EXPECT_EQ(new_resumed, 1);
    EXPECT_TRUE(new_task.is_succeeded());
    EXPECT_FALSE(old_task.is_completed());
    EXPECT_EQ(detail::suspended_task_count(), 0u);
  }
}
