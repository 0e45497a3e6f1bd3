// The program's start: the start-up scene, the game services, and what the native layer's
// settings hand them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/run_frothwick.h"

using e2e::frothwick;
using e2e::has;
using e2e::ProgramRun;

TEST(Startup, AFreshStartGoesThroughTheStartupSceneAndThePlayerPlays) {
  test_support::TempFolder folder;
  ProgramRun run = frothwick(folder, "--autoplay 3 --seed 5");
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(has(run.log, "[info] ~~~~ SplashScreen.Awake - ")) << run.log;
  EXPECT_TRUE(has(run.log, "[info] Core: All Initializers:\n    Coupons\n    EventsToggle\n    SessionStatePlugin\n")) << run.log;
  // The start-up comes before anything of the game.
  ASSERT_TRUE(has(run.log, "StorageManager: ")) << run.log;
  // find gives npos, the largest size_t, for a missing text. A missing initializer line therefore
  // fails this comparison, but a missing storage line would pass it, so its presence is asserted
  // first.
  EXPECT_LT(run.log.find("Core: All Initializers:"), run.log.find("StorageManager: ")) << run.log;
  EXPECT_TRUE(has(run.out, "levels completed: 3")) << run.out;
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "data" / "session_state" / "storage_data.0"));
}

TEST(Startup, CouponsNamedByTheRemoteConfigurationArePaidInTheMainScene) {
  test_support::TempFolder folder;
  const auto settings = folder.path() / "native.json";
  // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
  // closed before the program starts. The two remote values have different shapes:
  // fileConfig_coupons is a string holding JSON, hence the escaped quotes, and fileConfig_cloud is
  // an object. The coupon's targetUsers lists the same player-7 as installation_id.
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
  // Both runs use the same folder, which is where the claim persists between them; with a new
  // folder the coupon would be offered as on the first run.
  EXPECT_FALSE(has(again.out, "on CouponReward")) << again.out;
}
