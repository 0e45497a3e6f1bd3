/*
 * Passes work from any thread to the one that drains: post queues functions under a lock, and
 * drain takes them out in order. The current context sits in one slot for the whole process,
 * guarded by its own mutex.
 */
#include "engine/async/main_context.h"

#include <string>

#include "engine/support/log.h"

namespace engine {

namespace {
std::mutex& current_mutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<MainContext>& current_slot() {
  static std::shared_ptr<MainContext> slot;
  return slot;
}
}  // namespace

std::shared_ptr<MainContext> MainContext::current() {
  std::lock_guard lock(current_mutex());
  return current_slot();
}

void MainContext::set_current(std::shared_ptr<MainContext> context) {
  std::lock_guard lock(current_mutex());
  current_slot() = std::move(context);
}

bool MainContext::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  queue_.push_back(std::move(work));
  return true;
}

std::size_t MainContext::drain(std::size_t limit) {
  std::size_t ran = 0;
  // The limit ends the loop even if work keeps posting more work.
  while (ran < limit) {
    std::function<void()> work;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty() || closed_) break;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    ++ran;
    try {
      // Runs without the lock, so the work may itself post or close; the mutex is not recursive.
      work();
    } catch (...) {
      log_unhandled(std::current_exception(), "main-thread continuation");
    }
  }
  return ran;
}

std::size_t MainContext::pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void MainContext::close() {
  // Declared outside the locked block, so the dropped functions are destroyed after the lock is
  // released.
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(queue_);
  }
}

bool MainContext::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::string error_text(std::exception_ptr error) {
  try {
    // Rethrowing a null pointer is undefined, so null falls through to the default text.
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown error";
}

void log_unhandled(std::exception_ptr error, const char* where) {
  log::error(std::string("Unhandled exception in ") + where + ": " + error_text(error));
}

}  // namespace engine
