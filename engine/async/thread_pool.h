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

  // The pool of the running engine; work posted with no engine runs on a detached thread.
  static void post_current(std::function<void()> work);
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
