// The request layer against the stand-in game server on loopback.
//
// - A round trip through Network::RequestString, stepping headless frames until it completes,
//   beside a bare libcurl easy request to the same server in the same run (the anchor). The
//   counter "frames" is the number of frames per round trip.
// - The cost of a frame while 20 requests wait on a server that holds its replies, beside a
//   frame with nothing in flight. The engine runs on the wall clock here, so that the frame does
//   not wait on the sockets as headless frames do by design.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/net/web_request.h"
#include "engine/support/log.h"
#include "game_services/net/Network.h"
#include "stand_ins/server/game_server.h"

namespace {

using Quillfen::GameServices::Core::Support::HttpRequest;
using Quillfen::GameServices::Core::Support::Method;
using Quillfen::GameServices::Core::Support::Network;

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

void BM_RoundTripThroughTheRequestLayer(benchmark::State& state) {
  engine::log::set_stderr_enabled(false);
  stand_ins::GameServer server;
  server.start();
  const std::string url = server.base_url() + "/v1/update/status?bundleId=b&version=1&store=google";
  {
    engine::Engine engine;
    std::int64_t frames = 0;
    for (auto _ : state) {
      auto task = Network::RequestString(HttpRequest(Method::Get, url));
      while (!task.is_completed()) {
        engine.step();
        ++frames;
      }
      benchmark::DoNotOptimize(task.result());
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  }
  server.stop();
}
BENCHMARK(BM_RoundTripThroughTheRequestLayer)->Unit(benchmark::kMicrosecond);

void BM_RoundTripBareCurlEasy(benchmark::State& state) {
  stand_ins::GameServer server;
  server.start();
  const std::string url = server.base_url() + "/v1/update/status?bundleId=b&version=1&store=google";
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  for (auto _ : state) {
    CURLcode code = curl_easy_perform(easy);
    if (code != CURLE_OK) state.SkipWithError(curl_easy_strerror(code));
  }
  curl_easy_cleanup(easy);
  server.stop();
}
BENCHMARK(BM_RoundTripBareCurlEasy)->Unit(benchmark::kMicrosecond);

void FrameWithRequestsInFlight(benchmark::State& state, int in_flight) {
  engine::log::set_stderr_enabled(false);
  stand_ins::GameServer server;
  server.start();
  stand_ins::RouteStep held;
  held.status = 200;
  held.body = "late";
  held.delay_seconds = 600;
  server.script_route("GET /held", held);
  {
    engine::EngineSettings settings;
    settings.virtual_clock = false;
    engine::Engine engine(settings);
    std::vector<std::unique_ptr<engine::net::WebRequest>> requests;
    for (int i = 0; i < in_flight; ++i) {
      requests.push_back(std::make_unique<engine::net::WebRequest>("GET", server.base_url() + "/held"));
      requests.back()->send();
    }
    for (int i = 0; i < 50; ++i) engine.step();  // connections made, requests sent
    for (auto _ : state) engine.step();
    state.counters["in_flight"] = static_cast<double>(engine::net::WebClient::current()->in_flight());
    requests.clear();
  }
  server.stop();
}

void BM_FrameWithNothingInFlight(benchmark::State& state) { FrameWithRequestsInFlight(state, 0); }
void BM_FrameWith20RequestsInFlight(benchmark::State& state) { FrameWithRequestsInFlight(state, 20); }
BENCHMARK(BM_FrameWithNothingInFlight)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWith20RequestsInFlight)->Unit(benchmark::kMicrosecond);

}  // namespace
