#pragma once
// How the user-pool client reaches its pool: one JSON POST per call. The libcurl transport runs
// each call on a thread of its own and completes its task there; awaiting code resumes on the
// main thread. TLS stays verified.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/async/task.h"

namespace Quillfen::GameServices::Internal::Auth {

struct PoolHttpReply {
  long status = 0;       // 0 when no reply came
  std::string body;
  std::string error;     // what went wrong when no reply came
};

using PoolHeaders = std::vector<std::pair<std::string, std::string>>;

class PoolTransport {
 public:
  virtual ~PoolTransport() = default;
  virtual engine::Task<PoolHttpReply> post(std::string url, PoolHeaders headers, std::string body) = 0;
};

class CurlPoolTransport : public PoolTransport {
 public:
  // `limit_seconds` bounds a call that never answers, so no thread waits forever; the sign-in
  // engine keeps its own, shorter time limits.
  explicit CurlPoolTransport(long limit_seconds = 30) : limit_seconds_(limit_seconds) {}
  // Waits for its calls to end, so that no call's thread outlives the transport.
  ~CurlPoolTransport() override;
  CurlPoolTransport(const CurlPoolTransport&) = delete;
  CurlPoolTransport& operator=(const CurlPoolTransport&) = delete;
  engine::Task<PoolHttpReply> post(std::string url, PoolHeaders headers, std::string body) override;
  // Waits until every call this transport sent has ended (each ends within its limit).
  void join_calls();

  // Calls sent and not yet answered, across all transports; tests wait on it.
  static std::size_t in_flight();
  // Waits up to `timeout` until at most `count` calls are in flight; true when they are.
  static bool wait_until_in_flight_at_most(std::size_t count, std::chrono::milliseconds timeout);

 private:
  struct Call {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  void join_ended_calls();

  long limit_seconds_;
  std::mutex calls_mutex_;
  std::vector<Call> calls_;
};

// Through the engine's web requests (the request layer's HTTP client, pumped by the frame loop):
// a call in flight makes headless frames follow the wall clock, so the pool's delays and the
// sign-in's time limits are measured alike. `limit_seconds` as above.
class EngineNetPoolTransport : public PoolTransport {
 public:
  explicit EngineNetPoolTransport(int limit_seconds = 30) : limit_seconds_(limit_seconds) {}
  engine::Task<PoolHttpReply> post(std::string url, PoolHeaders headers, std::string body) override;

 private:
  int limit_seconds_;
};

// The transport every new client uses unless it is given one: the engine's web requests.
std::shared_ptr<PoolTransport> default_pool_transport();
void set_default_pool_transport(std::shared_ptr<PoolTransport> transport);

}  // namespace Quillfen::GameServices::Internal::Auth
