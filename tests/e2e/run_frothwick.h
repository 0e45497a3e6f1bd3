#pragma once
// Runs the program on a fresh data folder under a test's temporary folder, with its whole log
// written beside it; standard error is dropped. Also the list of warnings a correct run gives.
#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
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

// The warnings and errors a correct run gives, each with the behaviour that asks for it. An
// entry is the line's whole text.
struct Allowed {
  const char* text;
  const char* because;
};

inline const std::vector<Allowed>& allow_list() {
  static const std::vector<Allowed> list = {
      {"QVPCore::Setup:: was called already in this lifecycle.",
       "both the service registry of the start-up and the main scene's facade set the publisher layer up; the second "
       "call only warns"},
  };
  return list;
}

// The distinct warning and error lines whose text neither list allows. A line is standard
// error's "[warning] text" or "[error] text", or the log file's stamped "<time> game <t>s
// [warning] text".
inline std::set<std::string> unexpected_lines(const std::string& lines, const std::vector<Allowed>& also = {}) {
  std::set<std::string> out;
  std::istringstream in(lines);
  std::string line;
  while (std::getline(in, line)) {
    std::string_view rest = line;
    if (const auto game = rest.find(" game "); game != std::string_view::npos && !rest.starts_with("[")) {
      const auto stamp_end = rest.find("s ", game + 6);
      rest = stamp_end == std::string_view::npos ? std::string_view() : rest.substr(stamp_end + 2);
    }
    std::string text;
    for (const char* head : {"[warning] ", "[error] "})
      if (rest.starts_with(head)) text = rest.substr(std::string_view(head).size());
    if (text.empty()) continue;
    bool allowed = false;
    for (const auto* list : {&allow_list(), &also})
      for (const auto& a : *list) allowed = allowed || text == a.text;
    if (!allowed) out.insert(line);
  }
  return out;
}

}  // namespace e2e
