#pragma once
// Tasks: awaitable results as C++20 coroutines.
//
// - A task coroutine starts at once and runs until its first await on something unfinished.
// - Awaiting code on the main thread resumes through the main-thread context, in the
//   continuations phase of a frame, never inline in the code that completes the task.
// - A failed task carries its errors; awaiting it rethrows the first one, and exception()
//   gives them all as an AggregateError. A cancelled task throws TaskCanceledError.
// - Delays run on the engine's real clock (virtual in headless runs and tests).
// - A task coroutine belongs to the owner current when it is made (see owner.h): when that
//   owner ends, the suspended frame is destroyed and never resumed.
#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/async/main_context.h"
#include "engine/async/owner.h"

namespace engine {

// An error made of other errors, in order.
class AggregateError : public std::exception {
 public:
  explicit AggregateError(std::vector<std::exception_ptr> inner, std::string message = "One or more errors occurred.")
      : inner_(std::move(inner)), message_(std::move(message)) {}
  const std::vector<std::exception_ptr>& inner_errors() const { return inner_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::vector<std::exception_ptr> inner_;
  std::string message_;
};

class OperationCanceledError : public std::runtime_error {
 public:
  OperationCanceledError() : std::runtime_error("The operation was canceled.") {}
  explicit OperationCanceledError(const std::string& what) : std::runtime_error(what) {}
};

class TaskCanceledError : public OperationCanceledError {
 public:
  TaskCanceledError() : OperationCanceledError("A task was canceled.") {}
};

enum class TaskStatus { Pending, Succeeded, Faulted, Cancelled };

// Where a continuation added with continue_with runs.
enum class ContinueOn { MainThread, Pool, Inline };

// ---- cancellation -------------------------------------------------------------------------

class CancellationToken {
 public:
  struct State {
    std::mutex mutex;
    std::atomic<bool> cancelled{false};
    std::uint64_t next_id = 1;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks;
  };

  CancellationToken() = default;
  explicit CancellationToken(std::shared_ptr<State> s) : state_(std::move(s)) {}
  static CancellationToken none() { return {}; }

  bool can_be_canceled() const { return state_ != nullptr; }
  bool is_cancellation_requested() const { return state_ && state_->cancelled.load(); }
  void throw_if_cancellation_requested() const {
    if (is_cancellation_requested()) throw OperationCanceledError();
  }
  // Runs `fn` when cancelled (at once when already cancelled). Returns an id for unregister.
  std::uint64_t register_callback(std::function<void()> fn) const;
  void unregister(std::uint64_t id) const;
  // The same, unregistered when the returned registration ends with the awaiting operation.
  class Registration;
  Registration register_scoped(std::function<void()> fn) const;
  // Callbacks registered and not yet run or unregistered.
  std::size_t registration_count() const;

 private:
  std::shared_ptr<State> state_;
};

// A callback registered on a token for as long as this object lives (or until reset).
class CancellationToken::Registration {
 public:
  Registration() = default;
  Registration(CancellationToken token, std::uint64_t id) : token_(std::move(token)), id_(id) {}
  Registration(Registration&& other) noexcept : token_(std::move(other.token_)), id_(std::exchange(other.id_, 0)) {}
  Registration& operator=(Registration&& other) noexcept {
    if (this != &other) {
      reset();
      token_ = std::move(other.token_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  ~Registration() { reset(); }
  void reset() {
    if (id_) token_.unregister(std::exchange(id_, 0));
  }

 private:
  CancellationToken token_;
  std::uint64_t id_ = 0;
};
using CancellationRegistration = CancellationToken::Registration;

class CancellationTokenSource {
 public:
  CancellationTokenSource() : state_(std::make_shared<CancellationToken::State>()) {}
  CancellationToken token() const { return CancellationToken(state_); }
  bool is_cancellation_requested() const { return state_->cancelled.load(); }
  void cancel();
  // Cancels after `seconds` of the engine's real clock.
  void cancel_after(double seconds);

 private:
  std::shared_ptr<CancellationToken::State> state_;
};

namespace detail {

// Task coroutine frames that are suspended; the engine destroys what is left at shutdown.
void destroy_suspended_tasks();
std::size_t suspended_task_count();

class TaskStateBase : public std::enable_shared_from_this<TaskStateBase> {
 public:
  using Continuation = std::function<void(TaskStateBase&)>;
  virtual ~TaskStateBase() = default;

  TaskStatus status() const { return status_.load(std::memory_order_acquire); }
  bool is_completed() const { return status() != TaskStatus::Pending; }
  const std::vector<std::exception_ptr>& errors() const { return errors_; }

  // Runs `c` once the task completes; at once, on this thread, when it already has.
  void on_completed(Continuation c);
  bool try_fault(std::vector<std::exception_ptr> errors);
  bool try_cancel();

 protected:
  bool begin_complete();
  void finish_complete(TaskStatus status);

  mutable std::mutex mutex_;
  std::atomic<TaskStatus> status_{TaskStatus::Pending};
  bool completing_ = false;
  std::vector<Continuation> continuations_;
  std::vector<std::exception_ptr> errors_;
};

template <class T>
class TaskState : public TaskStateBase {
 public:
  bool try_succeed(T value) {
    if (!begin_complete()) return false;
    value_.emplace(std::move(value));
    finish_complete(TaskStatus::Succeeded);
    return true;
  }
  const T& value() const { return *value_; }

 private:
  std::optional<T> value_;
};

template <>
class TaskState<void> : public TaskStateBase {
 public:
  bool try_succeed() {
    if (!begin_complete()) return false;
    finish_complete(TaskStatus::Succeeded);
    return true;
  }
};

template <class T>
void rethrow_if_not_succeeded(const TaskState<T>& s) {
  switch (s.status()) {
    case TaskStatus::Succeeded: return;
    case TaskStatus::Faulted: std::rethrow_exception(s.errors().front());
    case TaskStatus::Cancelled: throw TaskCanceledError();
    case TaskStatus::Pending: throw std::logic_error("the task has not completed");
  }
}

// Schedules a coroutine's resumption once `state` completes: through the main-thread context
// when awaited there, else on the completing thread. The frame belongs to `owner`; once the
// owner ends it is destroyed instead (at once when it has already ended).
void resume_when_completed(TaskStateBase& state, std::coroutine_handle<> h, std::shared_ptr<TaskOwner> owner);
// The owner record of the scope current on this thread, or null.
std::shared_ptr<TaskOwner> current_owner();

// Task frames carry their owner; other coroutines awaiting a task are not owned here.
template <class P>
std::shared_ptr<TaskOwner> owner_of(std::coroutine_handle<P> h) {
  if constexpr (requires { h.promise().owner; }) return h.promise().owner;
  else return nullptr;
}

template <class T>
struct TaskAwaiter {
  std::shared_ptr<TaskState<T>> state;
  bool await_ready() const noexcept { return state->is_completed(); }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    resume_when_completed(*state, h, owner_of(h));
  }
  T await_resume() const {
    rethrow_if_not_succeeded(*state);
    if constexpr (!std::is_void_v<T>) return state->value();
  }
};

template <class T>
struct TaskPromise;

}  // namespace detail

template <class T = void>
class Task {
 public:
  using promise_type = detail::TaskPromise<T>;
  using value_type = T;

  Task() = default;
  explicit Task(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}

  bool valid() const { return state_ != nullptr; }
  TaskStatus status() const { return state_ ? state_->status() : TaskStatus::Pending; }
  bool is_completed() const { return state_ && state_->is_completed(); }
  bool is_succeeded() const { return status() == TaskStatus::Succeeded; }
  bool is_faulted() const { return status() == TaskStatus::Faulted; }
  bool is_cancelled() const { return status() == TaskStatus::Cancelled; }

  // All errors of a failed task; none otherwise.
  std::optional<AggregateError> exception() const {
    if (!is_faulted()) return std::nullopt;
    return AggregateError(state_->errors());
  }
  // The first error of a failed task, or null.
  std::exception_ptr first_error() const { return is_faulted() ? state_->errors().front() : nullptr; }

  // The result of a succeeded task; rethrows a failure or cancellation.
  decltype(auto) result() const {
    detail::rethrow_if_not_succeeded(*state_);
    if constexpr (!std::is_void_v<T>) return (state_->value());
  }

  detail::TaskAwaiter<T> operator co_await() const { return {state_}; }

  void continue_with(std::function<void(const Task<T>&)> fn, ContinueOn where = ContinueOn::MainThread) const;

  const std::shared_ptr<detail::TaskState<T>>& state() const { return state_; }

 private:
  std::shared_ptr<detail::TaskState<T>> state_;
};

namespace detail {

template <class T>
struct TaskPromiseBase {
  std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();
  std::shared_ptr<TaskOwner> owner = current_owner();
  Task<T> get_return_object() { return Task<T>(state); }
  std::suspend_never initial_suspend() noexcept { return {}; }
  std::suspend_never final_suspend() noexcept { return {}; }
  void unhandled_exception() {
    try {
      throw;
    } catch (const OperationCanceledError&) {
      state->try_cancel();
    } catch (...) {
      state->try_fault({std::current_exception()});
    }
  }
};

template <class T>
struct TaskPromise : TaskPromiseBase<T> {
  template <class U>
    requires std::is_convertible_v<U&&, T>
  void return_value(U&& value) {
    this->state->try_succeed(T(std::forward<U>(value)));
  }
};

template <>
struct TaskPromise<void> : TaskPromiseBase<void> {
  void return_void() { this->state->try_succeed(); }
};

void post_continuation(ContinueOn where, std::function<void()> work);

}  // namespace detail

template <class T>
void Task<T>::continue_with(std::function<void(const Task<T>&)> fn, ContinueOn where) const {
  state_->on_completed([fn = std::move(fn), where](detail::TaskStateBase& base) {
    auto self = std::static_pointer_cast<detail::TaskState<T>>(base.shared_from_this());
    detail::post_continuation(where, [fn, self] { fn(Task<T>(self)); });
  });
}

// A task completed by hand. Its continuations never run inline in the completing call.
template <class T = void>
class TaskCompletionSource {
 public:
  TaskCompletionSource() : state_(std::make_shared<detail::TaskState<T>>()) {}
  Task<T> task() const { return Task<T>(state_); }

  template <class U = T>
    requires(!std::is_void_v<U>)
  bool try_set_result(U value) {
    return state_->try_succeed(std::move(value));
  }
  bool try_set_result()
    requires std::is_void_v<T>
  {
    return state_->try_succeed();
  }
  template <class U = T>
    requires(!std::is_void_v<U>)
  void set_result(U value) {
    if (!try_set_result(std::move(value))) throw std::logic_error("the task has already completed");
  }
  void set_result()
    requires std::is_void_v<T>
  {
    if (!try_set_result()) throw std::logic_error("the task has already completed");
  }
  bool try_set_exception(std::exception_ptr error) { return state_->try_fault({std::move(error)}); }
  bool try_set_exceptions(std::vector<std::exception_ptr> errors) { return state_->try_fault(std::move(errors)); }
  void set_exception(std::exception_ptr error) {
    if (!try_set_exception(std::move(error))) throw std::logic_error("the task has already completed");
  }
  bool try_set_canceled() { return state_->try_cancel(); }
  void set_canceled() {
    if (!try_set_canceled()) throw std::logic_error("the task has already completed");
  }

 private:
  std::shared_ptr<detail::TaskState<T>> state_;
};

template <class T>
Task<T> task_from_result(T value) {
  TaskCompletionSource<T> tcs;
  tcs.set_result(std::move(value));
  return tcs.task();
}
Task<void> completed_task();
template <class T = void>
Task<T> task_from_exception(std::exception_ptr error) {
  TaskCompletionSource<T> tcs;
  tcs.set_exception(std::move(error));
  return tcs.task();
}
template <class T = void>
Task<T> canceled_task() {
  TaskCompletionSource<T> tcs;
  tcs.set_canceled();
  return tcs.task();
}

// Completes after `seconds` of the engine's real clock; cancelled when the token is.
Task<void> delay(double seconds, CancellationToken token = {});

// Completes when every task has; failed with all their errors, in order, when any failed.
Task<void> when_all(std::vector<Task<void>> tasks);
template <class T>
Task<std::vector<T>> when_all(std::vector<Task<T>> tasks);

// Completes with the first task to complete.
template <class T>
Task<Task<T>> when_any(std::vector<Task<T>> tasks);

// Runs `fn` on the pool; its result or error completes the task.
template <class F>
auto run_on_pool(F fn) -> Task<std::invoke_result_t<F>>;

// ---- templates ----------------------------------------------------------------------------

namespace detail {

struct WhenAllControl {
  explicit WhenAllControl(std::size_t n) : remaining(n), errors(n), cancelled(n, false) {}
  std::mutex mutex;
  std::size_t remaining;
  std::vector<std::vector<std::exception_ptr>> errors;
  std::vector<bool> cancelled;
  // Returns true for the last arrival; records what the task ended with.
  bool arrive(std::size_t index, TaskStateBase& s) {
    std::lock_guard lock(mutex);
    if (s.status() == TaskStatus::Faulted) errors[index] = s.errors();
    if (s.status() == TaskStatus::Cancelled) cancelled[index] = true;
    return --remaining == 0;
  }
  // Completes `out` with the failures or cancellation, if any. True when it did.
  template <class R>
  bool complete_unsuccessful(TaskState<R>& out) {
    std::vector<std::exception_ptr> all;
    for (auto& e : errors) all.insert(all.end(), e.begin(), e.end());
    if (!all.empty()) return out.try_fault(std::move(all)), true;
    for (bool c : cancelled)
      if (c) return out.try_cancel(), true;
    return false;
  }
};

}  // namespace detail

template <class T>
Task<std::vector<T>> when_all(std::vector<Task<T>> tasks) {
  auto out = std::make_shared<detail::TaskState<std::vector<T>>>();
  if (tasks.empty()) {
    out->try_succeed({});
    return Task<std::vector<T>>(out);
  }
  struct Control : detail::WhenAllControl {
    using WhenAllControl::WhenAllControl;
    std::vector<std::optional<T>> values;
  };
  auto control = std::make_shared<Control>(tasks.size());
  control->values.resize(tasks.size());
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    tasks[i].state()->on_completed([control, out, i](detail::TaskStateBase& base) {
      auto& s = static_cast<detail::TaskState<T>&>(base);
      if (s.status() == TaskStatus::Succeeded) {
        std::lock_guard lock(control->mutex);
        control->values[i].emplace(s.value());
      }
      if (!control->arrive(i, base)) return;
      if (control->complete_unsuccessful(*out)) return;
      std::vector<T> values;
      values.reserve(control->values.size());
      for (auto& v : control->values) values.push_back(std::move(*v));
      out->try_succeed(std::move(values));
    });
  }
  return Task<std::vector<T>>(out);
}

template <class T>
Task<Task<T>> when_any(std::vector<Task<T>> tasks) {
  auto out = std::make_shared<detail::TaskState<Task<T>>>();
  if (tasks.empty()) throw std::invalid_argument("when_any needs at least one task");
  for (auto& t : tasks) {
    t.state()->on_completed([out](detail::TaskStateBase& base) {
      auto self = std::static_pointer_cast<detail::TaskState<T>>(base.shared_from_this());
      out->try_succeed(Task<T>(self));
    });
  }
  return Task<Task<T>>(out);
}

template <class F>
auto run_on_pool(F fn) -> Task<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  auto tcs = std::make_shared<TaskCompletionSource<R>>();
  detail::post_continuation(ContinueOn::Pool, [tcs, fn = std::move(fn)]() mutable {
    try {
      if constexpr (std::is_void_v<R>) {
        fn();
        tcs->try_set_result();
      } else {
        tcs->try_set_result(fn());
      }
    } catch (const OperationCanceledError&) {
      tcs->try_set_canceled();
    } catch (...) {
      tcs->try_set_exception(std::current_exception());
    }
  });
  return tcs->task();
}

}  // namespace engine
