/*
 * Converts between callbacks, tasks and frame routines. Where a task is the result, a shared
 * completion source is held by the callback or routine that will complete it. Where a routine
 * waits, it polls a shared atomic flag until the other side clears it. Errors from fire-and-forget
 * tasks are passed to the main-thread context, or logged directly if that is not possible.
 */
#include "foundation/common/AsyncUtil.h"

namespace Game::Common {

std::function<void(std::exception_ptr)> AsyncUtil::TaskErrorAction = [](std::exception_ptr) {};

engine::Task<void> AsyncUtil::ActionToTask(ActionFunc actionFunc) {
  auto source = std::make_shared<engine::TaskCompletionSource<void>>();
  // The callback holds its own share of the source, so it can still complete the task long after
  // this function has returned.
  actionFunc([source] {
    try {
      source->try_set_result();
    } catch (...) {
      // An error met while setting the result is offered to the task instead of being thrown into
      // the code that called the callback.
      source->try_set_exception(std::current_exception());
    }
  });
  return source->task();
}

engine::Routine AsyncUtil::ActionToYield(ActionFunc actionFunc) {
  // Shared, because the callback may fire after the host has stopped this routine and its locals
  // are gone.
  auto running = std::make_shared<std::atomic<bool>>(true);
  // The release store pairs with the acquire load in while_set, so what the callback's thread
  // wrote earlier is visible once the routine sees false. A callback called at once clears the
  // flag before the wait begins.
  if (actionFunc) actionFunc([running] { running->store(false, std::memory_order_release); });
  const engine::WaitInstruction wait = while_set(std::move(running));
  co_yield wait;
}

void AsyncUtil::RunTask(engine::Task<void> task, Action endAction) { run_task(std::move(task), std::move(endAction)); }

engine::Task<void> AsyncUtil::run_task(engine::Task<void> task, Action endAction) {
  std::exception_ptr failure;
  try {
    require_valid(task.valid());
    co_await task;
    // Inside the try block, so an error thrown by `endAction` is reported in the same way as a
    // failure of the task.
    if (endAction) endAction();
  } catch (...) {
    failure = std::current_exception();
  }
  // Raised after the try block, outside the reach of its catch.
  if (failure) raise_unhandled(failure);
}

void AsyncUtil::raise_unhandled(std::exception_ptr error) {
  // Raised from a work item of its own, so the context reports it as any unhandled error.
  if (auto context = engine::MainContext::current())
    if (context->post([error] { std::rethrow_exception(error); })) return;
  // Reached when there is no current context or it does not accept the work item.
  engine::log_unhandled(error, "task");
}

engine::WaitInstruction AsyncUtil::while_set(std::shared_ptr<std::atomic<bool>> running) {
  return engine::WaitWhile{[running] { return running->load(std::memory_order_acquire); }};
}

void AsyncUtil::require_valid(bool valid) {
  if (!valid) throw std::invalid_argument("the task is not valid");
}

engine::Routine AsyncUtil::TaskToYield(engine::Task<void> task) {
  require_valid(task.valid());
  auto running = std::make_shared<std::atomic<bool>>(true);
  // Takes its copy of the flag before the move below empties `running`.
  clear_when_ended(task, running);
  const engine::WaitInstruction wait = while_set(std::move(running));
  co_yield wait;
}

engine::Routine AsyncUtil::run_then(engine::Routine enumerator, Action action) {
  // The whole routine is yielded as one step, so `action` waits for its end and is not called if
  // the host stops this routine earlier.
  co_yield std::move(enumerator);
  if (action) action();
}

engine::Routine AsyncUtil::wait_then(engine::WaitInstruction yieldInst, Action action) {
  co_yield std::move(yieldInst);
  if (action) action();
}

void AsyncUtil::YieldToAction(engine::Routine enumerator, engine::Ref<engine::Component> host, Action action) {
  engine::Component* live = host.get();
  if (!live) return;
  live->start_routine(run_then(std::move(enumerator), std::move(action)));
}

void AsyncUtil::YieldToAction(engine::WaitInstruction yieldInst, engine::Ref<engine::Component> host, Action action) {
  engine::Component* live = host.get();
  if (!live) return;
  live->start_routine(wait_then(std::move(yieldInst), std::move(action)));
}

namespace {

// Keeps an error from setting the result inside the task, so it does not escape into the routine
// that calls this.
void complete(engine::TaskCompletionSource<void>& source) {
  try {
    source.try_set_result();
  } catch (...) {
    source.try_set_exception(std::current_exception());
  }
}

}  // namespace

engine::Routine AsyncUtil::run_then_complete(engine::Routine enumerator,
                                             std::shared_ptr<engine::TaskCompletionSource<void>> source) {
  co_yield std::move(enumerator);
  complete(*source);
}

engine::Routine AsyncUtil::wait_then_complete(engine::WaitInstruction yieldInst,
                                              std::shared_ptr<engine::TaskCompletionSource<void>> source) {
  co_yield std::move(yieldInst);
  complete(*source);
}

engine::Task<void> AsyncUtil::YieldToTask(engine::Routine enumerator, engine::Ref<engine::Component> host) {
  auto source = std::make_shared<engine::TaskCompletionSource<void>>();
  // The source is copied, not moved, because the task is still read from it below.
  if (engine::Component* live = host.get()) live->start_routine(run_then_complete(std::move(enumerator), source));
  return source->task();
}

engine::Task<void> AsyncUtil::YieldToTask(engine::WaitInstruction yieldInst, engine::Ref<engine::Component> host) {
  auto source = std::make_shared<engine::TaskCompletionSource<void>>();
  if (engine::Component* live = host.get()) live->start_routine(wait_then_complete(std::move(yieldInst), source));
  return source->task();
}

void AsyncUtil::DealInnerExcpetions(std::exception_ptr error) {
  if (!error) return;
  try {
    // Rethrowing is how the type behind an exception pointer is found. An aggregate of two errors
    // makes two hook calls; a plain runtime error makes none.
    std::rethrow_exception(error);
  } catch (const engine::AggregateError& aggregate) {
    for (const std::exception_ptr& inner : aggregate.inner_errors()) TaskErrorAction(inner);
  } catch (const std::nested_exception& nested) {
    // The pointer is null when the nested exception was created while no other error was being
    // handled.
    if (std::exception_ptr inner = nested.nested_ptr()) TaskErrorAction(inner);
  } catch (...) {
    // No inner error: nothing to pass on.
  }
}

}  // namespace Game::Common
