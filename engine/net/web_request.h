#pragma once
// Web requests: libcurl's multi interface, pumped by the frame loop, completing on the main
// thread.
//
// - A request is sent by send(); its task completes in a later frame's continuations phase. The
//   frame never blocks on a request: the input phase reads whatever the sockets have.
// - Headers keep their order; setting a header whose name is already there (in any letter case)
//   replaces that entry in place.
// - The time-out is whole seconds on the engine's real clock (virtual in headless runs). While
//   any request is in flight, a headless frame waits on the requests' sockets for at most its
//   planned step and advances the clock no further than the wall time that passed, so a server's
//   delay and the game's time-outs are measured on the same clock.
// - Only http and https, also on redirects; at most `max_redirects` redirects; libcurl never
//   carries the "Authorization" header to another host (or port, or scheme). TLS peer and host
//   verification stay on.
// - The reply is downloaded whole into memory.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/async/task.h"
#include "engine/core/engine.h"

namespace engine::net {

enum class WebResult {
  InProgress,           // not sent yet, or waiting
  Success,              // a reply came back, whatever its status
  ConnectionError,      // no reply: refused, reset, time-out, TLS, a refused address or redirect
  DataProcessingError,  // a reply came but could not be read
};
const char* web_result_name(WebResult result);

class WebClient;

class WebRequest {
 public:
  using Header = std::pair<std::string, std::string>;

  WebRequest(std::string method, std::string url);
  ~WebRequest();  // a request still in flight is abandoned; its task never completes
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  const std::string& method() const { return method_; }
  const std::string& url() const { return url_; }

  // Adds the header, or replaces the value of one with the same name in any letter case.
  void set_request_header(std::string_view name, std::string_view value);
  const std::vector<Header>& request_headers() const { return headers_; }
  // The uploaded body, sent as it is (no body: nothing uploaded).
  void set_upload(std::vector<std::uint8_t> body);
  // Whole seconds on the engine's real clock; 0 or less: no time-out.
  void set_timeout(int seconds) { timeout_seconds_ = seconds; }
  int timeout() const { return timeout_seconds_; }
  void set_max_redirects(int redirects) { max_redirects_ = redirects; }

  // Starts the transfer. Call once.
  Task<void> send();

  bool is_done() const { return result_ != WebResult::InProgress; }
  WebResult result() const { return result_; }
  std::int64_t response_code() const { return response_code_; }
  const std::vector<std::uint8_t>& downloaded() const { return body_; }
  std::string downloaded_text() const { return std::string(body_.begin(), body_.end()); }
  // What went wrong, for ConnectionError and DataProcessingError.
  const std::string& error() const { return error_; }

 private:
  friend class WebClient;

  std::string method_;
  std::string url_;
  std::vector<Header> headers_;
  std::vector<std::uint8_t> upload_;
  bool has_upload_ = false;
  int timeout_seconds_ = 0;
  int max_redirects_ = 5;

  WebResult result_ = WebResult::InProgress;
  std::int64_t response_code_ = 0;
  std::vector<std::uint8_t> body_;
  std::string error_;

  bool sent_ = false;
  void* easy_ = nullptr;        // CURL*
  void* header_list_ = nullptr; // curl_slist*
  double deadline_ = 0;         // engine real time; 0: none
  std::shared_ptr<WebClient> client_;
  TaskCompletionSource<void> done_;
};

// The engine's transfers in flight: one per running engine, made on first use, a system of
// the frame (it reads the sockets in the input phase and paces the virtual clock).
class WebClient : public System {
 public:
  static std::shared_ptr<WebClient> current();
  ~WebClient() override;

  std::size_t in_flight() const { return requests_.size(); }

  void on_input() override;
  void on_shutdown() override;

 private:
  friend class WebRequest;
  explicit WebClient(Engine& engine);
  void start(WebRequest& request);
  void abandon(WebRequest& request);
  void finish(WebRequest& request, WebResult result, std::string error);
  double pace(double planned_seconds);

  Engine* engine_;
  void* multi_ = nullptr;  // CURLM*
  std::vector<WebRequest*> requests_;
  std::int64_t last_wall_ns_ = 0;
};

}  // namespace engine::net
