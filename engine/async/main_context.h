#pragma once
// The main-thread context: work posted here runs on the main thread in the continuations
// phase of a frame, never inline in the code that posts it. Any thread may post.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace engine {

class MainContext {
 public:
  MainContext() : main_thread_(std::this_thread::get_id()) {}

  // The context of the running engine, or null when none runs.
  static std::shared_ptr<MainContext> current();
  static void set_current(std::shared_ptr<MainContext> context);

  // False once the context is closed: the work is dropped.
  bool post(std::function<void()> work);
  bool is_main_thread() const { return std::this_thread::get_id() == main_thread_; }
  // Runs queued work, including work queued meanwhile, up to `limit` items. Errors thrown by
  // the work are logged as unhandled errors.
  std::size_t drain(std::size_t limit = 1'000'000);
  std::size_t pending() const;
  void close();
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool closed_ = false;
  std::thread::id main_thread_;
};

// Logs an error that nobody caught, the way the engine reports unhandled errors.
void log_unhandled(std::exception_ptr error, const char* where);
// The message of an error, or "unknown error".
std::string error_text(std::exception_ptr error);

}  // namespace engine
