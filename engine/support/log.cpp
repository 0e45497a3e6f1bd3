/*
 * Sends each log line to standard error, if enabled, and then to the registered sinks, on the
 * thread that logged it. One process-wide state holds the sink list under a mutex, with atomics
 * beside it for the checks that take no lock. LogCapture builds on this: its constructor registers
 * a sink that appends to a mutex-guarded list, its readers return copies of that list, and its
 * destructor removes the sink.
 */
#include "engine/support/log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

namespace engine {

const char* log_level_name(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "Info";
    case LogLevel::Warning: return "Warning";
    case LogLevel::Error: return "Error";
  }
  return "Info";
}

namespace {

struct SinkEntry {
  std::uint64_t id;
  std::shared_ptr<log::Sink> sink;
};

struct LogState {
  std::mutex mutex;
  std::vector<SinkEntry> sinks;
  std::uint64_t next_id = 1;
  std::atomic<bool> to_stderr{true};
  std::atomic<std::size_t> sink_count{0};  // sinks.size(), readable without the lock
};

LogState& state() {
  static LogState* s = new LogState();  // never destroyed: logging may happen during exit
  return *s;
}

}  // namespace

namespace log {

void write(LogLevel level, std::string_view message) {
  auto& s = state();
  std::vector<std::shared_ptr<Sink>> sinks;
  {
    // Copy the sink pointers under the lock and call them after releasing it, so a sink may itself
    // log or add and remove sinks without deadlocking on this mutex. The shared pointers keep a
    // sink alive if it is removed meanwhile.
    std::lock_guard lock(s.mutex);
    sinks.reserve(s.sinks.size());
    for (auto& e : s.sinks) sinks.push_back(e.sink);
  }
  if (s.to_stderr.load()) {
    const char* tag = level == LogLevel::Error ? "error" : level == LogLevel::Warning ? "warning" : "info";
    // The precision bounds the read, since a string_view need not end in a null character.
    std::fprintf(stderr, "[%s] %.*s\n", tag, static_cast<int>(message.size()), message.data());
  }
  for (auto& sink : sinks) (*sink)(level, message);
}

void info(std::string_view message) { write(LogLevel::Info, message); }
void warning(std::string_view message) { write(LogLevel::Warning, message); }
void error(std::string_view message) { write(LogLevel::Error, message); }

std::uint64_t add_sink(Sink sink) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  std::uint64_t id = s.next_id++;
  s.sinks.push_back({id, std::make_shared<Sink>(std::move(sink))});
  s.sink_count.store(s.sinks.size());
  return id;
}

// An unknown id changes nothing. A write that has already copied the list can still call the sink
// after this returns.
void remove_sink(std::uint64_t id) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.sinks, [id](const SinkEntry& e) { return e.id == id; });
  s.sink_count.store(s.sinks.size());
}

void set_stderr_enabled(bool enabled) { state().to_stderr = enabled; }
bool stderr_enabled() { return state().to_stderr.load(); }

bool has_output() {
  // Relaxed loads are enough because the answer is only a hint: write reads the sink list again
  // under the lock.
  const auto& s = state();
  return s.to_stderr.load(std::memory_order_relaxed) || s.sink_count.load(std::memory_order_relaxed) != 0;
}

}  // namespace log

struct LogCapture::State {
  mutable std::mutex mutex;
  std::vector<LogLine> lines;
};

// The sink shares ownership of the state: a line being written on another thread while the
// capture is destroyed still finds its state alive.
LogCapture::LogCapture() : state_(new State()) {
  // state_ is a plain pointer and owns nothing. The copy of st inside the registered sink keeps
  // the state alive, so state_ may be used only until the destructor removes that sink.
  std::shared_ptr<State> st(state_);
  sink_id_ = log::add_sink([st](LogLevel level, std::string_view text) {
    std::lock_guard lock(st->mutex);
    st->lines.push_back({level, std::string(text)});
  });
}

LogCapture::~LogCapture() { log::remove_sink(sink_id_); }

std::vector<LogLine> LogCapture::lines() const {
  std::lock_guard lock(state_->mutex);
  return state_->lines;
}

std::vector<std::string> LogCapture::texts() const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> out;
  for (auto& l : state_->lines) out.push_back(l.text);
  return out;
}

std::vector<std::string> LogCapture::texts(LogLevel level) const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> out;
  for (auto& l : state_->lines)
    if (l.level == level) out.push_back(l.text);
  return out;
}

// Matches a whole line exactly, not a part of one.
bool LogCapture::contains(std::string_view text) const {
  std::lock_guard lock(state_->mutex);
  return std::any_of(state_->lines.begin(), state_->lines.end(),
                     [&](const LogLine& l) { return l.text == text; });
}

void LogCapture::clear() {
  std::lock_guard lock(state_->mutex);
  state_->lines.clear();
}

}  // namespace engine
