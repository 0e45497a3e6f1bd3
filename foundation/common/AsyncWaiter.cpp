/*
 * Runs waits as frame routines, either on a hidden host object built on demand or on a host the
 * caller provides. The routines that count frames, seconds or predicate answers hold the waiting
 * logic. Their plain and task forms wrap the same routine and hand it to WaitForYield or
 * WaitForYieldAsync, which start it on Instance(). Those wrappers give endAction to the outer call
 * and leave the inner routine's own empty, so it is not run twice. Waits for callbacks and tasks
 * do not use that host here.
 */
#include "foundation/common/AsyncWaiter.h"

#include <memory>
#include <string>

#include "engine/core/engine.h"

namespace Game::Common {

engine::Ref<AsyncWaiter> AsyncWaiter::_instance;

// The handle is asked on every call, so a waiter that has been destroyed reads as null and a new
// object is built. Any wait that needs the host may therefore create it as a side effect.
AsyncWaiter* AsyncWaiter::Instance() {
  if (AsyncWaiter* live = _instance.get()) return live;
  engine::Engine& engine = engine::Engine::get();
  engine::Object* object = engine.create_object("_AsyncWaiter");
  // Without this a scene load would take the host away and stop the waits running on it, and their
  // end actions would never run.
  engine.keep_across_loads(object);
  AsyncWaiter* waiter = object->add_component<AsyncWaiter>();
  _instance = waiter;
  return waiter;
}

// An exception_ptr can only be examined by throwing it again, so the message is read in the
// handler. Anything not derived from std::exception keeps the default text.
void AsyncWaiter::log_end_action_error(std::exception_ptr error) {
  std::string what = "unknown error";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  engine::log::error(what);
}

// ---- frames ---------------------------------------------------------------------------------

void AsyncWaiter::WaitForFrame(int frames, Action endAction) { WaitForYield(WaitForFrameYield(frames), std::move(endAction)); }

engine::Task<void> AsyncWaiter::WaitForFrameAsync(int frames, Action endAction) {
  return WaitForYieldAsync(WaitForFrameYield(frames), std::move(endAction));
}

// With frames = 3 the loop yields for i = 0, 1 and 2, and endAction runs when the routine is
// resumed after the third yield. With 0 it runs in the routine's first step.
engine::Routine AsyncWaiter::WaitForFrameYield(int frames, Action endAction) {
  for (int i = 0; i < frames; ++i) co_yield nullptr;
  if (endAction) endAction();
}

// ---- ends of frame --------------------------------------------------------------------------

void AsyncWaiter::WaitForEndOfFrame(int frames, Action endAction) {
  WaitForYield(WaitForEndOfFrameYield(frames), std::move(endAction));
}

engine::Task<void> AsyncWaiter::WaitForEndOfFrameAsync(int frames, Action endAction) {
  return WaitForYieldAsync(WaitForEndOfFrameYield(frames), std::move(endAction));
}

engine::Routine AsyncWaiter::WaitForEndOfFrameYield(int frames, Action endAction) {
  const engine::EndOfFrame endOfFrame;
  for (int i = 0; i < frames; ++i) co_yield endOfFrame;
  if (endAction) endAction();
}

// ---- scaled and real time -------------------------------------------------------------------

void AsyncWaiter::WaitForTime(float time, Action endAction) { WaitForYield(WaitForTimeYield(time), std::move(endAction)); }

engine::Task<void> AsyncWaiter::WaitForTimeAsync(float time, Action endAction) {
  return WaitForYieldAsync(WaitForTimeYield(time), std::move(endAction));
}

engine::Routine AsyncWaiter::WaitForTimeYield(float time, Action endAction) {
  co_yield engine::WaitSeconds{time};
  if (endAction) endAction();
}

void AsyncWaiter::WaitForRealTime(float time, Action endAction) {
  WaitForYield(WaitForRealTimeYield(time), std::move(endAction));
}

engine::Task<void> AsyncWaiter::WaitForRealTimeAsync(float time, Action endAction) {
  return WaitForYieldAsync(WaitForRealTimeYield(time), std::move(endAction));
}

engine::Routine AsyncWaiter::WaitForRealTimeYield(float time, Action endAction) {
  co_yield engine::WaitRealSeconds{time};
  if (endAction) endAction();
}

// ---- predicates -----------------------------------------------------------------------------

void AsyncWaiter::WaitWhileForFunc(std::function<bool()> waitFunc, Action endAction) {
  WaitForYield(WaitWhileForFuncYield(std::move(waitFunc)), std::move(endAction));
}

engine::Task<void> AsyncWaiter::WaitWhileForFuncAsync(std::function<bool()> waitFunc, Action endAction) {
  return WaitForYieldAsync(WaitWhileForFuncYield(std::move(waitFunc)), std::move(endAction));
}

engine::Routine AsyncWaiter::WaitWhileForFuncYield(std::function<bool()> waitFunc, Action endAction) {
  // The engine's wait can end on an answer that no longer holds; ask once more after waking.
  // (The instruction is a named local: see AsyncUtil::while_set.)
  const engine::WaitInstruction wait = engine::WaitWhile{waitFunc};
  // The wait comes before the check, so the routine yields at least once even when waitFunc is
  // already false. If waitFunc answers true after the wake-up, the same instruction is yielded
  // again.
  do {
    co_yield wait;
  } while (waitFunc());
  if (endAction) endAction();
}

void AsyncWaiter::WaitUntilForFunc(std::function<bool()> waitFunc, Action endAction) {
  WaitForYield(WaitUntilForFuncYield(std::move(waitFunc)), std::move(endAction));
}

engine::Task<void> AsyncWaiter::WaitUntilForFuncAsync(std::function<bool()> waitFunc, Action endAction) {
  return WaitForYieldAsync(WaitUntilForFuncYield(std::move(waitFunc)), std::move(endAction));
}

engine::Routine AsyncWaiter::WaitUntilForFuncYield(std::function<bool()> waitFunc, Action endAction) {
  // waitFunc is passed without a move because the loop condition below still calls it.
  const engine::WaitInstruction wait = engine::WaitUntil{waitFunc};
  do {
    co_yield wait;
  } while (!waitFunc());
  if (endAction) endAction();
}

// ---- callback actions -----------------------------------------------------------------------

void AsyncWaiter::WaitForAction(ActionFunc actionFunc, Action endAction) {
  // The flag sits behind a shared pointer so that all copies of the callback see the same value.
  // If actionFunc completes before it returns, endAction has already run when this method returns;
  // if it never completes, endAction never runs.
  auto called = std::make_shared<bool>(false);
  actionFunc([endAction = std::move(endAction), called] {
    if (std::exchange(*called, true)) return;  // a second completion must not run endAction again
    if (endAction) endAction();
  });
}

engine::Task<void> AsyncWaiter::WaitForActionAsync(ActionFunc actionFunc, Action endAction) {
  co_await AsyncUtil::ActionToTask(std::move(actionFunc));
  if (endAction) endAction();
}

engine::Routine AsyncWaiter::WaitForActionYield(ActionFunc actionFunc, Action endAction) {
  co_yield AsyncUtil::ActionToYield(std::move(actionFunc));
  if (endAction) endAction();
}

// ---- tasks ----------------------------------------------------------------------------------

engine::Task<void> AsyncWaiter::WaitForTaskAsync(engine::Task<void> task, Action endAction) {
  // In a coroutine this error goes into the returned task, so the caller meets it on awaiting, not
  // at the call.
  if (!task.valid()) throw std::invalid_argument("the task is not valid");
  co_await task;
  if (endAction) endAction();
}

engine::Routine AsyncWaiter::WaitForTaskYield(engine::Task<void> task, Action endAction) {
  // This second handle to the same task is kept because the parameter is moved away on the next
  // line, and the outcome must still be read after the wait.
  engine::Task<void> awaited = task;
  co_yield AsyncUtil::TaskToYield(std::move(task));
  // A failed or cancelled task is not a finished one: its errors went to the hook, and the end
  // action, like the valued form's, runs only after success.
  if (!awaited.is_succeeded()) co_return;
  if (endAction) endAction();
}

// ---- routines and wait instructions ---------------------------------------------------------

void AsyncWaiter::WaitForYield(engine::Routine enumerator, Action endAction) {
  AsyncUtil::YieldToAction(std::move(enumerator), Instance(), std::move(endAction));
}

void AsyncWaiter::WaitForYield(engine::WaitInstruction yieldInst, Action endAction) {
  AsyncUtil::YieldToAction(std::move(yieldInst), Instance(), std::move(endAction));
}

engine::Task<void> AsyncWaiter::WaitForYieldAsync(engine::Routine enumerator, Action endAction) {
  // An error from the wait leaves the coroutine here, so endAction is skipped and the returned
  // task fails with that error.
  co_await AsyncUtil::YieldToTask(std::move(enumerator), Instance());
  if (endAction) endAction();
}

engine::Task<void> AsyncWaiter::WaitForYieldAsync(engine::WaitInstruction yieldInst, Action endAction) {
  co_await AsyncUtil::YieldToTask(std::move(yieldInst), Instance());
  if (endAction) endAction();
}

}  // namespace Game::Common
