// Autoplay speed: simulated game seconds per wall second for a 20-level run of the program,
// and its peak memory. Goal: at least 100 times real time, under 64 MB.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

namespace {

void BM_Autoplay20Levels(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("frothwick-bench-" + std::to_string(::getpid()));
  double game_seconds = 0, wall_seconds = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(dir);
    const std::string cmd = std::string(FROTHWICK_BINARY_DIR) + "/app/frothwick --autoplay 20 --seed 3 --data-dir " +
                            dir.string() + " 2>/dev/null";
    auto t0 = std::chrono::steady_clock::now();
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) {
      state.SkipWithError("cannot run frothwick");
      return;
    }
    std::string out;
    std::array<char, 4096> buf{};
    while (std::fgets(buf.data(), static_cast<int>(buf.size()), pipe)) out += buf.data();
    int status = pclose(pipe);
    wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("frothwick failed");
      return;
    }
    // The last time stamp of the transcript is the game time the run took.
    std::regex stamp(R"(\[\s*([0-9.]+) s\])");
    for (std::sregex_iterator it(out.begin(), out.end(), stamp), end; it != end; ++it)
      game_seconds = std::stod((*it)[1]);
  }
  std::filesystem::remove_all(dir);
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  state.counters["game_s_per_wall_s"] = wall_seconds > 0 ? game_seconds / wall_seconds : 0;
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["game_s"] = game_seconds;
}
BENCHMARK(BM_Autoplay20Levels)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
