/*
 * Sends web requests to a local game server and checks both how they end and what reached the
 * server. The fixture gives each test a new engine and a running server. A test scripts a route,
 * then run() sends the request and steps frames until its task completes. After that the request
 * tells the result, and the server's journal tells which requests and headers arrived.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/net/web_request.h"
#include "engine/support/log.h"
#include "stand_ins/server/game_server.h"

using engine::net::WebRequest;
using engine::net::WebResult;
using stand_ins::RouteStep;

namespace {

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::log::set_stderr_enabled(false);
    engine_ = std::make_unique<engine::Engine>();
    server_.start();
  }
  // The engine goes while the server is still up, and stderr logging comes back last, so both
  // teardowns stay quiet.
  void TearDown() override {
    engine_.reset();
    server_.stop();
    engine::log::set_stderr_enabled(true);
  }

  // Sends the request and steps frames until it is done.
  void run(WebRequest& r, int max_frames = 2000) {
    // The request must outlive this loop, because destroying it abandons the task. The frame limit
    // turns a request that hangs into a failed assertion, which leaves only this helper: the
    // calling test goes on with its own checks.
    auto task = r.send();
    engine_->run_until([&] { return task.is_completed(); }, max_frames);
    ASSERT_TRUE(task.is_completed());
  }

  std::unique_ptr<engine::Engine> engine_;
  stand_ins::GameServer server_;
};

TEST_F(NetTest, HeadersKeepTheirOrderAndALaterNameInAnyCaseReplacesTheEarlier) {
  server_.script_route("POST /echo", RouteStep::reply(201, "made"));
  WebRequest r("POST", server_.base_url() + "/echo?x=1");
  r.set_request_header("X-First", "1");
  r.set_request_header("content-type", "text/plain");
  r.set_request_header("X-Second", "2");
  r.set_request_header("Content-Type", "application/json");
  r.set_upload({'{', '}'});
  // A line break in a value would start another header line, and a colon ends a name. Both calls
  // throw and leave the list as it was.
  EXPECT_THROW(r.set_request_header("X-Injected", "a\r\nHost: elsewhere"), std::invalid_argument);
  EXPECT_THROW(r.set_request_header("Bad:Name", "v"), std::invalid_argument);
  // Four accepted calls give three headers: the second Content-Type takes over the place of the
  // first, index 1, with its own spelling and value.
  ASSERT_EQ(r.request_headers().size(), 3u);
  EXPECT_EQ(r.request_headers()[1], (WebRequest::Header{"Content-Type", "application/json"}));
  run(r);
  EXPECT_EQ(r.result(), WebResult::Success);
  EXPECT_EQ(r.response_code(), 201);
  EXPECT_EQ(r.downloaded_text(), "made");
  auto journal = server_.journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0]["headers"]["Content-Type"], "application/json");
  EXPECT_EQ(journal[0]["headers"]["X-Second"], "2");
  EXPECT_FALSE(journal[0]["headers"].contains("Expect"));
  EXPECT_EQ(journal[0]["body_size"], 2);
  EXPECT_EQ(journal[0]["query"]["x"], "1");
}

TEST_F(NetTest, OnlyHttpAndHttpsAreSentAlsoOnRedirects) {
  WebRequest file("GET", "file:///etc/hostname");
  run(file);
  EXPECT_EQ(file.result(), WebResult::ConnectionError);
  EXPECT_TRUE(file.downloaded().empty());

  // The first hop is plain HTTP and is answered; the scheme of the Location is what ends this
  // request.
  RouteStep to_ftp = RouteStep::reply(302, "");
  to_ftp.headers = {{"Location", "ftp://127.0.0.1/file"}};
  server_.script_route("GET /away", to_ftp);
  WebRequest away("GET", server_.base_url() + "/away");
  run(away);
  EXPECT_EQ(away.result(), WebResult::ConnectionError);
}

TEST_F(NetTest, RedirectsAreLimitedAndNeverCarryAuthorizationToAnotherHost) {
  stand_ins::GameServer other;
  other.start();
  other.script_route("GET /landing", RouteStep::reply(200, "landed"));
  RouteStep to_other = RouteStep::reply(302, "");
  to_other.headers = {{"Location", other.base_url() + "/landing"}};
  server_.script_route("GET /moved", to_other);
  WebRequest moved("GET", server_.base_url() + "/moved");
  moved.set_request_header("Authorization", "Bearer secret");
  run(moved);
  EXPECT_EQ(moved.result(), WebResult::Success);
  EXPECT_EQ(moved.downloaded_text(), "landed");
  ASSERT_EQ(other.journal().size(), 1u);
  EXPECT_FALSE(other.journal()[0]["headers"].contains("Authorization"));
  // The journal masks the credential, but the entry still proves that the first server received
  // the header the other one must not see.
  EXPECT_EQ(server_.journal()[0]["headers"]["Authorization"], "Bearer ***");

  RouteStep loop = RouteStep::reply(302, "");
  loop.headers = {{"Location", "/loop"}};
  server_.script_route("GET /loop", loop);
  WebRequest looping("GET", server_.base_url() + "/loop");
  looping.set_max_redirects(3);
  run(looping);
  EXPECT_EQ(looping.result(), WebResult::ConnectionError);
  // One request came from /moved. The loop adds four: the first plus the three redirects allowed,
  // after which the fourth 302 ends it as an error.
  EXPECT_EQ(server_.journal().size(), 1u + 4u);
  other.stop();
}

TEST_F(NetTest, TheTimeOutAndTheServersDelayCountOnOneClock) {
  // Headless frames cost microseconds; without pacing, a second of virtual time would pass long
  // before a reply held for 0.3 s.
  server_.script_route("GET /slow", RouteStep::reply(200, "late but in time", 0.3));
  WebRequest slow("GET", server_.base_url() + "/slow");
  slow.set_timeout(1);
  run(slow);
  EXPECT_EQ(slow.result(), WebResult::Success);
  EXPECT_EQ(slow.downloaded_text(), "late but in time");

  // Held for 2 s against a limit of 1 s, where the reply above needed only 0.3 s. No status
  // arrives, so the response code stays 0.
  server_.script_route("GET /held", RouteStep::reply(200, "too late", 2));
  WebRequest r("GET", server_.base_url() + "/held");
  r.set_timeout(1);
  run(r);
  EXPECT_EQ(r.result(), WebResult::ConnectionError);
  EXPECT_EQ(r.response_code(), 0);
  // Both requests reached the server, but only the reply to /slow was finished.
  EXPECT_EQ(server_.requests_received(), 2u);
  EXPECT_EQ(server_.replies_finished(), 1u);
  EXPECT_EQ(engine::net::WebClient::current()->in_flight(), 0u);
  // With nothing in flight, frames step the virtual clock at full speed again.
  double before = engine_->time().realtime;
  // 600 frames make 10 s of virtual time, 1/60 s a frame.
  engine_->run_frames(600);
  EXPECT_NEAR(engine_->time().realtime - before, 10.0, 1e-6);
}

TEST_F(NetTest, ARequestDestroyedInFlightIsAbandonedAndItsTaskNeverCompletes) {
  RouteStep held = RouteStep::reply(200);
  // Far longer than the few frames stepped here, so the reply cannot arrive before the request is
  // destroyed.
  held.delay_seconds = 1;
  server_.script_route("GET /held", held);
  auto r = std::make_unique<WebRequest>("GET", server_.base_url() + "/held");
  auto task = r->send();
  engine_->run_frames(3);
  // The task handle outlives its request and stays incomplete, so code that awaits it would not be
  // resumed.
  r.reset();
  EXPECT_EQ(engine::net::WebClient::current()->in_flight(), 0u);
  engine_->run_frames(3);
  EXPECT_FALSE(task.is_completed());
}

}  // namespace
