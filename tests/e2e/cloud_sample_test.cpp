// The session-state sample scene against the stand-ins (user pool and game server on loopback,
// sharing one identity directory): two fresh data folders with the same platform account sign in
// as one player; the first uploads its record, the second fetches it and takes it.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "stand_ins/server/game_server.h"
#include "stand_ins/userpool/user_pool_server.h"
#include "tests/e2e/run_frothwick.h"

namespace {

using e2e::has;
using e2e::ProgramRun;

class SessionStateSampleScene : public ::testing::Test {
 protected:
  SessionStateSampleScene() {
    identity_.signing_key = "e2e-signing-key";
    identity_.platform_accounts = {{"platform-player-1", "server-code-1", ""}};
    directory_ = std::make_shared<stand_ins::IdentityDirectory>(identity_);
    pool_ = std::make_unique<stand_ins::UserPoolServer>(directory_);
    EXPECT_TRUE(pool_->start());
    server_.start();
    server_.use_identity(directory_);
  }
  ~SessionStateSampleScene() override {
    server_.stop();
    pool_->stop();
  }

  // The sample scene from a fresh data folder of its own, signed in with the platform account.
  ProgramRun run_scene(const test_support::TempFolder& folder) {
    const std::string url = server_.base_url();
    const auto settings = folder.path() / "native.json";
    // The start-up gets the cloud feature's ZARP file, as a configured game would.
    std::ofstream(settings) << R"({"remote_values": {"fileConfig_cloud": {"sessionState.json": "sessionState.json"}},
        "files": {"sessionState.json": {"enablePlayerData": true}},
        "configurations": {"global": {"forceUpdateServiceUrl": ")" << url
                            << R"(/", "gameServicesUrl": ")" << url << R"(", "cognitoClientId": ")" << identity_.client_id
                            << R"(", "cognitoUserPoolId": ")" << identity_.pool_id << R"(", "cognitoEndpoint": ")"
                            << pool_->url() << R"(", "optInByDefault": true},
        "sessionStateSample": {"platformUserId": "platform-player-1", "serverCode": "server-code-1"}}})";
    return e2e::frothwick(folder, "--native-settings " + settings.string() + " --scene SessionStateSample --seconds 20");
  }

  // The record requests the server answered: "PUT 200", "GET 404", ...
  std::vector<std::string> record_requests() const {
    std::vector<std::string> out;
    for (const auto& j : server_.journal())
      if (j["path"] == "/v1/player/data") out.push_back(j["method"].get<std::string>() + " " + std::to_string(j["status"].get<int>()));
    return out;
  }
  std::size_t archive_downloads() const {
    std::size_t n = 0;
    for (const auto& j : server_.journal())
      n += j["method"] == "GET" && j["path"].get<std::string>().rfind("/v1/files/", 0) == 0 && j["status"] == 200;
    return n;
  }

  stand_ins::IdentitySettings identity_;
  std::shared_ptr<stand_ins::IdentityDirectory> directory_;
  std::unique_ptr<stand_ins::UserPoolServer> pool_;
  stand_ins::GameServer server_;
};

// What the sign-in and the cloud save rightly warn about on a fresh installation.
const std::vector<e2e::Allowed> kFreshInstallation = {
    {"Authentication: beginning refresh token authentication flow", "each sign-in tries the refresh token first"},
    {"Authentication: won't attempt refresh token authentication; have no refresh token",
     "a fresh installation has none"},
    {"Authentication: beginning anonymous authentication flow", "then the stored password"},
    {"Authentication: won't attempt anonymous authentication; do not have password",
     "an adopted account's password is not known on this device"},
    {"Authentication: beginning anonymous user creation", "the first device makes the pool account"},
    {"[SessionState] [Warning] [CloudProvider] GET [No Data]. Status: 404 Body: no record stored",
     "the first device's fetch finds no record yet"},
};

TEST_F(SessionStateSampleScene, TheFirstDeviceUploadsAndTheSecondTakesTheRecord) {
  test_support::TempFolder phone;
  ProgramRun first = run_scene(phone);
  ASSERT_EQ(first.exit_code, 0) << first.log;
  EXPECT_TRUE(has(first.out, "frothwick: ran ")) << first.out;
  EXPECT_TRUE(has(first.log, "[info] Authentication: completed")) << first.log;
  // Nothing is stored yet: the ready handler's fetch finds no record, and the first save uploads.
  EXPECT_TRUE(has(first.log, "[SessionStateSample] Level up: sample player - level: 1, xp: (10")) << first.log;
  EXPECT_TRUE(has(first.log, "[info] save : succeed")) << first.log;
  EXPECT_FALSE(has(first.log, "cloud load")) << first.log;
  EXPECT_EQ(record_requests(), (std::vector<std::string>{"GET 404", "PUT 200"}));
  EXPECT_EQ(e2e::unexpected_lines(first.log, kFreshInstallation), std::set<std::string>{});

  test_support::TempFolder tablet;
  ProgramRun second = run_scene(tablet);
  ASSERT_EQ(second.exit_code, 0) << second.log;
  EXPECT_TRUE(has(second.log, "[info] Authentication: check for returning user; mark opted in")) << second.log;
  EXPECT_TRUE(has(second.log,
                  R"([info] [SessionStateSample] Cloud fetch response: {"playerName":"sample player","level":1,"xp":10})"))
      << second.log;
  EXPECT_TRUE(has(second.log, "[info] [SessionStateSample] Local data updated from cloud.")) << second.log;
  EXPECT_TRUE(has(second.log, "[info] cloud load : succeed")) << second.log;
  EXPECT_TRUE(has(second.log, "[SessionStateSample] Level up: sample player - level: 2, xp: (20")) << second.log;
  EXPECT_EQ(record_requests(), (std::vector<std::string>{"GET 404", "PUT 200", "GET 200", "PUT 200"}));
  EXPECT_EQ(archive_downloads(), 1u);
  EXPECT_EQ(pool_->user_count(), 1u);
  EXPECT_EQ(e2e::unexpected_lines(second.log, kFreshInstallation), std::set<std::string>{});
}

}  // namespace
