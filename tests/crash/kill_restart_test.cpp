// The whole program on one data folder, killed with SIGKILL at seeded random moments (in play,
// at the level end, in the shutdown save) and started again each time. It must never start below
// the last level a transcript reported saved, and every slot must read back whole with outside
// tools: the SHA-256 of the bytes after the first 32 equals those 32, and they unzip.
//
// FROTHWICK_CRASH_KILLS sets the number of kills (40 by default); scripts/crash-soak.sh runs a
// longer soak.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

struct ProgramRun {
  std::string out;
  bool killed = false;
  int exit_code = -1;
  double seconds = 0;
};

// Runs the program for at most `limit` of real time, then kills it with SIGKILL.
ProgramRun RunProgram(const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  ProgramRun run;
  int pipefd[2];
  if (::pipe(pipefd) != 0) return run;
  const std::string binary = std::string(FROTHWICK_BINARY_DIR) + "/app/frothwick";
  const auto started = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipefd[1], STDOUT_FILENO);
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, STDERR_FILENO);
    ::close(pipefd[0]);
    // Line-buffered output, so the transcript up to the kill reaches the pipe.
    const bool line_buffered = ::access("/usr/bin/stdbuf", X_OK) == 0;
    std::vector<char*> argv;
    if (line_buffered) {
      argv.push_back(const_cast<char*>("/usr/bin/stdbuf"));
      argv.push_back(const_cast<char*>("-oL"));
      // The preloaded helper comes before a sanitizer runtime; that is fine here.
      const char* asan = std::getenv("ASAN_OPTIONS");
      const std::string options = std::string(asan ? asan : "") + (asan ? ":" : "") + "verify_asan_link_order=0";
      ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    }
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipefd[1]);
  const auto deadline = started + limit;
  std::array<char, 4096> buffer{};
  bool open = true;
  while (open) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{pipefd[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    const ssize_t n = ::read(pipefd[0], buffer.data(), buffer.size());
    if (n <= 0) open = false;
    else run.out.append(buffer.data(), static_cast<std::size_t>(n));
  }
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  // What reached the pipe before the end still counts.
  ssize_t n;
  while ((n = ::read(pipefd[0], buffer.data(), buffer.size())) > 0) run.out.append(buffer.data(), static_cast<std::size_t>(n));
  ::close(pipefd[0]);
  run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  return run;
}

int FirstStartedLevel(const std::string& out) {
  std::smatch m;
  if (std::regex_search(out, m, std::regex(R"(level (\d+) started)"))) return std::stoi(m[1]);
  return -1;
}

int LastSavedLevel(const std::string& out) {
  int last = -1;
  const std::regex re(R"(record saved \(slot -?\d+, level (\d+)\))");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator(); ++it)
    last = std::stoi((*it)[1]);
  return last;
}

std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe)) out += buffer.data();
  ::pclose(pipe);
  return out;
}

// Whole as outside tools see it: digest of the rest equals the head, and the rest unzips.
bool SlotReadsWhole(const std::filesystem::path& file) {
  const std::string f = "'" + file.string() + "'";
  const std::string digest = Shell("tail -c +33 " + f + " | sha256sum | cut -d' ' -f1");
  const std::string head = Shell("head -c 32 " + f + " | od -An -v -tx1 | tr -d ' \\n'");
  const std::string unzipped = Shell("tail -c +33 " + f + " | gzip -dc >/dev/null 2>&1 && echo ok");
  return !head.empty() && digest.substr(0, 64) == head && unzipped == "ok\n";
}

int EnvOr(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

}  // namespace

// A sanitizer build runs the program many times slower: it kills fewer runs by default, and the
// plain build's 40 kills stay the figure that counts.
#ifdef FROTHWICK_SANITIZED_BUILD
constexpr int kDefaultKills = 8;
#else
constexpr int kDefaultKills = 40;
#endif

TEST(CrashTest, KilledAtRandomMomentsTheRecordNeverGoesBackAndEverySlotStaysWhole) {
  const int kills_wanted = EnvOr("FROTHWICK_CRASH_KILLS", kDefaultKills);
  test_support::TempFolder data;
  const std::string levels_per_run = "2";
  auto args_for = [&](int seed) {
    return std::vector<std::string>{"--autoplay", levels_per_run, "--seed", std::to_string(seed), "--data-dir",
                                    data.path().string()};
  };

  // One whole run sets the time scale of the kills and the first saved level.
  ProgramRun first = RunProgram(args_for(1), std::chrono::minutes(2));
  ASSERT_EQ(first.exit_code, 0) << first.out;
  int last_saved = LastSavedLevel(first.out);
  ASSERT_GT(last_saved, 0) << first.out;
  const double run_seconds = first.seconds;

  std::mt19937 random(20261227);
  std::uniform_real_distribution<double> anywhere(0.0, 1.0);
  std::uniform_real_distribution<double> near_end(0.85, 1.05);
  int kills = 0, whole_runs = 0, slot_checks = 0, runs = 0, starts_checked = 0;
  for (; kills < kills_wanted && runs < kills_wanted * 3; ++runs) {
    // A quarter of the moments fall at the end of a run, in the last level end and the shutdown
    // save; the rest anywhere in it.
    const double fraction = runs % 4 == 3 ? near_end(random) : anywhere(random);
    const auto limit = std::chrono::milliseconds(static_cast<long long>(fraction * run_seconds * 1000.0) + 1);
    ProgramRun run = RunProgram(args_for(runs + 2), limit);
    SCOPED_TRACE("run " + std::to_string(runs) + " killed after " + std::to_string(limit.count()) + " ms");
    if (run.killed) {
      ++kills;
    } else {
      ++whole_runs;
      EXPECT_EQ(run.exit_code, 0) << run.out;
    }
    const int started = FirstStartedLevel(run.out);
    if (started >= 0) {
      ++starts_checked;
      EXPECT_GE(started, last_saved) << run.out;
    }
    last_saved = std::max(last_saved, LastSavedLevel(run.out));

    const auto folder = data.path() / "session_state";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(name.find(".damaged"), std::string::npos) << "a slot was found damaged: " << name;
      if (name.find(".tmp") != std::string::npos) continue;  // an interrupted write, never loaded
      EXPECT_TRUE(SlotReadsWhole(entry.path())) << name;
      ++slot_checks;
    }
  }
  // And the program still starts and plays on from there.
  ProgramRun last = RunProgram(args_for(9999), std::chrono::minutes(2));
  EXPECT_EQ(last.exit_code, 0) << last.out;
  EXPECT_GE(FirstStartedLevel(last.out), last_saved) << last.out;

  std::printf("crash test: %d kills, %d runs ended by themselves, %d starts checked against the saved level, "
              "%d slot files checked, last saved level %d\n",
              kills, whole_runs, starts_checked, slot_checks, last_saved);
  EXPECT_EQ(kills, kills_wanted);
}
