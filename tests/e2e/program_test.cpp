// The program's own options and what it says on standard error: an idle run that saves, the
// log file, a scene by name, and the warnings and errors of whole autoplay runs held against
// the list of those a correct run gives.
#include <gtest/gtest.h>


#include <cstdio>
#include <fstream>
#include <string_view>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/run_frothwick.h"
#include "tests/support/temp_folder.h"

namespace {

// The tests judge the built program from outside, by its exit code, its transcript, its captured
// standard error and the files it leaves behind; one test instead feeds the warning filter by
// hand. frothwick() runs the command to its end and only then reads standard error back from a
// file in the folder it is given. Warnings and errors go through unexpected_lines(), where an
// empty set means a pass. Log and journal files are read after the run, so nothing here watches
// the program while it works.
struct ProgramRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// A file that cannot be opened gives an empty string, so a missing log or journal shows up as a
// failed search in the test.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The shell empties stderr.txt at each call, so a second run in the same folder replaces the first
// one's text; the result keeps its own copy. Arguments and paths are joined unquoted, so a space
// in a path would split it.
ProgramRun frothwick(const std::string& args, const std::filesystem::path& folder) {
  const auto err_file = folder / "stderr.txt";
  e2e::CommandRun run = e2e::run_command(e2e::frothwick_path() + " " + args + " 2>" + err_file.string());
  ProgramRun r;
  r.exit_code = run.exit_code;
  r.out = std::move(run.out);
  r.err = read_file(err_file);
  return r;
}

using e2e::unexpected_lines;

std::string joined(const std::set<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

}  // namespace

TEST(ProgramStderr, AutoplayRunsOverSeveralSeedsSayOnlyWhatTheAllowListHolds) {
  for (int seed : {3, 21}) {
    // A new folder for each seed keeps the second run from continuing the first one's record.
    test_support::TempFolder data;
    const auto journal = data.path() / "journal.jsonl";
    ProgramRun r = frothwick("--autoplay 12 --seed " + std::to_string(seed) + " --data-dir " + data.path().string() + " --journal " +
                          journal.string(),
                      data.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // Comparing with an empty set, not testing empty(), makes a failure print the offending lines.
    EXPECT_EQ(unexpected_lines(r.err), std::set<std::string>{}) << "seed " << seed << ":\n" << joined(unexpected_lines(r.err));
    // unexpected_lines() skips info lines; this search finds the text at whatever level it was
    // written.
    EXPECT_EQ(r.err.find("there is no video player for this location"), std::string::npos);
    // A banner was shown.
    const std::string calls = read_file(journal);
    // The searched text stops at the "#", so whatever follows it in the target still matches.
    EXPECT_NE(calls.find(R"("target":"QVPBannersService#)"), std::string::npos);
    EXPECT_NE(calls.find(R"("method":"OnBannersStatusChange")"), std::string::npos);
  }
}

TEST(ProgramStderr, TheAllowListCatchesAnUnexpectedLine) {
  EXPECT_TRUE(unexpected_lines("[warning] QVPCore::Setup:: was called already in this lifecycle.\n[info] anything\n").empty());
  // The returned line keeps its level prefix, although the comparison with the allow list is made
  // without it.
  EXPECT_EQ(unexpected_lines("[error] something broke\n"), std::set<std::string>{"[error] something broke"});
}

TEST(ProgramOptions, AnIdleRunPlaysTheStartAndSavesTheRecord) {
  test_support::TempFolder data;
  ProgramRun r = frothwick("--frames 120 --seed 4 --data-dir " + data.path().string(), data.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("ran 120 frames"), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::exists(data.path() / "session_state" / "storage_data.0")) << r.err;
  EXPECT_EQ(unexpected_lines(r.err), std::set<std::string>{}) << joined(unexpected_lines(r.err));
}

TEST(ProgramOptions, TheLogFileHoldsEveryLevelWithTimeStampsAndTheLevelSetsStandardError) {
  test_support::TempFolder data;
  const auto log = data.path() / "frothwick.log";
  ProgramRun r = frothwick("--seconds 2 --log " + log.string() + " --log-level error --data-dir " + data.path().string(), data.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string text = read_file(log);
  // "2026-01-02T03:04:05.678Z game 1.234s [level] text": the level of a line of that shape, or "".
  auto level_of = [](const std::string& l) -> std::string {
    int y, mo, d, h, mi, sec, ms, n = 0;
    double game = 0;
    char level[16] = {};
    // Nine conversions must succeed; %n is not counted among them, and n stays 0 when the closing
    // bracket is missing. The widths are only maxima, so the dot at index 19 enforces full fields:
    // "2026-01-02T03:04:05" has 19 characters, while "2026-1-2T3:04:05" would put the dot at 16.
    if (std::sscanf(l.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ game %lfs [%15[a-z]] %n", &y, &mo, &d, &h, &mi, &sec, &ms, &game,
                    level, &n) != 9 || n == 0 || l.size() < 20 || l[19] != '.')
      return "";
    return level;
  };
  std::istringstream in(text);
  std::string line;
  int lines = 0;
  std::set<std::string> levels;
  while (std::getline(in, line)) {
    // Continuation lines carry no stamp, so they must be passed over before the level check, which
    // would fail on them.
    if (line.starts_with("    ")) continue;  // a later line of a text of several lines
    ++lines;
    const std::string level = level_of(line);
    ASSERT_TRUE(level == "debug" || level == "info" || level == "warning" || level == "error") << line;
    levels.insert(level);
  }
  EXPECT_GT(lines, 10);
  EXPECT_TRUE(levels.count("debug")) << "the session state's step lines";
  EXPECT_TRUE(levels.count("info"));
  EXPECT_TRUE(levels.count("warning")) << "the ZARP warning";
  // The remote configuration comes during the start-up, before the main scene's facade is there.
  EXPECT_NE(text.find("[info] QVPAnalytics::AnalyticsDelegate::RemoteConfigReady: "), std::string::npos);
  EXPECT_NE(text.find("[info] ~~~~ SplashScreen.Awake - "), std::string::npos);
  // The same run put warnings in the log file, so the level option narrows standard error alone.
  EXPECT_EQ(r.err.find("[warning]"), std::string::npos) << "warnings are below the asked level";
  EXPECT_EQ(frothwick("--log-level loud", data.path()).exit_code, 2);
}

TEST(ProgramOptions, ASceneIsLoadedByName) {
  test_support::TempFolder data;
  ProgramRun r = frothwick("--scene Frothwick --frames 10 --data-dir " + data.path().string(), data.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ProgramRun missing = frothwick("--scene NoSuchScene --frames 10 --data-dir " + data.path().string(), data.path());
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_NE(missing.err.find("there is no scene named NoSuchScene"), std::string::npos) << missing.err;
}

TEST(ProgramOptions, TheNativeTimelineSendsLateMessagesAndChangesAnswers) {
  test_support::TempFolder data;
  const auto settings = data.path() / "native.json";
  const auto journal = data.path() / "journal.jsonl";
  // The temporary stream closes at the end of this statement, so the settings are on disk before
  // the program starts. The first entry falls due at 1.5 seconds, inside the 3-second run.
  std::ofstream(settings) << R"({"timeline": [
      {"at": {"seconds": 1.5}, "send": "OnBannersStatusChange", "arg": {"adHeight": 90}},
      {"at": 30, "set": {"back_key_consumed": true}}
    ]})";
  const auto log = data.path() / "frothwick.log";
  ProgramRun r = frothwick("--seconds 3 --native-settings " + settings.string() + " --journal " + journal.string() + " --log " +
                        log.string() + " --data-dir " + data.path().string(),
                    data.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string entries = read_file(journal);
  EXPECT_NE(entries.find(R"("kind":"settings","set":{"back_key_consumed":true})"), std::string::npos) << entries;
  // The argument object travels as a JSON string, so its quotes appear escaped in the journal.
  EXPECT_NE(entries.find(R"("arg":"{\"adHeight\":90}")"), std::string::npos);
  EXPECT_NE(read_file(log).find("OnBannersStatusChange"), std::string::npos);
}
