#pragma once
// Runs the program on a fresh data folder under a test's temporary folder, with its whole log
// written beside it; standard error is dropped.
#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <sys/wait.h>

#include "tests/support/temp_folder.h"

namespace e2e {

struct ProgramRun {
  int exit_code = -1;
  std::string out;  // the transcript
  std::string log;  // the whole log; a text of several lines goes on in lines indented by four spaces
};

// Runs a shell command and gives its exit code (-1 when it did not exit) and standard output.
struct CommandRun {
  int exit_code = -1;
  std::string out;
};

inline CommandRun run_command(const std::string& cmd) {
  CommandRun r;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buf{};
  while (std::fgets(buf.data(), static_cast<int>(buf.size()), pipe)) r.out += buf.data();
  const int status = pclose(pipe);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The program's path in the build folder.
inline std::string frothwick_path() { return std::string(FROTHWICK_BINARY_DIR) + "/app/frothwick"; }

inline ProgramRun frothwick(const test_support::TempFolder& folder, const std::string& args) {
  const auto log_path = folder.path() / "frothwick.log";
  CommandRun run = run_command(frothwick_path() + " --data-dir " + (folder.path() / "data").string() + " --log " +
                               log_path.string() + " " + args + " 2>/dev/null");
  ProgramRun r;
  r.exit_code = run.exit_code;
  r.out = std::move(run.out);
  std::ifstream in(log_path);
  r.log.assign(std::istreambuf_iterator<char>(in), {});
  return r;
}

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace e2e
