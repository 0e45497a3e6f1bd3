#pragma once
// Common waits, each in three forms:
//   X(args, endAction)          runs the wait on the waiter's own host, then calls endAction;
//   XAsync(args, endAction)     the same as a task that completes after endAction has run;
//   XYield(args, endAction)     a frame routine for the caller to run on a host of its own,
//                               calling endAction as its last step.
// The waits the waiter runs itself live on a hidden host object, "_AsyncWaiter", kept across
// scene loads and made again on first use after it has been destroyed. None of the waits has a
// timeout; a wait whose routine is stopped never calls its endAction.
#include <functional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "engine/async/routine.h"
#include "engine/async/task.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/support/log.h"
#include "foundation/common/AsyncUtil.h"

namespace Game::Common {

class AsyncWaiter : public engine::Component {
 public:
  // The one waiter, created (with its object) when none is alive.
  static AsyncWaiter* Instance();

  // ---- frames: yields one frame `frames` times (none when zero or fewer) -----------------------
  static void WaitForFrame(int frames, Action endAction = {});
  static engine::Task<void> WaitForFrameAsync(int frames, Action endAction = {});
  static engine::Routine WaitForFrameYield(int frames, Action endAction = {});

  // ---- ends of frame: waits for the end of the frame `frames` times ----------------------------
  static void WaitForEndOfFrame(int frames, Action endAction = {});
  static engine::Task<void> WaitForEndOfFrameAsync(int frames, Action endAction = {});
  static engine::Routine WaitForEndOfFrameYield(int frames, Action endAction = {});

  // ---- scaled game time ------------------------------------------------------------------------
  static void WaitForTime(float time, Action endAction = {});
  static engine::Task<void> WaitForTimeAsync(float time, Action endAction = {});
  static engine::Routine WaitForTimeYield(float time, Action endAction = {});

  // ---- real time -------------------------------------------------------------------------------
  static void WaitForRealTime(float time, Action endAction = {});
  static engine::Task<void> WaitForRealTimeAsync(float time, Action endAction = {});
  static engine::Routine WaitForRealTimeYield(float time, Action endAction = {});

  // ---- predicates: the wait ends only once a fresh check after the engine's wait agrees ------
  static void WaitWhileForFunc(std::function<bool()> waitFunc, Action endAction = {});
  static engine::Task<void> WaitWhileForFuncAsync(std::function<bool()> waitFunc, Action endAction = {});
  static engine::Routine WaitWhileForFuncYield(std::function<bool()> waitFunc, Action endAction = {});
  static void WaitUntilForFunc(std::function<bool()> waitFunc, Action endAction = {});
  static engine::Task<void> WaitUntilForFuncAsync(std::function<bool()> waitFunc, Action endAction = {});
  static engine::Routine WaitUntilForFuncYield(std::function<bool()> waitFunc, Action endAction = {});

  // ---- callback actions ------------------------------------------------------------------------
  // Calls `actionFunc` at once; its completion callback calls `endAction`, once at most.
  static void WaitForAction(ActionFunc actionFunc, Action endAction = {});
  template <class T>
    requires(!std::is_void_v<T>)
  static void WaitForAction(ActionFuncOf<T> actionFunc, std::type_identity_t<ActionOf<T>> endAction = {});
  static engine::Task<void> WaitForActionAsync(ActionFunc actionFunc, Action endAction = {});
  template <class T>
    requires(!std::is_void_v<T>)
  static engine::Task<T> WaitForActionAsync(ActionFuncOf<T> actionFunc, std::type_identity_t<ActionOf<T>> endAction = {});
  static engine::Routine WaitForActionYield(ActionFunc actionFunc, Action endAction = {});
  template <class T>
    requires(!std::is_void_v<T>)
  static engine::Routine WaitForActionYield(ActionFuncOf<T> actionFunc, std::type_identity_t<ActionOf<T>> endAction = {}) {
    return AsyncUtil::ActionToYield<T>(std::move(actionFunc), std::move(endAction));
  }

  // ---- tasks -----------------------------------------------------------------------------------
  static void WaitForTask(engine::Task<void> task, Action endAction = {}) {
    AsyncUtil::TaskToAction(std::move(task), std::move(endAction));
  }
  template <class T>
    requires(!std::is_void_v<T>)
  static void WaitForTask(engine::Task<T> task, std::type_identity_t<ActionOf<T>> endAction = {}) {
    AsyncUtil::TaskToAction<T>(std::move(task), std::move(endAction));
  }
  // A failed `task` fails the returned task with its error. In the valued form an error thrown
  // by `endAction` is logged at error level and fails the returned task too.
  static engine::Task<void> WaitForTaskAsync(engine::Task<void> task, Action endAction = {});
  template <class T>
    requires(!std::is_void_v<T>)
  static engine::Task<T> WaitForTaskAsync(engine::Task<T> task, std::type_identity_t<ActionOf<T>> endAction = {});
  static engine::Routine WaitForTaskYield(engine::Task<void> task, Action endAction = {});
  template <class T>
    requires(!std::is_void_v<T>)
  static engine::Routine WaitForTaskYield(engine::Task<T> task, std::type_identity_t<ActionOf<T>> endAction = {}) {
    return AsyncUtil::TaskToYield<T>(std::move(task), std::move(endAction));
  }

  // ---- routines and wait instructions on the waiter's host -------------------------------------
  static void WaitForYield(engine::Routine enumerator, Action endAction = {});
  static void WaitForYield(engine::WaitInstruction yieldInst, Action endAction = {});
  static engine::Task<void> WaitForYieldAsync(engine::Routine enumerator, Action endAction = {});
  static engine::Task<void> WaitForYieldAsync(engine::WaitInstruction yieldInst, Action endAction = {});

 private:
  static void log_end_action_error(std::exception_ptr error);

  static engine::Ref<AsyncWaiter> _instance;
};

// ---- templates ------------------------------------------------------------------------------

template <class T>
  requires(!std::is_void_v<T>)
void AsyncWaiter::WaitForAction(ActionFuncOf<T> actionFunc, std::type_identity_t<ActionOf<T>> endAction) {
  auto called = std::make_shared<bool>(false);
  actionFunc([endAction = std::move(endAction), called](T value) {
    if (std::exchange(*called, true)) return;  // a second completion must not run endAction again
    if (endAction) endAction(std::move(value));
  });
}

template <class T>
  requires(!std::is_void_v<T>)
engine::Task<T> AsyncWaiter::WaitForActionAsync(ActionFuncOf<T> actionFunc, std::type_identity_t<ActionOf<T>> endAction) {
  T value = co_await AsyncUtil::ActionToTask<T>(std::move(actionFunc));
  if (endAction) endAction(value);
  co_return value;
}

template <class T>
  requires(!std::is_void_v<T>)
engine::Task<T> AsyncWaiter::WaitForTaskAsync(engine::Task<T> task, std::type_identity_t<ActionOf<T>> endAction) {
  if (!task.valid()) throw std::invalid_argument("the task is not valid");
  T result = co_await task;
  if (endAction) {
    try {
      endAction(result);
    } catch (...) {
      log_end_action_error(std::current_exception());
      throw;
    }
  }
  co_return result;
}

}  // namespace Game::Common
