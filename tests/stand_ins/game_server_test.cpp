/*
 * Drives an in-process GameServer through the engine's own WebRequest and compares statuses,
 * bodies, stored records and journal entries with what the game counts on. A test starts the
 * server, loads a JSON script that sets tokens, players, accounts or canned replies, and then
 * sends requests one after another through the fixture's send, which runs the engine until the
 * reply is in. The server has to be started first, as send asks it for the base URL. The last test
 * runs the built server program in a shell instead.
 */
#include <gtest/gtest.h>

#include "engine/support/base64.h"
#include "engine/support/digest.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/net/web_request.h"
#include "engine/support/json.h"
#include "engine/support/log.h"
#include "stand_ins/server/game_server.h"

using engine::OrderedJson;
using engine::net::WebRequest;

namespace {

class GameServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::log::set_stderr_enabled(false);
    engine_ = std::make_unique<engine::Engine>();
  }
  // The engine goes before the server, so the client side does not outlive what it talks to. Both
  // resets do nothing on an empty pointer, which lets a test drop the engine early or start no
  // server.
  void TearDown() override {
    engine_.reset();
    server_.reset();
    engine::log::set_stderr_enabled(true);
  }
  void start(stand_ins::GameServer::Options options = {}) {
    server_ = std::make_unique<stand_ins::GameServer>(std::move(options));
    server_->start();
  }

  struct Reply {
    long long status;
    std::string body;
  };
  Reply send(const std::string& method, const std::string& path_or_url, const std::string& token = "",
             bool app_store = false, std::string body = "") {
    // rfind with position 0 is a prefix test: a full link taken from a reply is used as it stands,
    // a bare path gets the server's base URL.
    std::string url = path_or_url.rfind("http", 0) == 0 ? path_or_url : server_->base_url() + path_or_url;
    WebRequest r(method, url);
    if (!token.empty()) r.set_request_header("Authorization", "Bearer " + token);
    if (app_store) {
      r.set_request_header("X-App-Store", "gp");
      r.set_request_header("X-App-Version", "1.0.0");
    }
    if (method == "PUT" || method == "POST") {
      r.set_request_header("Content-Type", "application/octet-stream");
      r.set_upload(std::vector<std::uint8_t>(body.begin(), body.end()));
    }
    auto task = r.send();
    engine_->run_until([&] { return task.is_completed(); }, 2000);
    // Success means that a reply came, whatever its status: the 400, 401 and 503 cases pass here
    // too. EXPECT is used because ASSERT returns without a value, which this function cannot do.
    EXPECT_EQ(r.result(), engine::net::WebResult::Success) << method << " " << path_or_url;
    return {r.response_code(), r.downloaded_text()};
  }

  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<stand_ins::GameServer> server_;
};

TEST_F(GameServerTest, AnswersTheGamesRequestsAndRefusesWhatTheyMustNotLack) {
  start();
  server_->load_script_text(R"({"tokens": ["t1", "t2"], "players": {"t1": "player-1"}, "accounts": {"code/1": "cognito-1"},
                               "update_status": {"useSegmentation": true, "updateType": "Optional", "cooldownHours": 4}})");
  struct Case {
    std::string method, path, token;
    bool app_store;
    long long status;
    std::string body;
  };
  // Bodies are compared as exact text, so key order and spacing count. The rows also fix how
  // requests are read: "code%2F1" must be decoded to find the account "code/1", and player data
  // without the app-store headers gives 400 before the missing record can give 404.
  const std::vector<Case> cases = {
      {"GET", "/v1/update/status?bundleId=b&version=1&store=google", "", false, 200,
       R"({"useSegmentation":true,"updateType":"Optional","cooldownHours":4})"},
      {"GET", "/v1/update/status?bundleId=b&version=1", "", false, 400, "missing store"},
      {"GET", "/v1/update/status?bundleId=b&version=1&store=apple", "", false, 400, "unknown store"},
      {"GET", "/v1/auth/me", "t1", false, 200, R"({"playerId":"player-1"})"},
      {"GET", "/v1/auth/me", "", false, 401, "unauthenticated"},
      {"GET", "/v1/auth/me", "stranger", false, 401, "unauthenticated"},
      {"GET", "/v1/auth/user/google?code=code%2F1", "", false, 200, R"({"cognitoUsername":"cognito-1"})"},
      {"GET", "/v1/auth/user/google?code=other", "", false, 404, "no account mapped"},
      {"GET", "/v1/player/data", "t1", true, 404, "no record stored"},
      {"GET", "/v1/player/data", "t1", false, 400, "missing app-store headers"},
      {"PUT", "/v1/player/data?filename=r.zip", "t1", true, 400, "missing checksum"},
      {"GET", "/v1/nothing", "", false, 404, "not found"},
  };
  for (const auto& c : cases) {
    Reply r = send(c.method, c.path, c.token, c.app_store);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(r.body, c.body) << c.method << " " << c.path;
  }
}

TEST_F(GameServerTest, UploadsAreKeptPerTokenAndServedBackThroughTheirOwnLink) {
  auto uploads = std::filesystem::temp_directory_path() / ("frothwick-uploads-" + std::to_string(::getpid()));
  std::filesystem::remove_all(uploads);
  stand_ins::GameServer::Options options;
  options.uploads_dir = uploads;
  start(options);
  server_->load_script_text(R"({"players": {"alice": "player-a"}})");
  // The text is 20 characters long; the length of 21 also takes the literal's closing zero byte,
  // so the test covers a body with a zero in it on the way in and out.
  std::string zip("PK\x03\x04 record of alice", 21);
  // The pair holds the base64 text as the server keeps it and the same text escaped for a query,
  // where a bare '+' can be read as a space.
  auto checksum_of = [](const std::string& body) {
    std::string c = engine::base64_encode(engine::sha1(body)), q;
    for (char ch : c) q += ch == '+' ? "%2B" : ch == '/' ? "%2F" : ch == '=' ? "%3D" : std::string(1, ch);
    return std::make_pair(c, q);
  };
  EXPECT_EQ(send("PUT", "/v1/player/data?filename=alice.zip&checksum=abc%3D", "alice", true, zip).status, 400);
  Reply put = send("PUT", "/v1/player/data?filename=alice.zip&checksum=" + checksum_of(zip).second + "&profile.level=7",
                   "alice", true, zip);
  EXPECT_EQ(put.status, 200);
  EXPECT_EQ(put.body, R"({"name":"alice.zip","size":21})");
  // The script lists alice alone as a player, yet bob's upload has to be kept under his own token.
  send("PUT", "/v1/player/data?filename=bob.zip&checksum=" + checksum_of("bob's").second, "bob", true, "bob's");

  Reply descriptor = send("GET", "/v1/player/data", "alice", true);
  ASSERT_EQ(descriptor.status, 200);
  auto d = OrderedJson::parse(descriptor.body);
  EXPECT_EQ(d["userId"], "player-a");
  EXPECT_EQ(d["name"], "alice.zip");
  EXPECT_EQ(d["size"], 21);
  Reply file = send("GET", d["fileURL"].get<std::string>());
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body, zip);
  EXPECT_EQ(server_->record_of("alice")->checksum, checksum_of(zip).first);
  EXPECT_EQ(server_->record_of("bob")->bytes.size(), 5u);
  // One file per token is expected; leftovers from an earlier run would spoil this count, hence
  // the removal at the start.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(uploads), std::filesystem::directory_iterator()), 2);
  std::filesystem::remove_all(uploads);
}

TEST_F(GameServerTest, TheJournalRecordsEveryRequestWithAuthorizationMasked) {
  auto path = std::filesystem::temp_directory_path() / ("frothwick-journal-" + std::to_string(::getpid()) + ".jsonl");
  stand_ins::GameServer::Options options;
  options.journal_path = path;
  start(options);
  // The canned reply is used up after two requests and matches with or without a query; the third
  // request then gets the normal answer, 200.
  server_->load_script_text(R"({"routes": {"GET /v1/auth/me": [{"status": 503, "body": {"error": "busy"}, "times": 2}]}})");
  EXPECT_EQ(send("GET", "/v1/auth/me?x=1", "secret-token").status, 503);
  EXPECT_EQ(send("GET", "/v1/auth/me", "secret-token").body, R"({"error":"busy"})");
  EXPECT_EQ(send("GET", "/v1/auth/me", "secret-token").status, 200);
  engine_.reset();
  // The server stops before the file is read, so no line is still to be written.
  server_->stop();
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("secret-token"), std::string::npos);
  auto journal = server_->journal();
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[0]["seq"], 1);
  EXPECT_EQ(journal[0]["query"], OrderedJson::parse(R"({"x":"1"})"));
  EXPECT_EQ(journal[0]["headers"]["Authorization"], "Bearer ***");
  EXPECT_EQ(journal[0]["status"], 503);
  EXPECT_EQ(journal[2]["status"], 200);
  EXPECT_GE(journal[2]["replied"].get<double>(), journal[2]["received"].get<double>());
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 3u);
  std::filesystem::remove(path);
}

TEST_F(GameServerTest, MalformedScriptsAreRefused) {
  start();
  for (const char* script : {"[1]", "not json", R"({"routes": {"GET /x": {"status": 42}}})",
                             R"({"routes": {"GET /x": {"delay": -1}}})", R"({"routes": {"GET /x": [{"times": 0}]}})"}) {
    EXPECT_THROW(server_->load_script_text(script), std::invalid_argument) << script;
  }
}

TEST_F(GameServerTest, TheProgramShowsItsUsageAndRefusesABadPort) {
  const std::string program = std::string(FROTHWICK_BINARY_DIR) + "/stand_ins/server/frothwick-server";
  FILE* p = ::popen((program + " --help").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
  EXPECT_EQ(std::string(line).rfind("usage: frothwick-server", 0), 0u);
  EXPECT_EQ(::pclose(p), 0);
  // 99999 is above 65535, the highest TCP port.
  EXPECT_NE(std::system((program + " --port 99999 2>/dev/null").c_str()), 0);
}

}  // namespace
