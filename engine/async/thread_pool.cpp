#include "engine/async/thread_pool.h"

#include "engine/async/main_context.h"
#include "engine/core/engine.h"

namespace engine {

ThreadPool::ThreadPool(unsigned threads) {
  if (threads == 0) threads = 1;
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { worker(); });
}

ThreadPool::~ThreadPool() { stop(); }

void ThreadPool::post_current(std::function<void()> work) {
  if (Engine* e = Engine::instance(); e && !e->is_shut_down()) {
    e->pool().post(std::move(work));
  } else {
    std::thread([w = std::move(work)] {
      try {
        w();
      } catch (...) {
        log_unhandled(std::current_exception(), "pool thread");
      }
    }).detach();
  }
}

void ThreadPool::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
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
