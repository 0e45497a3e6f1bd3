#include "engine/async/task.h"

#include <unordered_map>
#include <vector>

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

CancellationToken::Registration CancellationToken::register_scoped(std::function<void()> fn) const {
  std::uint64_t id = register_callback(std::move(fn));
  return Registration(*this, id);
}

std::size_t CancellationToken::registration_count() const {
  if (!state_) return 0;
  std::lock_guard lock(state_->mutex);
  return state_->callbacks.size();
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

// Every suspended task frame, by address, with the sequence number of its suspension (a frame
// freed and another made at the same address is told apart) and its owner.
namespace {
struct SuspendedFrame {
  std::uint64_t sequence = 0;
  std::shared_ptr<TaskOwner> owner;
};
std::mutex& suspended_mutex() {
  static std::mutex m;
  return m;
}
std::unordered_map<void*, SuspendedFrame>& suspended() {
  static std::unordered_map<void*, SuspendedFrame> s;
  return s;
}
std::uint64_t next_suspension = 1;  // guarded by suspended_mutex

std::uint64_t add_suspended(std::coroutine_handle<> h, std::shared_ptr<TaskOwner> owner) {
  std::lock_guard lock(suspended_mutex());
  std::uint64_t sequence = next_suspension++;
  if (owner) ++owner->suspended;
  suspended()[h.address()] = SuspendedFrame{sequence, std::move(owner)};
  return sequence;
}

// Takes the frame out of the registry when it is still the suspension `sequence`; false when it
// was destroyed meanwhile.
bool take_suspended(void* address, std::uint64_t sequence, std::shared_ptr<TaskOwner>& owner) {
  std::lock_guard lock(suspended_mutex());
  auto it = suspended().find(address);
  if (it == suspended().end() || it->second.sequence != sequence) return false;
  owner = std::move(it->second.owner);
  if (owner) --owner->suspended;
  suspended().erase(it);
  return true;
}

// Destroys the suspended frames `owner` has (every frame when null), until none is left:
// destroying one frame can release others.
void destroy_frames_of(const TaskOwner* owner) {
  for (;;) {
    std::vector<void*> frames;
    {
      std::lock_guard lock(suspended_mutex());
      if (owner && owner->suspended == 0) return;
      for (auto it = suspended().begin(); it != suspended().end();) {
        if (!owner || it->second.owner.get() == owner) {
          if (it->second.owner) --it->second.owner->suspended;
          frames.push_back(it->first);
          it = suspended().erase(it);
        } else {
          ++it;
        }
      }
    }
    if (frames.empty()) return;
    for (void* address : frames) std::coroutine_handle<>::from_address(address).destroy();
  }
}
}  // namespace

void register_suspended(std::coroutine_handle<> h) { add_suspended(h, nullptr); }

void unregister_suspended(std::coroutine_handle<> h) {
  std::lock_guard lock(suspended_mutex());
  auto it = suspended().find(h.address());
  if (it == suspended().end()) return;
  if (it->second.owner) --it->second.owner->suspended;
  suspended().erase(it);
}

void destroy_suspended_tasks() { destroy_frames_of(nullptr); }

std::size_t suspended_task_count() {
  std::lock_guard lock(suspended_mutex());
  return suspended().size();
}

std::shared_ptr<TaskOwner> current_owner() {
  TaskScope* scope = current_task_scope;
  return scope ? scope->owner() : nullptr;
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

void resume_when_completed(TaskStateBase& state, std::coroutine_handle<> h, std::shared_ptr<TaskOwner> owner) {
  if (owner && owner->closed.load()) {
    h.destroy();  // its owner has ended: the frame never resumes
    return;
  }
  std::shared_ptr<MainContext> context = MainContext::current();
  if (context && !context->is_main_thread()) context = nullptr;
  void* address = h.address();
  std::uint64_t sequence = add_suspended(h, std::move(owner));
  state.on_completed([address, sequence, context](TaskStateBase&) {
    auto resume = [address, sequence] {
      std::shared_ptr<TaskOwner> frame_owner;
      if (!take_suspended(address, sequence, frame_owner)) return;  // destroyed with its owner
      OwnerScope own(frame_owner ? frame_owner->scope : nullptr);
      std::coroutine_handle<>::from_address(address).resume();
    };
    if (context) context->post(std::move(resume));
    else resume();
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

// ---- owners -------------------------------------------------------------------------------

TaskScope::~TaskScope() { destroy_frames(); }

const std::shared_ptr<detail::TaskOwner>& TaskScope::owner() {
  if (!owner_) {
    owner_ = std::make_shared<detail::TaskOwner>();
    owner_->scope = this;
  }
  return owner_;
}

void TaskScope::destroy_frames() {
  if (!owner_) return;
  owner_->closed.store(true);
  detail::destroy_frames_of(owner_.get());
  owner_->scope = nullptr;
}

std::size_t TaskScope::suspended_count() const {
  if (!owner_) return 0;
  std::lock_guard lock(detail::suspended_mutex());
  return owner_->suspended;
}

Task<void> completed_task() {
  TaskCompletionSource<void> tcs;
  tcs.set_result();
  return tcs.task();
}

Task<void> delay(double seconds, CancellationToken token) {
  // The timer holds the delay; its cancellation registration ends with it, whether the delay
  // elapses, is cancelled, or is dropped at shutdown.
  struct Pending {
    TaskCompletionSource<void> source;
    CancellationRegistration registration;
  };
  auto pending = std::make_shared<Pending>();
  Task<void> task = pending->source.task();
  if (token.is_cancellation_requested()) {
    pending->source.set_canceled();
    return task;
  }
  Engine& engine = Engine::get();
  std::uint64_t timer = engine.add_timer(seconds, [pending] {
    pending->registration.reset();
    pending->source.try_set_result();
  });
  if (token.can_be_canceled()) {
    std::weak_ptr<Pending> weak = pending;
    pending->registration = token.register_scoped([weak, timer] {
      auto alive = weak.lock();  // the timer holds the last reference; keep it past cancel_timer
      if (Engine* e = Engine::instance()) e->cancel_timer(timer);
      if (alive) alive->source.try_set_canceled();
    });
  }
  return task;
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
