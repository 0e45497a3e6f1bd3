#include "engine/async/task.h"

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

// Every suspended task frame sits in a slot of one table, with its owner. The awaiter keeps the
// slot's index and the generation it was given; the generation moves on whenever the slot is
// emptied (the frame resumed or destroyed), so a late completion of a destroyed frame, or of a
// slot taken since by another frame, finds a different generation and resumes nothing. Free
// slots form a list through `next_free`.
namespace {
constexpr std::uint32_t no_slot = ~std::uint32_t{0};

// What an awaiter keeps of its frame's suspension.
struct SuspensionTicket {
  std::uint32_t slot;
  std::uint64_t generation;
};

struct SuspendedSlot {
  void* frame = nullptr;  // null while the slot is free
  std::uint64_t generation = 0;
  std::uint32_t next_free = no_slot;
  std::shared_ptr<TaskOwner> owner;
};

struct SuspendedFrames {
  std::mutex mutex;
  std::vector<SuspendedSlot> slots;
  std::uint32_t free_head = no_slot;
  std::size_t count = 0;

  // Empties a used slot and returns what it held; the caller holds the mutex.
  void* release(std::uint32_t index, std::shared_ptr<TaskOwner>& owner) {
    SuspendedSlot& slot = slots[index];
    void* frame = std::exchange(slot.frame, nullptr);
    ++slot.generation;
    owner = std::move(slot.owner);
    if (owner) --owner->suspended;
    slot.next_free = free_head;
    free_head = index;
    --count;
    return frame;
  }
};

SuspendedFrames& suspended() {
  static SuspendedFrames s;
  return s;
}

SuspensionTicket add_suspended(std::coroutine_handle<> h, std::shared_ptr<TaskOwner> owner) {
  SuspendedFrames& table = suspended();
  std::lock_guard lock(table.mutex);
  std::uint32_t index = table.free_head;
  if (index == no_slot) {
    if (table.slots.size() >= no_slot) throw std::length_error("too many suspended task frames");
    index = static_cast<std::uint32_t>(table.slots.size());
    table.slots.emplace_back();
  } else {
    table.free_head = table.slots[index].next_free;
  }
  SuspendedSlot& slot = table.slots[index];
  if (owner) ++owner->suspended;
  slot.frame = h.address();
  slot.owner = std::move(owner);
  ++table.count;
  return {index, slot.generation};
}

// Takes the frame of `ticket` out of the table; null when that suspension has ended meanwhile
// (its frame destroyed, the slot perhaps holding another frame now).
void* take_suspended(SuspensionTicket ticket, std::shared_ptr<TaskOwner>& owner) {
  SuspendedFrames& table = suspended();
  std::lock_guard lock(table.mutex);
  if (ticket.slot >= table.slots.size()) return nullptr;
  SuspendedSlot& slot = table.slots[ticket.slot];
  if (!slot.frame || slot.generation != ticket.generation) return nullptr;
  return table.release(ticket.slot, owner);
}

// Destroys the suspended frames `owner` has (every frame when null), until none is left:
// destroying one frame can release others.
void destroy_frames_of(const TaskOwner* owner) {
  SuspendedFrames& table = suspended();
  for (;;) {
    std::vector<void*> frames;
    std::vector<std::shared_ptr<TaskOwner>> owners;  // dropped outside the lock
    {
      std::lock_guard lock(table.mutex);
      if (owner && owner->suspended == 0) return;
      for (std::uint32_t i = 0; i < table.slots.size(); ++i) {
        SuspendedSlot& slot = table.slots[i];
        if (!slot.frame || (owner && slot.owner.get() != owner)) continue;
        frames.push_back(table.release(i, owners.emplace_back()));
      }
    }
    if (frames.empty()) return;
    for (void* frame : frames) std::coroutine_handle<>::from_address(frame).destroy();
  }
}
}  // namespace

void destroy_suspended_tasks() { destroy_frames_of(nullptr); }

std::size_t suspended_task_count() {
  SuspendedFrames& table = suspended();
  std::lock_guard lock(table.mutex);
  return table.count;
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
  SuspensionTicket ticket = add_suspended(h, std::move(owner));
  state.on_completed([ticket, context](TaskStateBase&) {
    auto resume = [ticket] {
      std::shared_ptr<TaskOwner> frame_owner;
      void* frame = take_suspended(ticket, frame_owner);
      if (!frame) return;  // destroyed with its owner
      OwnerScope own(frame_owner ? frame_owner->scope : nullptr);
      std::coroutine_handle<>::from_address(frame).resume();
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

TaskScope::~TaskScope() {
  destroy_frames();
  if (owner_) std::shared_ptr<detail::TaskOwner> last = std::move(owner_->self);  // frames may hold it still
}

const std::shared_ptr<detail::TaskOwner>& TaskScope::owner() {
  if (!owner_) {
    auto record = std::make_shared<detail::TaskOwner>();
    record->scope = this;
    owner_ = record.get();
    owner_->self = std::move(record);
  }
  return owner_->self;
}

void TaskScope::destroy_frames() {
  if (!owner_) return;
  owner_->closed.store(true);
  detail::destroy_frames_of(owner_);
  owner_->scope = nullptr;
}

std::size_t TaskScope::suspended_count() const {
  if (!owner_) return 0;
  std::lock_guard lock(detail::suspended().mutex);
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
