#pragma once
// Runs the program on a fresh data folder under a test's temporary folder, with its whole log
// written beside it; standard error is dropped.
#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "tests/support/temp_folder.h"

namespace e2e {

struct ProgramRun {
  int exit_code = -1;
  std::string out;  // the transcript
  std::string log;  // the whole log; a text of several lines goes on in lines indented by four spaces
};

inline ProgramRun frothwick(const test_support::TempFolder& folder, const std::string& args) {
  const auto log_path = folder.path() / "frothwick.log";
  std::string cmd = std::string(FROTHWICK_BINARY_DIR) + "/app/frothwick --data-dir " + (folder.path() / "data").string() +
                    " --log " + log_path.string() + " " + args + " 2>/dev/null";
  ProgramRun r;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buf{};
  while (std::fgets(buf.data(), static_cast<int>(buf.size()), pipe)) r.out += buf.data();
  int status = pclose(pipe);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(log_path);
  r.log.assign(std::istreambuf_iterator<char>(in), {});
  return r;
}

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace e2e
