/*
 * Sends the user pool's POST requests, either with libcurl on one thread per call or through the
 * engine's web requests. Both transports report a transport failure in the reply, with status 0
 * and an error text. The libcurl one keeps two records: a process-wide count of running calls,
 * which waiters watch, and a list of threads per transport, from which ended threads are joined at
 * the next post and the rest in the destructor. A replaceable default slot holds the transport
 * that default_pool_transport hands out.
 */
#include "game_services/auth/pool_transport.h"

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/net/web_request.h"

namespace Quillfen::GameServices::Internal::Auth {

namespace {

std::atomic<std::size_t> g_in_flight{0};
std::mutex g_mutex;
std::condition_variable g_cv;

// libcurl may deliver a body in several pieces, so each is appended. Returning any other number
// than the bytes given would make libcurl abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

PoolHttpReply perform(const std::string& url, const PoolHeaders& headers, const std::string& body, long limit) {
  static std::once_flag init;
  // Calls run on several threads, so the global setup is done exactly once, before the first
  // handle is made.
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  PoolHttpReply reply;
  CURL* curl = curl_easy_init();
  if (!curl) {
    reply.error = "could not start a web request";
    return reply;
  }
  curl_slist* list = nullptr;
  for (const auto& [name, value] : headers) list = curl_slist_append(list, (name + ": " + value).c_str());
  // A header name with nothing after the colon makes libcurl leave that header out, so a larger
  // body is sent without first waiting for a "100 Continue".
  list = curl_slist_append(list, "Expect:");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // libcurl keeps this pointer and does not copy the body. That works because body outlives the
  // blocking perform call below; the header list must likewise stay until then.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, limit);
  // Without this, libcurl may use signals for timeouts, which does not work well with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  CURLcode rc = curl_easy_perform(curl);
  // CURLE_OK means that a reply came, whatever its HTTP status: a 400 arrives here with its body.
  // On failure a partly received body is dropped.
  if (rc == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  } else {
    reply.status = 0;
    reply.body.clear();
    reply.error = curl_easy_strerror(rc);
  }
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return reply;
}

std::shared_ptr<PoolTransport>& default_slot() {
  static std::shared_ptr<PoolTransport> transport = std::make_shared<EngineNetPoolTransport>();
  return transport;
}

}  // namespace

CurlPoolTransport::~CurlPoolTransport() { join_calls(); }

engine::Task<PoolHttpReply> CurlPoolTransport::post(std::string url, PoolHeaders headers, std::string body) {
  auto tcs = std::make_shared<engine::TaskCompletionSource<PoolHttpReply>>();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  // Counted before the thread starts, so the thread's decrement can never come first and wrap the
  // unsigned count below zero.
  ++g_in_flight;
  long limit = limit_seconds_;
  std::thread worker([tcs, ended, url = std::move(url), headers = std::move(headers), body = std::move(body), limit] {
    PoolHttpReply reply = perform(url, headers, body, limit);
    // The result is set before the count drops, so whoever sees the call leave the count finds its
    // task completed.
    tcs->try_set_result(std::move(reply));
    {
      // The lock closes the gap between a waiter's check of the count and its sleep; without it
      // the notification could fall in between and be missed.
      std::lock_guard lock(g_mutex);
      --g_in_flight;
    }
    g_cv.notify_all();
    // Stored last, so a thread marked as ended has almost nothing left to do and joining it barely
    // blocks post().
    ended->store(true, std::memory_order_release);
  });
  join_ended_calls();
  {
    std::lock_guard lock(calls_mutex_);
    calls_.push_back(Call{std::move(worker), std::move(ended)});
  }
  return tcs->task();
}

void CurlPoolTransport::join_ended_calls() {
  std::vector<Call> ended;
  {
    std::lock_guard lock(calls_mutex_);
    for (auto it = calls_.begin(); it != calls_.end();) {
      if (it->ended->load(std::memory_order_acquire)) {
        ended.push_back(std::move(*it));
        it = calls_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Joined after the lock is released, so other users of the list do not wait for it.
  for (Call& c : ended) c.thread.join();
}

void CurlPoolTransport::join_calls() {
  std::vector<Call> calls;
  {
    std::lock_guard lock(calls_mutex_);
    calls.swap(calls_);
  }
  for (Call& c : calls) {
    // A last reference dropped by a call's own thread cannot wait for itself.
    if (c.thread.get_id() == std::this_thread::get_id()) c.thread.detach();
    else c.thread.join();
  }
}

engine::Task<PoolHttpReply> EngineNetPoolTransport::post(std::string url, PoolHeaders headers, std::string body) {
  auto request = std::make_unique<engine::net::WebRequest>("POST", url);
  for (const auto& [name, value] : headers) request->set_request_header(name, value);
  request->set_upload(std::vector<std::uint8_t>(body.begin(), body.end()));
  request->set_timeout(limit_seconds_);
  // The coroutine owns the request across this await, and from here on it uses only its own
  // locals, not the transport's members.
  co_await request->send();
  PoolHttpReply reply;
  if (request->result() == engine::net::WebResult::Success) {
    reply.status = static_cast<long>(request->response_code());
    reply.body = request->downloaded_text();
  } else {
    reply.error = request->error().empty() ? engine::net::web_result_name(request->result()) : request->error();
  }
  co_return reply;
}

std::size_t CurlPoolTransport::in_flight() { return g_in_flight.load(); }

// Returns false when the time runs out with more than count calls still running. The predicate
// also covers spurious wake-ups and a count that is already low enough.
bool CurlPoolTransport::wait_until_in_flight_at_most(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(g_mutex);
  return g_cv.wait_for(lock, timeout, [&] { return g_in_flight.load() <= count; });
}

std::shared_ptr<PoolTransport> default_pool_transport() { return default_slot(); }
void set_default_pool_transport(std::shared_ptr<PoolTransport> transport) {
  // Null puts the engine transport back, so the slot is never empty. Holders of the earlier
  // transport keep it alive through their own shared_ptr.
  default_slot() = transport ? std::move(transport) : std::make_shared<EngineNetPoolTransport>();
}

}  // namespace Quillfen::GameServices::Internal::Auth
