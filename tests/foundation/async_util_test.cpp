/*
 * Checks the bridges between callbacks, tasks and frame routines in both directions. Most tests
 * fire one side by hand and then step the engine to see when the other side reacts: awaiting code
 * goes on in the continuations phase, a routine at its next check. Failures take different roads:
 * a task turned into a routine reports to the static TaskErrorAction hook from a pool thread,
 * while a task run for an end action raises its error on the main context, where it is logged. If
 * a routine fails or loses its host first, the action is not called and the task stays pending.
 */
#include "foundation/common/AsyncUtil.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/async/thread_pool.h"
#include "engine/core/engine.h"
#include "engine/support/log.h"

namespace {

using Game::Common::Action;
using Game::Common::ActionOf;
using Game::Common::AsyncUtil;

// Routines are started on a component, and an empty one is enough to own them and to stop them
// when its object is destroyed.
struct Host : engine::Component {};

// A type of its own lets the tests tell their errors apart from those raised by the engine or the
// library.
struct TestError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::exception_ptr make_error(const std::string& what) { return std::make_exception_ptr(TestError(what)); }

// The pointer must not be null, since rethrowing a null exception pointer is undefined.
std::string message_of(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  }
}

// The flag is set after the wait, so it stays false if the task fails or is cancelled. It is
// written through a pointer that must outlive the suspended frame.
engine::Task<void> set_after(engine::Task<void> task, bool* flag) {
  co_await task;
  *flag = true;
}

// Never ends by itself. The count goes up before the first yield, so a count of zero proves that
// not even the first step ran.
engine::Routine mark_each_step(int* steps) {
  for (;;) {
    ++*steps;
    co_yield nullptr;
  }
}

engine::Routine frames_then_mark(int frames, bool* done) {
  for (int i = 0; i < frames; ++i) co_yield nullptr;
  *done = true;
}

// Yielding a routine waits for it to end. If the inner one fails or is stopped, the line after the
// yield is not reached and the flag stays false.
engine::Routine run_then_mark(engine::Routine inner, bool* after) {
  co_yield std::move(inner);
  *after = true;
}

// The co_return is never reached, but its presence makes this function a coroutine, so the error
// is raised inside the routine and not thrown at the caller as from a plain function.
engine::Routine throw_in_first_step() {
  throw TestError("routine failed");
  co_return;
}

// An engine at 60 frames a second, a host for routines, and a recording error hook that is put
// back to a no-op after each test.
class AsyncUtilTest : public ::testing::Test {
 protected:
  AsyncUtilTest() {
    e.time().target_frame_rate = 60;
    host = e.create_object("host")->add_component<Host>();
  }

  // The order matters: a continuation still running on the pool may call the hook, which writes to
  // this fixture. The pool has to be idle before the hook is replaced and the fixture goes away.
  void TearDown() override {
    e.pool().wait_idle();
    AsyncUtil::TaskErrorAction = [](std::exception_ptr) {};
  }

  // Records the errors the hook receives and the thread each arrived on.
  void record_hook() {
    AsyncUtil::TaskErrorAction = [this](std::exception_ptr error) {
      // The hook is called from pool threads, so the lock guards both lists while they grow. The
      // tests read them without it, after the pool has gone idle.
      std::lock_guard lock(mutex);
      hooked.push_back(error);
      hook_threads.push_back(std::this_thread::get_id());
    };
  }

  // Lets pool continuations finish, then runs one frame.
  void settle_and_step() {
    // The error hook of TaskToYield runs on the pool, so waiting here first means that the step
    // finds that work finished. With the order reversed, the routine might need another frame and
    // the checks would depend on timing.
    e.pool().wait_idle();
    e.step();
  }

  engine::Engine e;
  Host* host = nullptr;
  std::mutex mutex;
  std::vector<std::exception_ptr> hooked;
  std::vector<std::thread::id> hook_threads;
};

// ---- ActionToTask ---------------------------------------------------------------------------

TEST_F(AsyncUtilTest, ActionToTaskCallsTheActionAtOnceAndCompletesOnceThroughTheMainContext) {
  // Keeps a copy of the completion callback so that the test can call it long after ActionToTask
  // has returned.
  Action complete;
  bool called = false;
  engine::Task<void> task = AsyncUtil::ActionToTask([&](Action done) {
    called = true;
    complete = done;
  });
  EXPECT_TRUE(called);
  EXPECT_FALSE(task.is_completed());

  bool resumed = false;
  // The returned task is dropped, yet its coroutine stays suspended and is resumed later; nobody
  // has to hold it.
  set_after(task, &resumed);
  complete();
  EXPECT_TRUE(task.is_succeeded());
  EXPECT_FALSE(resumed) << "awaiting code must not run inline in the completion callback";
  complete();  // a second call changes nothing
  EXPECT_TRUE(task.is_succeeded());
  e.step();
  EXPECT_TRUE(resumed);
}

TEST_F(AsyncUtilTest, ActionToTaskOfValueKeepsTheFirstValue) {
  ActionOf<int> complete;
  engine::Task<int> task = AsyncUtil::ActionToTask<int>([&](ActionOf<int> done) { complete = done; });
  complete(5);
  // The second value is dropped without an error, unlike a second set_result() on a completion
  // source, which throws.
  complete(7);
  ASSERT_TRUE(task.is_succeeded());
  EXPECT_EQ(task.result(), 5);
}

TEST_F(AsyncUtilTest, ActionToTaskNeverCompletesWhenTheCallbackIsNeverCalled) {
  engine::Task<std::string> task = AsyncUtil::ActionToTask<std::string>([](ActionOf<std::string>) {});
  // There is no timeout: if the callback is lost, the task stays pending and whoever awaits it
  // waits as long as the engine runs.
  e.run_frames(10);
  EXPECT_EQ(task.status(), engine::TaskStatus::Pending);
}

// ---- ActionToYield --------------------------------------------------------------------------

TEST_F(AsyncUtilTest, ActionToYieldWaitsForTheCallbackAndEndsAtTheNextCheck) {
  Action complete;
  bool after = false;
  // start_routine() runs the first step at once, so the action has already handed over its
  // callback when this line returns.
  host->start_routine(run_then_mark(AsyncUtil::ActionToYield([&](Action done) { complete = done; }), &after));
  e.run_frames(3);
  EXPECT_FALSE(after);
  complete();
  EXPECT_FALSE(after) << "the routine resumes at its next check, not inside the callback";
  e.step();
  EXPECT_TRUE(after);
}

TEST_F(AsyncUtilTest, ActionToYieldWithACallbackCalledAtOnceEndsInItsFirstStep) {
  bool after = false;
  host->start_routine(run_then_mark(AsyncUtil::ActionToYield([](Action done) { done(); }), &after));
  // No frame has run: the inner routine ends in its first step, and the outer one goes on within
  // the same start_routine() call.
  EXPECT_TRUE(after);
}

TEST_F(AsyncUtilTest, ActionToYieldWithoutAnActionWaitsUntilItsHostStopsIt) {
  bool after = false;
  host->start_routine(run_then_mark(AsyncUtil::ActionToYield(Game::Common::ActionFunc{}), &after));
  e.run_frames(5);
  EXPECT_FALSE(after);
  // The waiting inner routine and the one that yielded it count as a single running routine.
  EXPECT_EQ(e.running_routine_count(), 1u);
  // Destroying the host's object is what ends this wait. The routine is dropped at its yield and
  // does not go on, so the flag stays false.
  engine::destroy(&host->object());
  e.step();
  EXPECT_EQ(e.running_routine_count(), 0u);
  EXPECT_FALSE(after);
}

TEST_F(AsyncUtilTest, ActionToYieldOfValueHandsTheValueToEndActionAsItsLastStep) {
  ActionOf<std::string> complete;
  std::vector<std::string> got;
  host->start_routine(AsyncUtil::ActionToYield<std::string>([&](ActionOf<std::string> done) { complete = done; },
                                                            [&](std::string v) { got.push_back(v); }));
  e.step();
  // The value is kept at this point; the end action receives it when the routine is next stepped,
  // which is also where the routine ends.
  complete("ready");
  EXPECT_TRUE(got.empty());
  e.step();
  EXPECT_EQ(got, std::vector<std::string>{"ready"});
  EXPECT_EQ(e.running_routine_count(), 0u);
}

// ---- RunTask / TaskToAction -----------------------------------------------------------------

TEST_F(AsyncUtilTest, RunTaskCallsEndActionOnceTheTaskSucceeds) {
  engine::TaskCompletionSource<void> plain;
  engine::TaskCompletionSource<int> valued;
  int plain_calls = 0;
  std::vector<int> values;
  AsyncUtil::RunTask(plain.task(), [&] { ++plain_calls; });
  AsyncUtil::TaskToAction<int>(valued.task(), [&](int v) { values.push_back(v); });
  // A frame with both tasks pending shows that waiting alone calls neither end action.
  e.step();
  plain.set_result();
  valued.set_result(42);
  EXPECT_EQ(plain_calls, 0) << "the awaiting code resumes through the main-thread context";
  e.step();
  EXPECT_EQ(plain_calls, 1);
  EXPECT_EQ(values, std::vector<int>{42});
}

TEST_F(AsyncUtilTest, RunTaskRaisesAFailureOnTheMainContextInsteadOfCallingEndAction) {
  engine::LogCapture log;
  struct Case {
    const char* name;
    engine::Task<void> task;
    std::string logged;
  };
  std::vector<Case> cases;
  cases.push_back({"failed", engine::task_from_exception(make_error("boom")),
                   "Unhandled exception in main-thread continuation: boom"});
  // A cancelled task counts as a failure here: its end action is skipped and the cancellation is
  // logged with its own message.
  cases.push_back({"cancelled", engine::canceled_task(),
                   "Unhandled exception in main-thread continuation: A task was canceled."});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case so that the exact comparison below sees that case's line alone.
    log.clear();
    bool called = false;
    AsyncUtil::RunTask(c.task, [&] { called = true; });
    EXPECT_TRUE(log.texts().empty()) << "the error is raised on the context, not in the caller";
    e.step();
    EXPECT_FALSE(called);
    EXPECT_EQ(log.texts(engine::LogLevel::Error), std::vector<std::string>{c.logged});
  }
}

TEST_F(AsyncUtilTest, RunTaskOfValueRaisesAFailureAndAnEndActionError) {
  engine::LogCapture log;
  bool called = false;
  AsyncUtil::RunTask<int>(engine::task_from_exception<int>(make_error("no value")), [&](int) { called = true; });
  // The task succeeds, but its end action throws. That error takes the same road as a failed task,
  // and the log lines follow the order of the two calls.
  AsyncUtil::RunTask<int>(engine::task_from_result(3), [](int) { throw TestError("end failed"); });
  e.step();
  EXPECT_FALSE(called);
  EXPECT_EQ(log.texts(engine::LogLevel::Error),
            (std::vector<std::string>{"Unhandled exception in main-thread continuation: no value",
                                      "Unhandled exception in main-thread continuation: end failed"}));
}

// ---- TaskToYield ----------------------------------------------------------------------------

TEST_F(AsyncUtilTest, TaskToYieldResumesOnceTheTaskHasEndedHoweverItEnded) {
  record_hook();
  struct Case {
    const char* name;
    std::function<void(engine::TaskCompletionSource<void>&)> finish;
  };
  const std::vector<Case> cases = {
      {"succeeded", [](auto& s) { s.set_result(); }},
      {"failed", [](auto& s) { s.set_exception(make_error("failed")); }},
      {"cancelled", [](auto& s) { s.set_canceled(); }},
  };
  // The recorded errors are not cleared between the cases, so the single entry counted afterwards
  // also proves that success and cancellation report nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::TaskCompletionSource<void> source;
    bool after = false;
    host->start_routine(run_then_mark(AsyncUtil::TaskToYield(source.task()), &after));
    e.run_frames(3);
    EXPECT_FALSE(after);
    c.finish(source);
    settle_and_step();
    EXPECT_TRUE(after);
  }
  // Only the failure reached the hook: the task's one error, unwrapped from the aggregate.
  ASSERT_EQ(hooked.size(), 1u);
  EXPECT_EQ(message_of(hooked[0]), "failed");
}

TEST_F(AsyncUtilTest, TaskToYieldPassesEveryErrorOfAFailedTaskInOrderFromAPoolThread) {
  record_hook();
  const std::exception_ptr first = make_error("first");
  const std::exception_ptr second = make_error("second");
  engine::TaskCompletionSource<void> source;
  bool after = false;
  host->start_routine(run_then_mark(AsyncUtil::TaskToYield(source.task()), &after));
  // One task can carry several errors; each is passed to the hook by itself, in the order given
  // here.
  source.try_set_exceptions({first, second});
  settle_and_step();
  EXPECT_TRUE(after) << "the routine ends normally after a failure";
  ASSERT_EQ(hooked.size(), 2u);
  // Exception pointers are equal when they refer to the same exception object, so these checks
  // show that the originals arrive, not copies with the same text.
  EXPECT_EQ(hooked[0], first);
  EXPECT_EQ(hooked[1], second);
  // The test's own thread is the one that steps the engine, so a different id means that the hook
  // did not run on the main thread. A hook must therefore not touch state that belongs to that
  // thread.
  for (auto id : hook_threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(AsyncUtilTest, TaskToYieldResumesEvenWhenTheErrorHookThrows) {
  engine::LogCapture log;
  // The throw leaves the hook on a pool thread, where the pool catches and logs it. The routine
  // must still learn that the task has ended, or it would wait forever because of a faulty hook.
  AsyncUtil::TaskErrorAction = [](std::exception_ptr) { throw TestError("hook failed"); };
  engine::TaskCompletionSource<void> source;
  bool after = false;
  host->start_routine(run_then_mark(AsyncUtil::TaskToYield(source.task()), &after));
  source.set_exception(make_error("failed"));
  settle_and_step();
  EXPECT_TRUE(after);
  EXPECT_TRUE(log.contains("Unhandled exception in pool thread: hook failed"));
}

TEST_F(AsyncUtilTest, TaskToYieldOfValueHandsTheResultToEndActionOrStopsOnAFailure) {
  record_hook();
  engine::LogCapture log;
  engine::TaskCompletionSource<int> good;
  engine::TaskCompletionSource<int> bad;
  std::vector<int> values;
  bool after_good = false;
  bool after_bad = false;
  host->start_routine(
      run_then_mark(AsyncUtil::TaskToYield<int>(good.task(), [&](int v) { values.push_back(v); }), &after_good));
  host->start_routine(
      run_then_mark(AsyncUtil::TaskToYield<int>(bad.task(), [&](int v) { values.push_back(v); }), &after_bad));
  good.set_result(9);
  bad.set_exception(make_error("lost"));
  settle_and_step();
  EXPECT_EQ(values, std::vector<int>{9});
  EXPECT_TRUE(after_good);
  // Reading the failed result raised the error in the routine: it stopped and the engine logged it,
  // after the hook had already received the error.
  EXPECT_FALSE(after_bad);
  EXPECT_EQ(log.texts(engine::LogLevel::Error), std::vector<std::string>{"Unhandled exception in frame routine: lost"});
  // The failed task reached the hook once, although its error came up a second time when the
  // result was read.
  ASSERT_EQ(hooked.size(), 1u);
  EXPECT_EQ(message_of(hooked[0]), "lost");
  EXPECT_EQ(e.running_routine_count(), 0u);
}

// ---- YieldToAction / YieldToTask ------------------------------------------------------------

TEST_F(AsyncUtilTest, YieldToActionRunsTheRoutineToItsEndThenCallsTheAction) {
  bool inner_done = false;
  // Starts at a value that no frame count has, so a callback that never came is told apart from
  // one in frame 0.
  std::int64_t called_at = -1;
  AsyncUtil::YieldToAction(frames_then_mark(2, &inner_done), host, [&] {
    EXPECT_TRUE(inner_done);
    called_at = engine::Time::frame_count();
  });
  e.run_frames(3);
  // The first step runs inside the call and reaches the first yield. Frame 1 resumes it to the
  // second yield, and frame 2 ends the loop, sets the flag and calls the action.
  EXPECT_EQ(called_at, 2);
}

TEST_F(AsyncUtilTest, YieldToActionWithADestroyedHostStartsNothingAndNeverCalls) {
  engine::Ref<engine::Component> gone = e.create_object("gone")->add_component<Host>();
  engine::destroy(&gone->object());
  // Destruction is carried out by this step, after which the reference tests as false. The rest of
  // the test needs it in that state.
  e.step();
  ASSERT_FALSE(gone);
  int steps = 0;
  bool called = false;
  AsyncUtil::YieldToAction(mark_each_step(&steps), gone, [&] { called = true; });
  AsyncUtil::YieldToAction(engine::WaitInstruction{engine::NextFrame{}}, gone, [&] { called = true; });
  // A null host is treated like a destroyed one. The zero step count below shows that the routine
  // was not even begun in either case.
  AsyncUtil::YieldToAction(mark_each_step(&steps), nullptr, [&] { called = true; });
  e.run_frames(3);
  EXPECT_EQ(steps, 0);
  EXPECT_FALSE(called);
  EXPECT_EQ(e.running_routine_count(), 0u);
}

TEST_F(AsyncUtilTest, YieldToActionStopsSilentlyWhenTheHostIsDestroyedMidway) {
  bool called = false;
  AsyncUtil::YieldToAction(engine::WaitInstruction{engine::WaitSeconds{1}}, host, [&] { called = true; });
  e.step();
  engine::destroy(&host->object());
  // One second is 60 frames, so after 120 the action would long have been called if the wait had
  // survived its host.
  e.run_frames(120);
  EXPECT_FALSE(called);
}

TEST_F(AsyncUtilTest, YieldToActionWithAnInstructionCallsTheActionWhenItIsDue) {
  std::vector<engine::Phase> phases;
  // Recording the phase shows that the action runs in the very phase the instruction waits for,
  // not in a later frame.
  AsyncUtil::YieldToAction(engine::WaitInstruction{engine::EndOfFrame{}}, host, [&] { phases.push_back(e.phase()); });
  EXPECT_TRUE(phases.empty());
  e.step();
  EXPECT_EQ(phases, std::vector<engine::Phase>{engine::Phase::EndOfFrame});
}

TEST_F(AsyncUtilTest, YieldToTaskCompletesAfterTheRoutineAndResumesAwaitersOnTheContext) {
  bool inner_done = false;
  engine::Task<void> task = AsyncUtil::YieldToTask(frames_then_mark(2, &inner_done), host);
  // This second task polls the flag that the first routine sets, so it tests the instruction form
  // together with a condition that turns true midway.
  engine::Task<void> wait = AsyncUtil::YieldToTask(engine::WaitInstruction{engine::WaitUntil{[&] { return inner_done; }}}, host);
  bool resumed = false;
  set_after(task, &resumed);
  e.step();
  EXPECT_FALSE(task.is_completed());
  e.step();
  EXPECT_TRUE(inner_done);
  EXPECT_TRUE(task.is_succeeded());
  EXPECT_TRUE(resumed);  // completed in the routines phase, resumed in the continuations phase
  e.step();
  // Checked one frame later, so the result does not hang on whether the condition was polled
  // before or after the flag was set in the second frame.
  EXPECT_TRUE(wait.is_succeeded());
}

TEST_F(AsyncUtilTest, YieldToTaskNeverCompletesWhenTheRoutineStopsFirst) {
  engine::LogCapture log;
  engine::Ref<engine::Component> other = e.create_object("other")->add_component<Host>();
  // The routine fails at once and the engine logs it, but the error is not passed to the task:
  // code awaiting it would neither resume nor see an exception.
  engine::Task<void> failing = AsyncUtil::YieldToTask(throw_in_first_step(), host);
  engine::Task<void> stopped = AsyncUtil::YieldToTask(engine::WaitInstruction{engine::WaitSeconds{1}}, other);
  engine::destroy(&other->object());
  e.run_frames(120);
  EXPECT_FALSE(other);
  EXPECT_EQ(failing.status(), engine::TaskStatus::Pending);
  EXPECT_EQ(stopped.status(), engine::TaskStatus::Pending);
  EXPECT_EQ(log.texts(engine::LogLevel::Error),
            std::vector<std::string>{"Unhandled exception in frame routine: routine failed"});
  // By now the reference is empty, so nothing is started, and the task returned is a valid one
  // that stays pending.
  engine::Task<void> no_host = AsyncUtil::YieldToTask(engine::WaitInstruction{engine::NextFrame{}}, other);
  e.run_frames(2);
  EXPECT_EQ(no_host.status(), engine::TaskStatus::Pending);
}

// ---- DealInnerExcpetions ---------------------------------------------------------------------

std::exception_ptr nested_error(const std::string& outer, std::exception_ptr inner) {
  try {
    std::rethrow_exception(inner);
  } catch (...) {
    try {
      std::throw_with_nested(TestError(outer));
    } catch (...) {
      return std::current_exception();
    }
  }
  return nullptr;
}

TEST_F(AsyncUtilTest, DealInnerExcpetionsPassesOnlyInnerErrorsInOrder) {
  record_hook();
  const std::exception_ptr a = make_error("a");
  const std::exception_ptr b = make_error("b");
  const std::exception_ptr inner = make_error("inner");
  // Each case pairs an error with the inner errors that should reach the hook. The outer error
  // itself is not passed on, so a plain error yields nothing. A nested_exception made outside any
  // catch block holds a null pointer, which must be skipped and not handed to the hook.
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::vector<std::exception_ptr> passed;
  };
  const std::vector<Case> cases = {
      {"aggregate", std::make_exception_ptr(engine::AggregateError({a, b})), {a, b}},
      {"empty aggregate", std::make_exception_ptr(engine::AggregateError({})), {}},
      {"nested", nested_error("outer", inner), {inner}},
      {"nested without inner", std::make_exception_ptr(std::nested_exception()), {}},
      {"plain", make_error("plain"), {}},
      {"null", nullptr, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hooked.clear();
    // The hook is called before this returns, on the calling thread, so neither the pool nor a
    // frame is needed before the comparison.
    AsyncUtil::DealInnerExcpetions(c.error);
    EXPECT_EQ(hooked, c.passed);
  }
}

TEST_F(AsyncUtilTest, DealInnerExcpetionsLetsAHookErrorPropagate) {
  int calls = 0;
  AsyncUtil::TaskErrorAction = [&](std::exception_ptr) {
    ++calls;
    throw TestError("hook");
  };
  EXPECT_THROW(AsyncUtil::DealInnerExcpetions(std::make_exception_ptr(engine::AggregateError({make_error("a"), make_error("b")}))),
               TestError);
  // The first of the two inner errors makes the hook throw, and that ends the loop: the second is
  // not passed on.
  EXPECT_EQ(calls, 1);
}

TEST(AsyncUtilHook, StartsAsAHookThatDoesNothing) {
  // Code may call the hook without setting it first, so it has to hold something callable from the
  // start.
  ASSERT_TRUE(static_cast<bool>(AsyncUtil::TaskErrorAction));
  EXPECT_NO_THROW(AsyncUtil::TaskErrorAction(make_error("ignored")));
}

}  // namespace
