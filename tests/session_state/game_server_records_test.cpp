// The player's record on the stand-in game server, reached through the engine's requests.
#include <gtest/gtest.h>

#include <string>

#include "engine/support/base64.h"
#include "engine/support/digest.h"
#include "engine/support/json.h"
#include "game_services/net/Network.h"
#include "tests/game_services/server_fixture.h"

using namespace Quillfen::GameServices::Core;
using namespace Quillfen::GameServices::Core::Response;
using Quillfen::GameServices::Core::Support::HttpRequest;
using Quillfen::GameServices::Core::Support::Method;
using Quillfen::GameServices::Core::Support::Network;

namespace {

class GameServerRecords : public game_services_test::ServerScene {
 protected:
  ResponsePtr<std::string> put(const std::string& body, std::string checksum = "") {
    if (checksum.empty()) checksum = engine::base64_encode(engine::sha1(body));
    std::string q;
    // Base64 can hold +, / and =, which have meanings of their own in a URL; a raw + could be read
    // as a space.
    for (char ch : checksum) q += ch == '+' ? "%2B" : ch == '/' ? "%2F" : ch == '=' ? "%3D" : std::string(1, ch);
    HttpRequest r(Method::Put, url("/v1/player/data?filename=data.zip&checksum=" + q));
    r.WithBody(std::string(body), "application/octet-stream").WithAuthentication().WithAppStoreHeaders();
    return await(Network::RequestString(r));
  }
  // A refused request gives an empty string, which a test can check to show that the player has no
  // record.
  std::string descriptor_link() {
    HttpRequest r(Method::Get, url("/v1/player/data"));
    r.WithAuthentication().WithAppStoreHeaders();
    auto reply = await(Network::RequestString(r));
    if (!AsSuccess(reply)) return {};
    return engine::OrderedJson::parse(AsSuccess(reply)->Data)["fileURL"].get<std::string>();
  }
  ResponsePtr<std::string> fetch(const std::string& link) { return await(Network::RequestString(HttpRequest(Method::Get, link))); }
};

TEST_F(GameServerRecords, RecordsBelongToThePlayerNotTheToken) {
  server_.load_script_text(R"({"players": {"phone": "player-1", "tablet": "player-1", "other": "player-2"}})");
  auth_->token = "phone";
  ASSERT_NE(AsSuccess(put("phone's record")), nullptr);
  auth_->token = "tablet";
  EXPECT_EQ(AsSuccess(fetch(descriptor_link()))->Data, "phone's record");
  auth_->token = "other";
  EXPECT_EQ(descriptor_link(), "");
}

TEST_F(GameServerRecords, AChecksumThatDoesNotMatchTheBodyIsRefused) {
  auth_->token = "t";
  // The checksum is well formed but belongs to another body, so the mismatch is what earns the
  // 400.
  auto reply = put("body", engine::base64_encode(engine::sha1(std::string("other body"))));
  ASSERT_NE(AsFailure(reply), nullptr);
  EXPECT_EQ(reply->HttpStatusCode, 400);
  EXPECT_FALSE(server_.record_of("t").has_value());
}

TEST_F(GameServerRecords, DownloadLinksExpireAndEndWithANewerUpload) {
  auth_->token = "t";
  server_.load_script_text(R"({"download_link_seconds": 0})");
  put("one");
  // A lifetime of 0 seconds has run out by the time the link is followed, hence 403 here and 404
  // for a replaced record below.
  EXPECT_EQ(fetch(descriptor_link())->HttpStatusCode, 403);

  server_.load_script_text(R"({"download_link_seconds": 300})");
  std::string link = descriptor_link();
  EXPECT_EQ(AsSuccess(fetch(link))->Data, "one");
  put("two");
  EXPECT_EQ(fetch(link)->HttpStatusCode, 404);
  EXPECT_EQ(AsSuccess(fetch(descriptor_link()))->Data, "two");
}

}  // namespace
