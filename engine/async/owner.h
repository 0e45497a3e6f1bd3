#pragma once
// Owners of task coroutines.
//
// Every task coroutine belongs to the owner that is current on its thread when it is made: the
// engine makes a component current while it runs any of the component's callbacks (lifecycle
// calls, physics and pointer callbacks, delayed calls, messages, routine steps), and a task's
// frame is made current again each time the task resumes, so the tasks a task starts belong
// to the same owner. A task made with no current owner belongs to the engine and lives until it
// completes or the engine shuts down.
//
// When an owner's scope ends (its component is destroyed, its scene unloaded, the engine shut
// down) its suspended frames are destroyed while the host still lives: their local destructors
// run and nothing resumes them later. Tasks that such a frame would have completed stay
// incomplete, and whoever awaits them keeps waiting.
//
// Work that must outlive the component that asks for it (a static service's background work, a
// persistent helper object's waits) names its longer-lived owner explicitly:
//
//   static engine::TaskScope service_tasks;              // lives as long as the service
//   engine::OwnerScope own(&service_tasks);             // tasks made here belong to it
//   engine::OwnerScope own(&persistent->tasks());       // ... or to a persistent component
//   engine::OwnerScope own(nullptr);                    // ... or to the engine itself
//
// Owners and owned frames belong to the main thread; a frame awaiting on a pool thread resumes
// there, and its owner must not end meanwhile.
#include <atomic>
#include <cstddef>
#include <memory>

namespace engine {

class TaskScope;

namespace detail {
struct TaskOwner {
  TaskScope* scope = nullptr;        // null once the scope has ended
  std::atomic<bool> closed{false};   // set when the scope ends: later frames do not survive
  std::size_t suspended = 0;         // suspended frames it owns (guarded by the frame registry)
};
inline constinit thread_local TaskScope* current_task_scope = nullptr;
}  // namespace detail

// The task frames one host owns. Ending the scope (or destroy_frames) destroys them.
class TaskScope {
 public:
  TaskScope() = default;
  ~TaskScope();
  TaskScope(const TaskScope&) = delete;
  TaskScope& operator=(const TaskScope&) = delete;

  // Destroys every suspended frame this scope owns; frames made later, or suspending later,
  // are destroyed at their first suspension. The engine calls it before freeing the host.
  void destroy_frames();
  std::size_t suspended_count() const;
  bool ended() const { return owner_ && owner_->closed.load(); }

  // The owner record that task frames keep; made on first use.
  const std::shared_ptr<detail::TaskOwner>& owner();

  // The scope current on this thread, or null.
  static TaskScope* current() { return detail::current_task_scope; }

 private:
  friend class OwnerScope;
  std::shared_ptr<detail::TaskOwner> owner_;
};

// Makes `scope` the current owner on this thread while it lives (null: the engine owns what is
// started), then restores the previous owner.
class OwnerScope {
 public:
  explicit OwnerScope(TaskScope* scope) noexcept : previous_(detail::current_task_scope) {
    detail::current_task_scope = scope;
  }
  ~OwnerScope() { detail::current_task_scope = previous_; }
  OwnerScope(const OwnerScope&) = delete;
  OwnerScope& operator=(const OwnerScope&) = delete;

 private:
  TaskScope* previous_;
};

}  // namespace engine
