#pragma once
// Bridges between the three styles of asynchronous code the game uses:
//   - callback actions: a function that is handed a completion callback and calls it once,
//     at once or later, when its work is done;
//   - tasks, whose awaiting code resumes on the main-thread context;
//   - frame routines, which the engine resumes step by step on later frames.
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "engine/async/main_context.h"
#include "engine/async/routine.h"
#include "engine/async/task.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"

namespace Game::Common {

// A completion callback without a value, and the callback action that receives one.
using Action = std::function<void()>;
using ActionFunc = std::function<void(Action)>;
// The same carrying a value of type T.
template <class T>
using ActionOf = std::function<void(T)>;
template <class T>
using ActionFuncOf = std::function<void(ActionOf<T>)>;

class AsyncUtil {
 public:
  AsyncUtil() = delete;

  // Receives the inner errors of failed tasks (see DealInnerExcpetions). Starts as a hook that
  // does nothing; it is called without a check, so it must never be left empty.
  static std::function<void(std::exception_ptr)> TaskErrorAction;

  // ---- callback action -> task ---------------------------------------------------------------

  // Calls `actionFunc` before returning; the task completes when its callback is first called.
  // Later calls change nothing. A callback that is never called leaves the task pending.
  static engine::Task<void> ActionToTask(ActionFunc actionFunc);
  template <class T>
    requires(!std::is_void_v<T>)
  static engine::Task<T> ActionToTask(ActionFuncOf<T> actionFunc);

  // ---- callback action -> frame routine ------------------------------------------------------

  // Runs `actionFunc` in the first step and waits until its callback has been called. With no
  // `actionFunc` the routine waits until its host stops it.
  static engine::Routine ActionToYield(ActionFunc actionFunc);
  // As above; the last step hands the value the callback received to `endAction`.
  template <class T>
    requires(!std::is_void_v<T>)
  static engine::Routine ActionToYield(ActionFuncOf<T> actionFunc, std::type_identity_t<ActionOf<T>> endAction);

  // ---- task -> callback ----------------------------------------------------------------------

  // Fire and forget: awaits `task` without blocking, then calls `endAction`. A failed task
  // skips `endAction`; its error is raised on the main-thread context, which logs it.
  static void RunTask(engine::Task<void> task, Action endAction = {});
  template <class T>
    requires(!std::is_void_v<T>)
  static void RunTask(engine::Task<T> task, std::type_identity_t<ActionOf<T>> endAction = {});
  static void TaskToAction(engine::Task<void> task, Action action = {}) { RunTask(std::move(task), std::move(action)); }
  template <class T>
    requires(!std::is_void_v<T>)
  static void TaskToAction(engine::Task<T> task, std::type_identity_t<ActionOf<T>> action = {}) {
    RunTask<T>(std::move(task), std::move(action));
  }

  // ---- task -> frame routine -----------------------------------------------------------------

  // Waits until `task` has ended, however it ended. The task's errors reach TaskErrorAction
  // from a pool thread; the routine sees the end at its next check.
  static engine::Routine TaskToYield(engine::Task<void> task);
  // As above; the last step hands the result to `endAction`. Reading the result of a failed
  // task raises its error in the routine, which then stops without calling `endAction`.
  template <class T>
    requires(!std::is_void_v<T>)
  static engine::Routine TaskToYield(engine::Task<T> task, std::type_identity_t<ActionOf<T>> endAction = {});

  // ---- frame routine -> callback -------------------------------------------------------------

  // `host` runs `enumerator` to its end, then `action` is called. With a missing or destroyed
  // host nothing starts and `action` is never called.
  static void YieldToAction(engine::Routine enumerator, engine::Ref<engine::Component> host, Action action = {});
  // `host` waits for the one instruction, then `action` is called. Nothing starts, and `action`
  // is never called, when `host` is missing or destroyed.
  static void YieldToAction(engine::WaitInstruction yieldInst, engine::Ref<engine::Component> host, Action action = {});

  // ---- frame routine -> task -----------------------------------------------------------------

  // `host` runs `enumerator` to its end, then the task completes. The task never completes if
  // the routine is stopped first (its host destroyed or deactivated, or missing to begin with).
  static engine::Task<void> YieldToTask(engine::Routine enumerator, engine::Ref<engine::Component> host);
  static engine::Task<void> YieldToTask(engine::WaitInstruction yieldInst, engine::Ref<engine::Component> host);

  // Hands the inner errors of `error` to TaskErrorAction: each error of an aggregate, in order,
  // or the nested error of any other error that has one. An error the hook throws propagates.
  static void DealInnerExcpetions(std::exception_ptr error);

 private:
  // Clears `running` from a pool thread once `task` has ended, after handing a failure's errors
  // to DealInnerExcpetions. The flag is cleared even when the hook throws, so the waiting
  // routine always resumes; the hook's error is then logged by the pool.
  template <class T>
  static void clear_when_ended(const engine::Task<T>& task, std::shared_ptr<std::atomic<bool>> running);
  static void raise_unhandled(std::exception_ptr error);
  // A wait-while on the flag. Routines keep it in a named local before yielding it: GCC 12
  // frees the captures of a wait instruction built inside the co_yield expression twice.
  static engine::WaitInstruction while_set(std::shared_ptr<std::atomic<bool>> running);
  static void require_valid(bool valid);

  template <class T>
  static engine::Task<void> run_task(engine::Task<T> task, std::function<void(const T&)> endAction);
  static engine::Task<void> run_task(engine::Task<void> task, Action endAction);
  static engine::Routine run_then(engine::Routine enumerator, Action action);
  static engine::Routine wait_then(engine::WaitInstruction yieldInst, Action action);
  static engine::Routine run_then_complete(engine::Routine enumerator,
                                           std::shared_ptr<engine::TaskCompletionSource<void>> source);
  static engine::Routine wait_then_complete(engine::WaitInstruction yieldInst,
                                            std::shared_ptr<engine::TaskCompletionSource<void>> source);
};

// ---- templates ------------------------------------------------------------------------------

template <class T>
void AsyncUtil::clear_when_ended(const engine::Task<T>& task, std::shared_ptr<std::atomic<bool>> running) {
  task.continue_with(
      [running](const engine::Task<T>& ended) {
        struct ClearOnExit {
          std::atomic<bool>& flag;
          ~ClearOnExit() { flag.store(false, std::memory_order_release); }
        } clear{*running};
        if (ended.is_faulted()) DealInnerExcpetions(std::make_exception_ptr(*ended.exception()));
      },
      engine::ContinueOn::Pool);
}

template <class T>
  requires(!std::is_void_v<T>)
engine::Task<T> AsyncUtil::ActionToTask(ActionFuncOf<T> actionFunc) {
  auto source = std::make_shared<engine::TaskCompletionSource<T>>();
  actionFunc([source](T value) {
    try {
      source->try_set_result(std::move(value));
    } catch (...) {
      source->try_set_exception(std::current_exception());
    }
  });
  return source->task();
}

template <class T>
  requires(!std::is_void_v<T>)
engine::Routine AsyncUtil::ActionToYield(ActionFuncOf<T> actionFunc, std::type_identity_t<ActionOf<T>> endAction) {
  struct Kept {
    std::atomic<bool> running{true};
    std::optional<T> value;
  };
  auto kept = std::make_shared<Kept>();
  if (actionFunc) {
    actionFunc([kept](T value) {
      kept->value = std::move(value);
      kept->running.store(false, std::memory_order_release);
    });
  }
  const engine::WaitInstruction wait = engine::WaitWhile{[kept] { return kept->running.load(std::memory_order_acquire); }};
  co_yield wait;
  if (endAction) endAction(std::move(*kept->value));
}

template <class T>
engine::Task<void> AsyncUtil::run_task(engine::Task<T> task, std::function<void(const T&)> endAction) {
  std::exception_ptr failure;
  try {
    require_valid(task.valid());
    const T result = co_await task;
    if (endAction) endAction(result);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) raise_unhandled(failure);
}

template <class T>
  requires(!std::is_void_v<T>)
void AsyncUtil::RunTask(engine::Task<T> task, std::type_identity_t<ActionOf<T>> endAction) {
  std::function<void(const T&)> end;
  if (endAction) end = [endAction = std::move(endAction)](const T& value) { endAction(value); };
  run_task<T>(std::move(task), std::move(end));
}

template <class T>
  requires(!std::is_void_v<T>)
engine::Routine AsyncUtil::TaskToYield(engine::Task<T> task, std::type_identity_t<ActionOf<T>> endAction) {
  require_valid(task.valid());
  auto running = std::make_shared<std::atomic<bool>>(true);
  clear_when_ended(task, running);
  const engine::WaitInstruction wait = while_set(std::move(running));
  co_yield wait;
  if (endAction) endAction(task.result());
}

}  // namespace Game::Common
