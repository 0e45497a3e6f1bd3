// The program's start: the start-up scene, the game services, and what the native layer's
// settings hand them.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "tests/support/temp_folder.h"

namespace {

struct ProgramRun {
  int exit_code = -1;
  std::string out;
  std::string log;
};

ProgramRun frothwick(const test_support::TempFolder& folder, const std::string& args) {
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

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(Startup, AFreshStartGoesThroughTheStartupSceneAndThePlayerPlays) {
  test_support::TempFolder folder;
  ProgramRun run = frothwick(folder, "--autoplay 3 --seed 5");
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(has(run.log, "[info] ~~~~ SplashScreen.Awake - ")) << run.log;
  EXPECT_TRUE(has(run.log, "[info] Core: All Initializers:\nCoupons\nEventsToggle\nSessionStatePlugin\n")) << run.log;
  // The start-up comes before anything of the game.
  ASSERT_TRUE(has(run.log, "StorageManager: ")) << run.log;
  EXPECT_LT(run.log.find("Core: All Initializers:"), run.log.find("StorageManager: ")) << run.log;
  EXPECT_TRUE(has(run.out, "levels completed: 3")) << run.out;
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "data" / "session_state" / "storage_data.0"));
}

TEST(Startup, CouponsNamedByTheRemoteConfigurationArePaidInTheMainScene) {
  test_support::TempFolder folder;
  const auto settings = folder.path() / "native.json";
  std::ofstream(settings) << R"({
    "installation_id": "player-7",
    "remote_values": {"fileConfig_coupons": "{\"coupons\":\"coupons.json\"}",
                      "fileConfig_cloud": {"sessionState.json": "sessionState.json"}},
    "files": {"coupons.json": {"coupons": [{"couponType": "Closed", "couponID": 31, "title": "Welcome back",
                                            "expirationDate": "2999-01-01T00:00:00Z",
                                            "rewards": [{"type": "coins", "amount": 250}], "targetUsers": ["player-7"]}]},
              "sessionState.json": {"enablePlayerData": false}}
  })";
  ProgramRun run = frothwick(folder, "--autoplay 1 --seed 5 --native-settings " + settings.string());
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(has(run.out, "press \"btn_claim\" on CouponReward")) << run.out;
  EXPECT_TRUE(has(run.out, "coins +250")) << run.out;
  EXPECT_FALSE(has(run.log, "ZARP file not found")) << run.log;
  // The claim is remembered: a second start shows no coupon.
  ProgramRun again = frothwick(folder, "--autoplay 1 --seed 6 --native-settings " + settings.string());
  ASSERT_EQ(again.exit_code, 0) << again.out;
  EXPECT_FALSE(has(again.out, "on CouponReward")) << again.out;
}
