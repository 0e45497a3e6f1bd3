#pragma once
// The engine log: info, warning and error lines, written to standard error and to every added
// sink. Sinks see each line exactly as it was logged, so tests can read them.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

const char* log_level_name(LogLevel level);

namespace log {

using Sink = std::function<void(LogLevel, std::string_view)>;

void info(std::string_view message);
void warning(std::string_view message);
void error(std::string_view message);
void write(LogLevel level, std::string_view message);

// Adds a sink and returns its id for remove_sink.
std::uint64_t add_sink(Sink sink);
void remove_sink(std::uint64_t id);

// Standard error output can be switched off (the autoplay prints its own transcript).
void set_stderr_enabled(bool enabled);
bool stderr_enabled();

// True when a line written now reaches something: standard error or a sink. A caller that builds
// a costly text only to log it may skip building it when nothing would read it. Costs two atomic
// loads and no lock.
bool has_output();

}  // namespace log

struct LogLine {
  LogLevel level;
  std::string text;
};

// Collects every line logged while it lives. Safe to use from several threads.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> lines() const;
  std::vector<std::string> texts() const;
  std::vector<std::string> texts(LogLevel level) const;
  bool contains(std::string_view text) const;
  void clear();

 private:
  struct State;
  State* state_;
  std::uint64_t sink_id_;
};

}  // namespace engine
