// The program against the stand-in game server: the update check the start-up scene runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "stand_ins/server/game_server.h"
#include "tests/e2e/run_frothwick.h"

namespace {

using e2e::has;
using e2e::ProgramRun;

// Runs frothwick with its native layer pointing the update check at `url`.
ProgramRun frothwick_against(const test_support::TempFolder& folder, const std::string& url, const std::string& args) {
  // url is pasted into the JSON without escaping, so it must hold no quotes or backslashes. The
  // same address serves both service settings. The stream is a temporary and closes at the end of
  // its statement, before the program reads the file.
  const auto settings = folder.path() / "native.json";
  std::ofstream(settings) << R"({"configurations": {"gameServices": {"forceUpdateServiceUrl": ")" << url
                          << R"(", "gameServicesUrl": ")" << url << R"("}}})";
  return e2e::frothwick(folder, "--native-settings " + settings.string() + " " + args);
}

int status_requests(const stand_ins::GameServer& server) {
  int n = 0;
  // Each comparison adds 0 or 1, so requests for other paths leave the count alone.
  for (const auto& entry : server.journal()) n += entry["path"] == "/v1/update/status";
  return n;
}

// A run against a server answering the update status with this type; `requests` gets the
// number of status requests it saw.
ProgramRun run_with_update_type(const test_support::TempFolder& folder, const std::string& updateType,
                                const std::string& args, int& requests) {
  // The server lives only for this call. Its answer is set before it starts, and the program runs
  // between start and stop, so the journal holds the requests of this run alone.
  stand_ins::GameServer server;
  server.set_update_status(engine::OrderedJson{{"useSegmentation", false}, {"updateType", updateType}, {"cooldownHours", 0}});
  server.start();
  ProgramRun run = frothwick_against(folder, server.base_url() + "/", args);
  server.stop();
  requests = status_requests(server);
  return run;
}

}  // namespace

TEST(UpdateCheck, NoUpdateAsksTheServerOnceAndPlays) {
  test_support::TempFolder folder;
  int requests = 0;
  ProgramRun run = run_with_update_type(folder, "none", "--autoplay 3 --seed 5", requests);
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(has(run.log, "Core: All Initializers:\n    Coupons\n    EventsToggle\n    SessionStatePlugin\n")) << run.log;
  EXPECT_TRUE(has(run.out, "levels completed: 3")) << run.out;
}

TEST(UpdateCheck, AMandatoryUpdateNeverStartsTheGame) {
  test_support::TempFolder folder;
  int requests = 0;
  ProgramRun run = run_with_update_type(folder, "mandatory", "--autoplay 3 --seed 5", requests);
  // Exit code 3 is the expected outcome. A mismatch here does not end the test as ASSERT_EQ would,
  // so the output and the files are still examined.
  EXPECT_EQ(run.exit_code, 3) << run.out;
  EXPECT_TRUE(has(run.out, "mandatory update: cannot continue")) << run.out;
  EXPECT_FALSE(has(run.out, "level 1 started")) << run.out;
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "data" / "session_state" / "storage_data.0")) << "no record is written";
  EXPECT_FALSE(has(run.log, "StorageManager: ")) << "the main scene never loads";
  EXPECT_EQ(requests, 1);
}

TEST(UpdateCheck, AnOptionalUpdateIsPassedLater) {
  test_support::TempFolder folder;
  int requests = 0;
  ProgramRun run = run_with_update_type(folder, "optional", "--autoplay 1 --seed 5", requests);
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(requests, 1);
  // Autoplay answers the popup itself; the level completed afterwards shows that Later lets the
  // start go on.
  EXPECT_TRUE(has(run.out, "press \"btn_later\" on OptionalUpdatePopup")) << run.out;
  EXPECT_TRUE(has(run.out, "levels completed: 1")) << run.out;
}

TEST(UpdateCheck, WithTheServerDownTheGameStartsAfterTheTimeOut) {
  // A port nothing listens on.
  stand_ins::GameServer gone;
  // url is taken while the server is up, and the server stops before the program runs, so the
  // update check gets no answer. The run still has to exit with 0 and complete its level.
  gone.start();
  const std::string url = gone.base_url() + "/";
  gone.stop();
  test_support::TempFolder folder;
  ProgramRun run = frothwick_against(folder, url, "--autoplay 1 --seed 5");
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(has(run.out, "levels completed: 1")) << run.out;
}
