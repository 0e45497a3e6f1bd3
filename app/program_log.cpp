/*
 * Carries engine log lines to standard error and, once a file is open, to that file. Attaching
 * mutes the engine's own stderr output and registers a sink, which sorts each line into a program
 * level and passes it to write. The stderr threshold does not apply to the file, which gets
 * stamped lines of every level.
 */
#include "app/program_log.h"

#include <chrono>
#include <ctime>

#include "engine/core/engine.h"
#include "engine/support/log.h"

namespace frothwick {

namespace {

constexpr std::string_view kSessionStateDebug = "[SessionState] [Debug] ";

// Only Info leaves the switch, so the prefix can lower an info line to Debug but never a warning
// or error.
ProgramLogLevel level_of(engine::LogLevel level, std::string_view text) {
  switch (level) {
    case engine::LogLevel::Error: return ProgramLogLevel::Error;
    case engine::LogLevel::Warning: return ProgramLogLevel::Warning;
    case engine::LogLevel::Info: break;
  }
  return text.starts_with(kSessionStateDebug) ? ProgramLogLevel::Debug : ProgramLogLevel::Info;
}

}  // namespace

std::optional<ProgramLogLevel> parse_log_level(std::string_view text) {
  if (text == "debug") return ProgramLogLevel::Debug;
  if (text == "info") return ProgramLogLevel::Info;
  if (text == "warning") return ProgramLogLevel::Warning;
  if (text == "error") return ProgramLogLevel::Error;
  return std::nullopt;
}

const char* program_log_level_name(ProgramLogLevel level) {
  switch (level) {
    case ProgramLogLevel::Debug: return "debug";
    case ProgramLogLevel::Info: return "info";
    case ProgramLogLevel::Warning: return "warning";
    case ProgramLogLevel::Error: return "error";
  }
  return "info";
}

// An empty name succeeds and leaves file_ null, which write takes as no file; "w" discards earlier
// contents.
bool ProgramLog::open(const std::string& file) {
  if (file.empty()) return true;
  file_ = std::fopen(file.c_str(), "w");
  return file_ != nullptr;
}

void ProgramLog::attach() {
  engine::log::set_stderr_enabled(false);
  // The sink captures this, so the object must stay in place until its destructor removes the
  // sink, before closing the file.
  sink_ = engine::log::add_sink([this](engine::LogLevel level, std::string_view text) { write(level_of(level, text), text); });
  attached_ = true;
}

ProgramLog::~ProgramLog() {
  if (attached_) engine::log::remove_sink(sink_);
  if (file_) std::fclose(file_);
}

std::string ProgramLog::stamped(ProgramLogLevel level, std::string_view text, double game_time) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char head[96];
  const std::size_t n = std::strftime(head, sizeof head, "%Y-%m-%dT%H:%M:%S", &utc);
  // The date takes 19 characters, leaving 77 of the 96 bytes; snprintf truncates beyond that.
  std::snprintf(head + n, sizeof head - n, ".%03dZ game %.3fs [%s] ", static_cast<int>(millis), game_time,
                program_log_level_name(level));
  // A text of several lines keeps its later lines indented under the stamped one.
  std::string line(head);
  for (char c : text) {
    line += c;
    if (c == '\n') line += "    ";
  }
  return line;
}

void ProgramLog::write(ProgramLogLevel level, std::string_view text) {
  std::lock_guard lock(mutex_);
  // The enumerators rise in severity, so a Warning threshold drops Info and passes Error.
  if (level >= stderr_level_) {
    std::fprintf(stderr, "[%s] %.*s\n", program_log_level_name(level), static_cast<int>(text.size()), text.data());
  }
  if (file_) {
    engine::Engine* e = engine::Engine::instance();
    // Without an engine the game time reads 0.000.
    const std::string line = stamped(level, text, e ? e->time().time : 0.0);
    std::fprintf(file_, "%s\n", line.c_str());
    std::fflush(file_);
  }
}

}  // namespace frothwick
