/*
 * Checks the HTTP layer of the game services: the rules for building a request, the three kinds of
 * response, and what is really sent to a local server. A request goes through Network and comes
 * back as Success, Failure or Unreachable; the As... helpers give null when the response is of
 * another kind. For requests with authentication, auth_ supplies the tokens and counts the
 * sign-ins. The server's journal shows how many requests arrived and with which headers and body,
 * so that retries and unwanted sends become visible.
 */
#include <string>
#include <vector>

#include "engine/support/digest.h"
#include "game_services/core/InvalidOperationError.h"
#include "server_fixture.h"

using namespace Quillfen::GameServices::Core;
using namespace Quillfen::GameServices::Core::Response;
using Quillfen::GameServices::Core::Support::HttpRequest;
using Quillfen::GameServices::Core::Support::Method;
using Quillfen::GameServices::Core::Support::Network;
using game_services_test::ServerScene;

namespace {

// Lower-case hex, the form in which the server's journal records the hash of a body.
std::string sha256_hex(std::string_view s) { return engine::to_hex_lower(engine::sha256(s)); }

TEST(HttpRequestTest, TimeOutDefaultsAndBodyRules) {
  // Five is the default, and a negative value falls back to it instead of being kept.
  EXPECT_EQ(HttpRequest(Method::Get, "u").Timeout(), 5);
  EXPECT_EQ(HttpRequest(Method::Get, "u", -3).Timeout(), 5);
  EXPECT_EQ(HttpRequest(Method::Get, "u", 12).Timeout(), 12);

  // The refusal must leave the request unchanged, so it is still without a body after the
  // exception.
  for (Method m : {Method::Get, Method::Delete}) {
    HttpRequest r(m, "u");
    try {
      r.WithBody(std::string("x"), "text/plain");
      FAIL() << "a body was accepted";
    } catch (const InvalidOperationError& e) {
      EXPECT_STREQ(e.what(), "Cannot have a request body in Get or Delete requests.");
    }
    EXPECT_FALSE(r.HasBody());
  }
  for (Method m : {Method::Post, Method::Put}) {
    HttpRequest r(m, "u");
    r.WithBody(HttpRequest::Bytes{1, 2}, "application/octet-stream");
    try {
      // The second body is refused even though it is text and the first was bytes; the first one
      // and its content type must survive the attempt.
      r.WithBody(std::string("x"), "text/plain");
      FAIL() << "a second body was accepted";
    } catch (const InvalidOperationError& e) {
      EXPECT_STREQ(e.what(), "The request body has already been set.");
    }
    EXPECT_EQ(std::get<HttpRequest::Bytes>(r.Body()), (HttpRequest::Bytes{1, 2}));
    EXPECT_EQ(*r.ContentType(), "application/octet-stream");
  }
}

TEST(ResponseTest, PropagationKeepsTheOutcomeAndTransformSkipsUnreachable) {
  ResponsePtr<std::string> failure = std::make_shared<Failure<std::string>>("busy", 503);
  // The data type changes from string to int, while the error text and the status are carried
  // over.
  auto moved = failure->PropagateError<int>();
  ASSERT_NE(AsFailure(moved), nullptr);
  EXPECT_EQ(AsFailure(moved)->Error, "busy");
  EXPECT_EQ(moved->HttpStatusCode, 503);
  auto transformed = failure->TransformError<int, std::size_t>([](const std::string& e) { return e.size(); });
  // The extra parentheses keep the macro from reading the comma between the template arguments as
  // one of its own. The error "busy" has become its length, 4.
  EXPECT_EQ((dynamic_cast<const Failure<int, std::size_t>*>(transformed.get())->Error), 4u);
  EXPECT_EQ(transformed->HttpStatusCode, 503);

  ResponsePtr<std::string> unreachable = std::make_shared<Unreachable<std::string>>();
  bool called = false;
  // An unreachable response has no error to convert, so the function must not be called; the comma
  // expression would record it if it were.
  auto u = unreachable->TransformError<int, int>([&](const std::string&) { return called = true, 1; });
  EXPECT_FALSE(called);
  EXPECT_NE((dynamic_cast<const Unreachable<int, int>*>(u.get())), nullptr);
  EXPECT_EQ(AsUnreachable(unreachable->PropagateError<int>())->HttpStatusCode, 0);

  ResponsePtr<std::string> success = std::make_shared<Success<std::string>>("d", 200);
  // A success holds no error to pass on, so asking for one is a mistake in the caller and throws.
  EXPECT_THROW(success->PropagateError<int>(), InvalidOperationError);
  EXPECT_THROW((success->TransformError<int, int>([](const std::string&) { return 0; })), InvalidOperationError);
}

TEST_F(ServerScene, BodiesMethodsAndContentTypesGoOutAsGiven) {
  struct Case {
    Method method;
    const char* verb;
    std::optional<std::string> text;
    std::optional<HttpRequest::Bytes> bytes;
    std::string content_type;
  };
  // The bytes include 0x00 and 0xff, which would be cut short or altered if the body were treated
  // as C text. The empty text is still a body, unlike the nullopt of the last two cases.
  const std::vector<Case> cases = {
      {Method::Post, "POST", "abc", std::nullopt, "text/plain"},
      {Method::Put, "PUT", std::nullopt, HttpRequest::Bytes{0x50, 0x4b, 0x00, 0xff}, "application/octet-stream"},
      {Method::Post, "POST", "", std::nullopt, ""},
      {Method::Get, "GET", std::nullopt, std::nullopt, ""},
      {Method::Delete, "DELETE", std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) server_.script_route(std::string(c.verb) + " /any", reply(200, "fine"));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    HttpRequest r(c.method, url("/any?i=" + std::to_string(i)));
    if (c.text) r.WithBody(*c.text, c.content_type);
    if (c.bytes) r.WithBody(*c.bytes, c.content_type);
    auto result = await(Network::RequestString(r));
    ASSERT_NE(AsSuccess(result), nullptr) << c.verb;
    EXPECT_EQ(AsSuccess(result)->Data, "fine");
    auto entry = server_.journal().back();
    EXPECT_EQ(entry["method"], c.verb);
    // Built from the whole range of bytes, so the zero byte counts: the expected size of the
    // second body is 4.
    std::string sent = c.text ? *c.text : c.bytes ? std::string(c.bytes->begin(), c.bytes->end()) : "";
    EXPECT_EQ(entry["body_size"], sent.size()) << c.verb;
    EXPECT_EQ(entry["body_sha256"], sha256_hex(sent)) << c.verb;
    if (c.text || c.bytes) {
      // An empty content type goes out as an empty header (which the server does not keep),
      // never as a content type of libcurl's choosing.
      EXPECT_EQ(entry["headers"].value("Content-Type", ""), c.content_type) << c.verb;
    } else {
      // Without a body the header must be missing altogether, not just empty.
      EXPECT_FALSE(entry["headers"].contains("Content-Type")) << c.verb;
    }
  }
  // The published SHA-256 of "abc", so the hash is also checked against a value that the engine's
  // own digest did not produce.
  EXPECT_EQ(server_.journal()[0]["body_sha256"], "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(ServerScene, TheBearerHeaderReplacesAGivenAuthorizationAndAppStoreHeadersFollowTheVersion) {
  server_.load_script_text(R"({"players": {"token-1": "player-one"}})");
  ApplicationInfo::SetVersion("3.4.5");
  auth_->token = "token-1";
  HttpRequest me(Method::Get, url("/v1/auth/me"));
  // Both headers are given by hand first and must then be replaced by the ones the request sets
  // itself: the token of auth_ and the store "gp".
  me.WithHeader("Authorization", "Bearer someone-else").WithHeader("X-App-Store", "ios").WithAuthentication().WithAppStoreHeaders();
  auto result = await(Network::RequestString(me));
  ASSERT_NE(AsSuccess(result), nullptr);
  // The journal masks the bearer value, so the player in the reply is what proves that token-1 was
  // sent.
  EXPECT_EQ(AsSuccess(result)->Data, R"({"playerId":"player-one"})");
  auto headers = server_.journal().back()["headers"];
  EXPECT_EQ(headers["Authorization"], "Bearer ***");
  EXPECT_EQ(headers["X-App-Store"], "gp");
  EXPECT_EQ(headers["X-App-Version"], "3.4.5");
  EXPECT_EQ(auth_->sign_ins, 0);
}

TEST_F(ServerScene, StatusCodesGiveSuccessOrFailureWithTheReplyText) {
  struct Case {
    int status;
    bool success;
  };
  // 299 is the last code that counts as a success and 300 the first that does not; redirects are
  // failures here.
  for (Case c : {Case{200, true}, Case{204, true}, Case{299, true}, Case{300, false}, Case{404, false}, Case{500, false}}) {
    // A 204 reply has no content, so its success carries an empty text.
    std::string body = c.status == 204 ? "" : "body " + std::to_string(c.status);
    server_.script_route("GET /status", reply(c.status, body));
    auto result = await(Network::RequestString(HttpRequest(Method::Get, url("/status"))));
    EXPECT_EQ(result->HttpStatusCode, c.status);
    if (c.success) {
      ASSERT_NE(AsSuccess(result), nullptr) << c.status;
      EXPECT_EQ(AsSuccess(result)->Data, body);
    } else {
      ASSERT_NE(AsFailure(result), nullptr) << c.status;
      EXPECT_EQ(AsFailure(result)->Error, body);
    }
  }
  // The binary and the data-less forms read the same reply their own way.
  server_.script_route("GET /status", reply(200, "\x01\x02"));
  auto bytes = await(Network::RequestBinary(HttpRequest(Method::Get, url("/status"))));
  EXPECT_EQ(AsSuccess(bytes)->Data, (std::vector<std::uint8_t>{1, 2}));
  auto unit = await(Network::Request(HttpRequest(Method::Get, url("/status"))));
  EXPECT_NE(AsSuccess(unit), nullptr);
}

TEST_F(ServerScene, AReplyHeldForTwiceTheTimeOutEndsUnreachableBeforeTheServerAnswers) {
  // The server holds its reply for 2 seconds while the request allows 1, so the client has to give
  // up first. No reply finished and one request received show that it neither waited nor tried
  // again.
  server_.script_route("GET /v1/update/status", reply(200, "{}", 2.0));
  auto result = await(Network::RequestString(HttpRequest(Method::Get, url("/v1/update/status"), 1)));
  ASSERT_NE(AsUnreachable(result), nullptr);
  EXPECT_EQ(result->HttpStatusCode, 0);
  EXPECT_EQ(server_.replies_finished(), 0u);
  EXPECT_EQ(server_.requests_received(), 1u);
  // The client side goes first and then the server, so the journal is counted when no further
  // request can arrive.
  engine_.reset();
  server_.stop();
  EXPECT_EQ(server_.journal().size(), 1u);
}

TEST_F(ServerScene, ADroppedConnectionOrAClosedPortIsUnreachableAfterOneSend) {
  stand_ins::RouteStep drop;
  drop.drop = true;
  server_.script_route("GET /v1/auth/user/google", drop);
  server_.load_script_text(R"({"accounts": {"c": "user-c"}})");
  auto dropped = await(Network::RequestString(HttpRequest(Method::Get, url("/v1/auth/user/google?code=c"))));
  EXPECT_NE(AsUnreachable(dropped), nullptr);
  // A lost connection is not retried: the server may have handled the request already, and sending
  // it again could repeat its effect.
  EXPECT_EQ(server_.journal().size(), 1u);
  EXPECT_EQ(server_.journal()[0]["dropped"], true);

  // A server that was started and stopped again gives a port on which nothing listens any more.
  stand_ins::GameServer closed;
  int port = closed.start();
  closed.stop();
  auto refused = await(Network::RequestString(HttpRequest(Method::Get, "http://127.0.0.1:" + std::to_string(port) + "/")));
  EXPECT_NE(AsUnreachable(refused), nullptr);
}

TEST_F(ServerScene, A401SignsInOnceAndResendsWithTheNewToken) {
  // The route answers 401 once and then falls back to the players table, which knows only the
  // token "fresh". So the second send can succeed only with the new token.
  server_.load_script_text(R"({"players": {"fresh": "player-fresh"}, "routes": {"GET /v1/auth/me": [{"status": 401}]}})");
  auth_->token = "stale";
  auth_->next_tokens = {"fresh"};
  auto result = await(Network::RequestString(HttpRequest(Method::Get, url("/v1/auth/me")).WithAuthentication()));
  ASSERT_NE(AsSuccess(result), nullptr);
  EXPECT_EQ(AsSuccess(result)->Data, R"({"playerId":"player-fresh"})");
  EXPECT_EQ(auth_->sign_ins, 1);
  EXPECT_EQ(server_.journal().size(), 2u);
}

TEST_F(ServerScene, TwoRepliesOf401EndUnauthenticatedAfterTwoSendsAndOneSignIn) {
  server_.script_route("GET /v1/player/data", reply(401, "no"));
  auth_->token = "t";
  // A third token is ready, but one request gets one sign-in only, so "t3" stays unused. The limit
  // keeps a server that rejects every token from causing an endless loop.
  auth_->next_tokens = {"t2", "t3"};
  auto result = await(Network::RequestString(HttpRequest(Method::Get, url("/v1/player/data")).WithAuthentication()));
  ASSERT_NE(AsFailure(result), nullptr);
  // The text is the fixed "unauthenticated", not the server's own "no".
  EXPECT_EQ(AsFailure(result)->Error, "unauthenticated");
  EXPECT_EQ(result->HttpStatusCode, 401);
  EXPECT_EQ(auth_->sign_ins, 1);
  EXPECT_EQ(server_.journal().size(), 2u);
}

TEST_F(ServerScene, A401WithoutAuthorizationFailsAtOnceWithoutSignIn) {
  // The request never asked for authentication, so a new token would not be sent and signing in
  // would not help.
  auto result = await(Network::RequestString(HttpRequest(Method::Get, url("/v1/auth/me"))));
  ASSERT_NE(AsFailure(result), nullptr);
  EXPECT_EQ(AsFailure(result)->Error, "unauthenticated");
  EXPECT_EQ(result->HttpStatusCode, 401);
  EXPECT_EQ(auth_->sign_ins, 0);
  EXPECT_EQ(server_.journal().size(), 1u);
}

TEST_F(ServerScene, AFailedSignInSendsNothing) {
  auto result = await(Network::RequestString(HttpRequest(Method::Get, url("/v1/auth/me")).WithAuthentication()));
  // With neither a token nor one to come, the request ends as a Failure before it is sent. Its
  // status is 0, the same as for Unreachable, so callers have to look at the kind of response and
  // not just at the number.
  ASSERT_NE(AsFailure(result), nullptr);
  EXPECT_EQ(AsFailure(result)->Error, "unauthenticated");
  EXPECT_EQ(result->HttpStatusCode, 0);
  EXPECT_EQ(auth_->sign_ins, 1);
  EXPECT_TRUE(server_.journal().empty());

  // With no sign-in configured at all, the same.
  Network::SetAuthenticator(nullptr);
  auto none = await(Network::RequestString(HttpRequest(Method::Get, url("/v1/auth/me")).WithAuthentication()));
  EXPECT_EQ(AsFailure(none)->Error, "unauthenticated");
  EXPECT_TRUE(server_.journal().empty());
}

}  // namespace
