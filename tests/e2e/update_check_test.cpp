// The program against the stand-in game server: the update check the start-up scene runs.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "stand_ins/server/game_server.h"
#include "tests/support/temp_folder.h"

namespace {

struct ProgramRun {
  int exit_code = -1;
  std::string out;
  std::string log;
};

// Runs frothwick on a fresh data folder, its native layer pointing the update check at `url`.
ProgramRun frothwick_against(const test_support::TempFolder& folder, const std::string& url, const std::string& args) {
  const auto settings = folder.path() / "native.json";
  std::ofstream(settings) << R"({"configurations": {"gameServices": {"forceUpdateServiceUrl": ")" << url
                          << R"(", "gameServicesUrl": ")" << url << R"("}}})";
  const auto log_path = folder.path() / "frothwick.log";
  std::string cmd = std::string(FROTHWICK_BINARY_DIR) + "/app/frothwick --data-dir " + (folder.path() / "data").string() +
                    " --log " + log_path.string() + " --native-settings " + settings.string() + " " + args + " 2>/dev/null";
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

int status_requests(const stand_ins::GameServer& server) {
  int n = 0;
  for (const auto& entry : server.journal()) n += entry["path"] == "/v1/update/status";
  return n;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(UpdateCheck, NoUpdateAsksTheServerOnceAndPlays) {
  stand_ins::GameServer server;
  server.start();
  test_support::TempFolder folder;
  ProgramRun run = frothwick_against(folder, server.base_url() + "/", "--autoplay 3 --seed 5");
  server.stop();
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(status_requests(server), 1);
  EXPECT_TRUE(has(run.log, "Core: All Initializers:\nCoupons\nEventsToggle\nSessionStatePlugin\n")) << run.log;
  EXPECT_TRUE(has(run.out, "levels completed: 3")) << run.out;
}

TEST(UpdateCheck, AMandatoryUpdateNeverStartsTheGame) {
  stand_ins::GameServer server;
  server.set_update_status(engine::OrderedJson::parse(R"({"useSegmentation": false, "updateType": "mandatory", "cooldownHours": 0})"));
  server.start();
  test_support::TempFolder folder;
  ProgramRun run = frothwick_against(folder, server.base_url() + "/", "--autoplay 3 --seed 5");
  server.stop();
  EXPECT_EQ(run.exit_code, 3) << run.out;
  EXPECT_TRUE(has(run.out, "mandatory update: cannot continue")) << run.out;
  EXPECT_FALSE(has(run.out, "level 1 started")) << run.out;
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "data" / "session_state" / "storage_data.0")) << "no record is written";
  EXPECT_FALSE(has(run.log, "StorageManager: ")) << "the main scene never loads";
  EXPECT_EQ(status_requests(server), 1);
}

TEST(UpdateCheck, AnOptionalUpdateIsPassedLater) {
  stand_ins::GameServer server;
  server.set_update_status(engine::OrderedJson::parse(R"({"useSegmentation": false, "updateType": "optional", "cooldownHours": 0})"));
  server.start();
  test_support::TempFolder folder;
  ProgramRun run = frothwick_against(folder, server.base_url() + "/", "--autoplay 1 --seed 5");
  server.stop();
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(has(run.out, "press \"btn_later\" on OptionalUpdatePopup")) << run.out;
  EXPECT_TRUE(has(run.out, "levels completed: 1")) << run.out;
}

TEST(UpdateCheck, WithTheServerDownTheGameStartsAfterTheTimeOut) {
  // A port nothing listens on.
  stand_ins::GameServer gone;
  gone.start();
  const std::string url = gone.base_url() + "/";
  gone.stop();
  test_support::TempFolder folder;
  ProgramRun run = frothwick_against(folder, url, "--autoplay 1 --seed 5");
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(has(run.out, "levels completed: 1")) << run.out;
}
