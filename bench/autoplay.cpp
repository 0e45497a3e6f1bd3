// Autoplay speed: simulated game seconds per wall second for runs of the program of 20 and 200
// levels, and their peak memory. Goals: at least 300 times real time (median of five 20-level
// runs); the 200-level run's peak less than 1 MB above the 20-level one.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <cstdlib>

namespace {

struct Run {
  bool ok = false;
  std::string out;
  double wall_seconds = 0;
  double cpu_seconds = 0;  // user and system time of the program
  double peak_mb = 0;
};

// Runs the program and reads its transcript; its own peak resident memory from wait4.
Run run_frothwick(int levels, const std::filesystem::path& dir) {
  Run r;
  int fds[2];
  if (pipe(fds) != 0) return r;
  const std::string binary = std::string(FROTHWICK_BINARY_DIR) + "/app/frothwick";
  const std::string n = std::to_string(levels), d = dir.string();
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::FILE* devnull = std::fopen("/dev/null", "w");
    if (devnull) dup2(fileno(devnull), 2);
    execl(binary.c_str(), binary.c_str(), "--autoplay", n.c_str(), "--seed", "3", "--data-dir", d.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::array<char, 4096> buf{};
  ssize_t got;
  while ((got = read(fds[0], buf.data(), buf.size())) > 0) r.out.append(buf.data(), static_cast<std::size_t>(got));
  close(fds[0]);
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return r;
  r.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  r.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

// range(0) levels, seed 3; each iteration one run of the program. Reports the median speed (game
// seconds per wall second, the game time from the transcript's last time stamp) and the largest
// peak memory of the runs, and the machine's one-minute load at the start. Beside it the median
// against the program's own CPU time, which a loaded machine disturbs less than the wall clock.
void BM_Autoplay(benchmark::State& state) {
  const int levels = static_cast<int>(state.range(0));
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("frothwick-bench-" + std::to_string(::getpid()));
  double load = 0;
  getloadavg(&load, 1);
  std::vector<double> speeds, cpu_speeds;
  double peak = 0, game_seconds = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(dir);
    Run r = run_frothwick(levels, dir);
    if (!r.ok) {
      state.SkipWithError("frothwick failed");
      return;
    }
    std::regex stamp(R"(\[\s*([0-9.]+) s\])");
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), stamp), end; it != end; ++it)
      game_seconds = std::stod((*it)[1]);
    speeds.push_back(r.wall_seconds > 0 ? game_seconds / r.wall_seconds : 0);
    cpu_speeds.push_back(r.cpu_seconds > 0 ? game_seconds / r.cpu_seconds : 0);
    peak = std::max(peak, r.peak_mb);
  }
  std::filesystem::remove_all(dir);
  auto median = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
  };
  state.counters["game_s_per_wall_s"] = median(speeds);
  state.counters["game_s_per_cpu_s"] = median(cpu_speeds);
  state.counters["peak_MB"] = peak;
  state.counters["game_s"] = game_seconds;
  state.counters["load1"] = load;
}
// One level: mostly the program's fixed cost (start-up, the main scene's build, the final save
// and shut-down) beside the level and the settling after it.
BENCHMARK(BM_Autoplay)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Autoplay)->Arg(20)->Iterations(5)->Unit(benchmark::kSecond);
BENCHMARK(BM_Autoplay)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
