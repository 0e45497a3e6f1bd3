#pragma once
// A small pool of worker threads for the few continuations that run off the main thread.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class ThreadPool {
 public:
  explicit ThreadPool(unsigned threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Posts to the pool of the running engine; safe from any thread. With no engine running (none
  // made yet, or shut down) the work is dropped with a warning: nothing may run after shutdown,
  // and no thread is started for it.
  static void post_current(std::function<void()> work);
  // The pool post_current uses (the engine sets and clears it).
  static void set_current(ThreadPool* pool);
  void post(std::function<void()> work);
  // Waits until every queued job has run.
  void wait_idle();
  void stop();
  bool on_pool_thread() const;

 private:
  void worker();
  std::mutex mutex_;
  std::condition_variable cv_;
  std::condition_variable idle_cv_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  unsigned busy_ = 0;
  bool stopping_ = false;
};

}  // namespace engine
