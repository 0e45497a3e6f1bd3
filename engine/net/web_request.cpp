/*
 * Runs HTTP requests on the engine's main loop through one libcurl multi handle, without threads
 * of its own. WebRequest::send hands the request to the current client, start builds its easy
 * handle, and on_input drives the transfers each frame and completes those that finished or timed
 * out. The frame pacer waits on the network between frames while requests are open. A running
 * request holds a shared reference to its client, and the client keeps a plain pointer back, so
 * each path that ends a request goes through abandon to undo both.
 */
#include "engine/net/web_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "engine/core/engine.h"

namespace engine::net {

namespace {

// A steady clock, so changes to the system time do not disturb the pacing.
std::int64_t wall_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Header names are compared without regard to case. The casts matter because tolower is undefined
// for negative char values.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

bool has_header(const std::vector<WebRequest::Header>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return same_name(h.first, name); });
}

// libcurl calls this once per received piece. Returning any count other than the bytes given would
// stop the transfer with a write error.
size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::vector<std::uint8_t>*>(user);
  body->insert(body->end(), reinterpret_cast<std::uint8_t*>(data), reinterpret_cast<std::uint8_t*>(data) + size * count);
  return size * count;
}

// Judges only the transfer, not the HTTP status: a 404 answer arrives as CURLE_OK and counts as
// Success, with 404 in the response code.
WebResult result_of(CURLcode code) {
  switch (code) {
    case CURLE_OK: return WebResult::Success;
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED:
      return WebResult::DataProcessingError;
    default: return WebResult::ConnectionError;
  }
}

std::shared_ptr<WebClient>& current_client() {
  static std::shared_ptr<WebClient> client;
  return client;
}

}  // namespace

const char* web_result_name(WebResult result) {
  switch (result) {
    case WebResult::InProgress: return "InProgress";
    case WebResult::Success: return "Success";
    case WebResult::ConnectionError: return "ConnectionError";
    case WebResult::DataProcessingError: return "DataProcessingError";
  }
  return "?";
}

// ---- WebRequest ---------------------------------------------------------------------------

WebRequest::WebRequest(std::string method, std::string url) : method_(std::move(method)), url_(std::move(url)) {}

// Destroying a running request cancels it. client_ is null before sending and after finishing, and
// then nothing is left to undo.
WebRequest::~WebRequest() {
  if (client_) client_->abandon(*this);
}

void WebRequest::set_request_header(std::string_view name, std::string_view value) {
  // A line break would end the header early and begin another one, and a colon would split the
  // name.
  if (name.empty() || name.find_first_of(":\r\n") != std::string_view::npos || value.find_first_of("\r\n") != std::string_view::npos)
    throw std::invalid_argument("invalid header: " + std::string(name));
  for (auto& h : headers_)
    if (same_name(h.first, name)) {
      h = {std::string(name), std::string(value)};
      return;
    }
  headers_.emplace_back(std::string(name), std::string(value));
}

// The flag is kept apart from the bytes so that an empty body still counts as an upload.
void WebRequest::set_upload(std::vector<std::uint8_t> body) {
  upload_ = std::move(body);
  has_upload_ = true;
}

// The returned task completes in finish, whether the transfer succeeded or failed, so callers read
// the outcome from the request.
Task<void> WebRequest::send() {
  if (sent_) throw std::logic_error("a web request is sent once");
  sent_ = true;
  auto client = WebClient::current();
  client->start(*this);
  return done_.task();
}

// ---- WebClient ----------------------------------------------------------------------------

std::shared_ptr<WebClient> WebClient::current() {
  Engine& engine = Engine::get();
  auto& client = current_client();
  // A client that was shut down has a null engine_ and so never matches; it is replaced here.
  if (!client || client->engine_ != &engine) client.reset(new WebClient(engine));
  return client;
}

WebClient::WebClient(Engine& engine) : engine_(&engine) {
  static std::once_flag once;
  // libcurl's global setup is done once per process, however many clients follow.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  multi_ = curl_multi_init();
  engine.add_system(this);
  engine.set_frame_pacer([this](double planned) { return pace(planned); });
  last_wall_ns_ = wall_ns();
}

WebClient::~WebClient() {
  while (!requests_.empty()) abandon(*requests_.back());
  // Null after on_shutdown, in which case the engine is not touched again.
  if (engine_) {
    engine_->remove_system(this);
    engine_->set_frame_pacer(nullptr);
  }
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void WebClient::on_shutdown() {
  while (!requests_.empty()) abandon(*requests_.back());
  if (engine_) engine_->set_frame_pacer(nullptr);
  engine_ = nullptr;  // a later engine (perhaps at the same address) gets a client of its own
  // Closes the connections kept for reuse.
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
  multi_ = curl_multi_init();
}

void WebClient::start(WebRequest& r) {
  CURL* easy = curl_easy_init();
  if (!easy) throw std::runtime_error("could not make a web request");
  r.easy_ = easy;
  // Keeps the client alive until abandon lets go of it.
  r.client_ = current_client();
  curl_easy_setopt(easy, CURLOPT_URL, r.url_.c_str());
  // Lets on_input find the request again from the finished easy handle.
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &r);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, r.max_redirects_ > 0 ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(std::max(0, r.max_redirects_)));
  curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &r.body_);

  if (r.has_upload_) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.upload_.size()));
    // libcurl does not copy these bytes, so upload_ must stay unchanged while the transfer runs.
    // An empty body passes an empty string, since the vector's data pointer may then be null.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.upload_.empty() ? "" : reinterpret_cast<const char*>(r.upload_.data()));
    // Post fields make the request a POST; this changes only the verb, for example to PUT.
    if (r.method_ != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method_.c_str());
  } else if (r.method_ == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (r.method_ == "HEAD") {
    // Tells libcurl to expect no body; changing only the verb to HEAD would leave it waiting for
    // one.
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method_.c_str());
  }

  curl_slist* list = nullptr;
  for (const auto& [name, value] : r.headers_) {
    // libcurl sends an empty header only when written as "Name;", because "Name:" means to leave
    // that header out.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    list = curl_slist_append(list, line.c_str());
  }
  // libcurl would add these on its own; the request sends only what was asked for.
  if (!has_header(r.headers_, "Expect")) list = curl_slist_append(list, "Expect:");
  if (!has_header(r.headers_, "Content-Type")) list = curl_slist_append(list, "Content-Type:");
  r.header_list_ = list;
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

  // Measured on the engine's realtime: 12 s now and a timeout of 5 s give 17. Zero means no
  // deadline.
  r.deadline_ = r.timeout_seconds_ > 0 ? engine_->time().realtime + r.timeout_seconds_ : 0;
  // Pacing starts from here, so idle time before the first request is not counted as elapsed.
  if (requests_.empty()) last_wall_ns_ = wall_ns();
  requests_.push_back(&r);
  curl_multi_add_handle(static_cast<CURLM*>(multi_), easy);
}

// The easy handle leaves the multi handle before its cleanup, and the header list is freed after
// it because libcurl only borrows the list. Null fields make a repeated call harmless up to the
// final reset.
void WebClient::abandon(WebRequest& r) {
  if (r.easy_) {
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(r.easy_));
    curl_easy_cleanup(static_cast<CURL*>(r.easy_));
    r.easy_ = nullptr;
  }
  curl_slist_free_all(static_cast<curl_slist*>(r.header_list_));
  r.header_list_ = nullptr;
  std::erase(requests_, &r);
  r.client_.reset();  // may release this client: nothing below touches it
}

void WebClient::finish(WebRequest& r, WebResult result, std::string error) {
  if (result == WebResult::Success) {
    // Read before abandon, which destroys the handle.
    long code = 0;
    curl_easy_getinfo(static_cast<CURL*>(r.easy_), CURLINFO_RESPONSE_CODE, &code);
    r.response_code_ = code;
  } else {
    // A failed request keeps no partial body.
    r.body_.clear();
  }
  r.result_ = result;
  r.error_ = std::move(error);
  // Holds the client past abandon, until the waiting code has been told.
  auto keep = r.client_;
  abandon(r);
  // Comes last, so code that resumes here finds the result, error and body in place.
  r.done_.try_set_result();
}

void WebClient::on_input() {
  if (requests_.empty()) return;
  auto self = current_client();  // finishing may drop the last request's hold on this client
  CURLM* multi = static_cast<CURLM*>(multi_);
  int running = 0;
  curl_multi_perform(multi, &running);
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    WebRequest* r = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&r));
    // Copied out before finish, because removing the handle makes the message invalid.
    CURLcode code = msg->data.result;
    if (r) finish(*r, result_of(code), code == CURLE_OK ? std::string() : curl_easy_strerror(code));
  }
  const double now = engine_->time().realtime;
  // Gathered first, since finish erases from requests_ and would upset the loop over it.
  std::vector<WebRequest*> expired;
  for (WebRequest* r : requests_)
    if (r->deadline_ > 0 && now + 1e-9 >= r->deadline_) expired.push_back(r);
  for (WebRequest* r : expired) finish(*r, WebResult::ConnectionError, "Request timeout");
}

// Returns how many seconds the frame lasted, at most the planned time. With 0.020 planned and
// 0.005 elapsed it waits up to 15 ms; network activity after 4 ms ends the wait and gives about
// 0.009. A slow frame of 0.050 still gives 0.020. With no open requests it returns the planned
// time at once.
double WebClient::pace(double planned) {
  std::int64_t start = last_wall_ns_;
  std::int64_t now = wall_ns();
  if (requests_.empty()) {
    last_wall_ns_ = now;
    return planned;
  }
  double elapsed = static_cast<double>(now - start) * 1e-9;
  if (elapsed < planned) {
    // Rounded up, so a remainder below one millisecond still waits instead of polling with zero.
    int wait_ms = static_cast<int>(std::ceil((planned - elapsed) * 1000.0));
    curl_multi_poll(static_cast<CURLM*>(multi_), nullptr, 0, wait_ms, nullptr);
    now = wall_ns();
    elapsed = static_cast<double>(now - start) * 1e-9;
  }
  last_wall_ns_ = now;
  return std::clamp(elapsed, 0.0, planned);
}

}  // namespace engine::net
