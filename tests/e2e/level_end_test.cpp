// The whole program at the level end, as a player meets it: no window that waits with nothing
// to press, every mystery box opened and shown, the doubling video taken on some boxes, and the
// desktop platform (no native layer) playing on.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>

#include "tests/e2e/run_frothwick.h"
#include "tests/support/temp_folder.h"

namespace {

struct RunResult {
  int exit_code = -1;
  std::string out;
};

RunResult frothwick(const std::string& args) {
  e2e::CommandRun run = e2e::run_command(e2e::frothwick_path() + " " + args + " 2>/dev/null");
  RunResult r;
  r.exit_code = run.exit_code;
  r.out = std::move(run.out);
  return r;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The longest time between two transcript lines, in game seconds.
double longest_quiet(const std::string& out) {
  const std::regex stamp(R"(^\[\s*([0-9.]+) s\])");
  double last = -1, longest = 0;
  std::size_t from = 0;
  while (from < out.size()) {
    std::size_t end = out.find('\n', from);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(from, end - from);
    std::smatch m;
    if (std::regex_search(line, m, stamp)) {
      const double t = std::stod(m[1]);
      if (last >= 0) longest = std::max(longest, t - last);
      last = t;
    }
    from = end + 1;
  }
  return longest;
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(LevelEnd, EveryBoxIsRevealedSomeAreDoubledAndNothingWaitsForABackPress) {
  test_support::TempFolder data;
  const auto journal = data.path() / "journal.jsonl";
  // A seed whose twenty levels open two boxes and double both (the autoplay doubles a box on a
  // coin toss of its seeded stream).
  const RunResult run = frothwick("--autoplay 20 --seed 2 --data-dir " + (data.path() / "d").string() + " --journal " +
                            journal.string());
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(count(run.out, "press back on"), 0) << run.out;
  EXPECT_LT(longest_quiet(run.out), 8.0) << run.out;
  const int boxes = count(run.out, "rewarded video \"OpenMysteryBox\" shown");
  ASSERT_GT(boxes, 0) << run.out;
  EXPECT_EQ(count(run.out, "box revealed"), boxes) << run.out;
  const std::string calls = read_file(journal);
  EXPECT_EQ(count(calls, R"("rvImpression","{\"location\":\"MysteryBoxDoubleCoin\")"), boxes);
  const int doubled = count(run.out, "rewarded video \"MysteryBoxDoubleCoin\" shown");
  EXPECT_GT(doubled, 0) << run.out;
  EXPECT_EQ(doubled, count(calls, R"("rvWatched","{\"location\":\"MysteryBoxDoubleCoin\")"));
}

TEST(LevelEnd, TheDesktopPlatformPlaysTenLevels) {
  test_support::TempFolder data;
  const auto settings = data.path() / "native.json";
  std::ofstream(settings) << R"({"platform": "desktop"})";
  const RunResult run = frothwick("--autoplay 10 --seed 3 --data-dir " + (data.path() / "d").string() +
                            " --native-settings " + settings.string());
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("levels completed: 10 "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("the run stopped early"), std::string::npos) << run.out;
}
