#include "engine/async/task.h"

#include <unordered_set>

#include "engine/async/thread_pool.h"
#include "engine/core/engine.h"

namespace engine {

// ---- cancellation -------------------------------------------------------------------------

std::uint64_t CancellationToken::register_callback(std::function<void()> fn) const {
  if (!state_) return 0;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->cancelled.load()) {
      std::uint64_t id = state_->next_id++;
      state_->callbacks.emplace_back(id, std::move(fn));
      return id;
    }
  }
  fn();
  return 0;
}

void CancellationToken::unregister(std::uint64_t id) const {
  if (!state_ || id == 0) return;
  std::lock_guard lock(state_->mutex);
  std::erase_if(state_->callbacks, [id](auto& p) { return p.first == id; });
}

void CancellationTokenSource::cancel() {
  std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled.exchange(true)) return;
    callbacks.swap(state_->callbacks);
  }
  for (auto& [id, fn] : callbacks) fn();
}

void CancellationTokenSource::cancel_after(double seconds) {
  std::weak_ptr<CancellationToken::State> weak = state_;
  Engine::get().add_timer(seconds, [weak] {
    if (auto s = weak.lock()) {
      CancellationTokenSource src;
      src.state_ = s;
      src.cancel();
    }
  });
}

namespace detail {

// ---- suspended frames ---------------------------------------------------------------------

namespace {
std::mutex& suspended_mutex() {
  static std::mutex m;
  return m;
}
std::unordered_set<void*>& suspended() {
  static std::unordered_set<void*> s;
  return s;
}
}  // namespace

void register_suspended(std::coroutine_handle<> h) {
  std::lock_guard lock(suspended_mutex());
  suspended().insert(h.address());
}

void unregister_suspended(std::coroutine_handle<> h) {
  std::lock_guard lock(suspended_mutex());
  suspended().erase(h.address());
}

void destroy_suspended_tasks() {
  // Destroying a frame can release others (nothing resumes them any more); repeat until none.
  for (;;) {
    std::unordered_set<void*> frames;
    {
      std::lock_guard lock(suspended_mutex());
      frames.swap(suspended());
    }
    if (frames.empty()) return;
    for (void* address : frames) std::coroutine_handle<>::from_address(address).destroy();
  }
}

std::size_t suspended_task_count() {
  std::lock_guard lock(suspended_mutex());
  return suspended().size();
}

// ---- task state ---------------------------------------------------------------------------

void TaskStateBase::on_completed(Continuation c) {
  {
    std::lock_guard lock(mutex_);
    if (status_.load(std::memory_order_relaxed) == TaskStatus::Pending) {
      continuations_.push_back(std::move(c));
      return;
    }
  }
  c(*this);
}

bool TaskStateBase::begin_complete() {
  std::lock_guard lock(mutex_);
  if (completing_ || status_.load(std::memory_order_relaxed) != TaskStatus::Pending) return false;
  completing_ = true;
  return true;
}

void TaskStateBase::finish_complete(TaskStatus status) {
  std::vector<Continuation> continuations;
  {
    std::lock_guard lock(mutex_);
    status_.store(status, std::memory_order_release);
    continuations.swap(continuations_);
  }
  auto keep_alive = shared_from_this();
  for (auto& c : continuations) c(*this);
}

bool TaskStateBase::try_fault(std::vector<std::exception_ptr> errors) {
  if (errors.empty()) errors.push_back(std::make_exception_ptr(std::runtime_error("unknown error")));
  if (!begin_complete()) return false;
  errors_ = std::move(errors);
  finish_complete(TaskStatus::Faulted);
  return true;
}

bool TaskStateBase::try_cancel() {
  if (!begin_complete()) return false;
  finish_complete(TaskStatus::Cancelled);
  return true;
}

void resume_when_completed(TaskStateBase& state, std::coroutine_handle<> h) {
  std::shared_ptr<MainContext> context = MainContext::current();
  if (context && !context->is_main_thread()) context = nullptr;
  register_suspended(h);
  state.on_completed([h, context](TaskStateBase&) {
    if (context) {
      context->post([h] {
        unregister_suspended(h);
        h.resume();
      });
    } else {
      unregister_suspended(h);
      h.resume();
    }
  });
}

void post_continuation(ContinueOn where, std::function<void()> work) {
  switch (where) {
    case ContinueOn::Inline:
      work();
      return;
    case ContinueOn::Pool:
      ThreadPool::post_current(std::move(work));
      return;
    case ContinueOn::MainThread:
      if (auto context = MainContext::current()) context->post(std::move(work));
      return;
  }
}

}  // namespace detail

Task<void> completed_task() {
  TaskCompletionSource<void> tcs;
  tcs.set_result();
  return tcs.task();
}

Task<void> delay(double seconds, CancellationToken token) {
  auto tcs = std::make_shared<TaskCompletionSource<void>>();
  if (token.is_cancellation_requested()) {
    tcs->set_canceled();
    return tcs->task();
  }
  Engine& engine = Engine::get();
  std::uint64_t timer = engine.add_timer(seconds, [tcs] { tcs->try_set_result(); });
  if (token.can_be_canceled()) {
    token.register_callback([tcs, timer] {
      if (Engine* e = Engine::instance()) e->cancel_timer(timer);
      tcs->try_set_canceled();
    });
  }
  return tcs->task();
}

Task<void> when_all(std::vector<Task<void>> tasks) {
  auto out = std::make_shared<detail::TaskState<void>>();
  if (tasks.empty()) {
    out->try_succeed();
    return Task<void>(out);
  }
  auto control = std::make_shared<detail::WhenAllControl>(tasks.size());
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    tasks[i].state()->on_completed([control, out, i](detail::TaskStateBase& base) {
      if (!control->arrive(i, base)) return;
      if (!control->complete_unsuccessful(*out)) out->try_succeed();
    });
  }
  return Task<void>(out);
}

}  // namespace engine
