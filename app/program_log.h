#pragma once
// Where the program's log goes: warnings and errors (or whatever `--log-level` asks for) to
// standard error, and every line, from debug to error, with time stamps to the `--log` file.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace frothwick {

// The levels a player can ask for. The engine's log knows info, warning and error; the session
// state's debug lines reach it as info lines beginning "[SessionState] [Debug] ".
enum class ProgramLogLevel { Debug, Info, Warning, Error };

std::optional<ProgramLogLevel> parse_log_level(std::string_view text);
const char* program_log_level_name(ProgramLogLevel level);

class ProgramLog {
 public:
  // Opens `file` (when not empty) for writing; false when it cannot be opened.
  bool open(const std::string& file);
  void set_stderr_level(ProgramLogLevel level) { stderr_level_ = level; }
  // Takes over the engine log's output until destroyed.
  void attach();
  ~ProgramLog();

  // "2024-05-01T10:00:00.123Z game 12.345s [warning] text"
  static std::string stamped(ProgramLogLevel level, std::string_view text, double game_time);

 private:
  void write(ProgramLogLevel level, std::string_view text);

  std::mutex mutex_;
  std::FILE* file_ = nullptr;
  ProgramLogLevel stderr_level_ = ProgramLogLevel::Warning;
  std::uint64_t sink_ = 0;
  bool attached_ = false;
};

}  // namespace frothwick
