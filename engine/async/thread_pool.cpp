/*
 * Runs posted jobs on a fixed set of worker threads, started in posting order from one queue.
 * Posting wakes one worker, which runs the job outside the lock and then signals wait_idle if
 * nothing is left. Callers without a pool at hand go through post_current, which uses the pool
 * last given to set_current. Stopping lets queued jobs finish before joining the threads.
 */
#include "engine/async/thread_pool.h"

#include "engine/async/main_context.h"
#include "engine/support/log.h"

namespace engine {

namespace {
// Guards the current pool against its engine shutting down while another thread posts.
std::mutex& current_mutex() {
  static std::mutex m;
  return m;
}
ThreadPool* current_pool = nullptr;  // guarded by current_mutex
}  // namespace

void ThreadPool::set_current(ThreadPool* pool) {
  std::lock_guard lock(current_mutex());
  current_pool = pool;
}

ThreadPool::ThreadPool(unsigned threads) {
  if (threads == 0) threads = 1;
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { worker(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(current_mutex());
    // Another pool may have been made current meanwhile; it stays so.
    if (current_pool == this) current_pool = nullptr;
  }
  stop();
}

void ThreadPool::post_current(std::function<void()> work) {
  {
    std::lock_guard lock(current_mutex());
    if (current_pool) {
      // Posting under current_mutex keeps the pool alive, since its destructor takes that mutex
      // first.
      current_pool->post(std::move(work));
      return;
    }
  }
  log::warning("Work for the thread pool was dropped: no engine is running");
}

void ThreadPool::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    // Work posted once stopping has begun is dropped silently.
    if (stopping_) return;
    jobs_.push_back(std::move(work));
  }
  cv_.notify_one();
}

void ThreadPool::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_cv_.wait(lock, [this] { return jobs_.empty() && busy_ == 0; });
}

void ThreadPool::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

bool ThreadPool::on_pool_thread() const {
  auto id = std::this_thread::get_id();
  for (auto& t : threads_)
    if (t.get_id() == id) return true;
  return false;
}

void ThreadPool::worker() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping with nothing left
      job = std::move(jobs_.front());
      jobs_.pop_front();
      // Raised under the lock that popped the job, so wait_idle can't mistake a job in hand for
      // idleness.
      ++busy_;
    }
    try {
      job();
    } catch (...) {
      log_unhandled(std::current_exception(), "pool thread");
    }
    {
      std::lock_guard lock(mutex_);
      --busy_;
      if (jobs_.empty() && busy_ == 0) idle_cv_.notify_all();
    }
  }
}

}  // namespace engine
