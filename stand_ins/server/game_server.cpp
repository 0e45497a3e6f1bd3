/*
 * Sends requests of five HTTP methods down one path: handle() counts the request, lets a scripted
 * step delay or replace the reply, otherwise asks answer() for the normal one, and ends with a
 * journal entry. Worker threads and the public methods share the Impl's script, records, links and
 * journal under one mutex, which is not recursive: token_accepted() and player_of() expect it
 * held, while take_step() and hold() take it themselves. start() has to come before clients
 * connect, and stop() wakes held replies before it joins the server thread.
 */
#include "stand_ins/server/game_server.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

#include "engine/support/base64.h"
#include "engine/support/dates.h"
#include "engine/support/digest.h"
#include "engine/support/text.h"
#include "stand_ins/userpool/tokens.h"

namespace stand_ins {

using engine::OrderedJson;

namespace {

// A route's script and how far it has been used up. `used_of_next` counts the requests already
// served by step `next`; neither moves when `always` is set, and then `steps` must not be empty,
// since take_step() reads its front unasked.
struct ScriptedRoute {
  std::vector<RouteStep> steps;
  bool always = false;  // one step for every request
  std::size_t next = 0;
  int used_of_next = 0;
};

// The scheme is matched without regard to case and its seven characters, space included, are cut
// off: "bEARER abc" gives "abc". A missing header, another scheme or nothing after the space gives
// an empty text, which token_accepted() refuses.
std::string token_of(const httplib::Request& req) {
  auto it = req.headers.find("Authorization");
  if (it == req.headers.end()) return {};
  const std::string& v = it->second;
  if (v.size() < 7 || engine::ascii_lower(v.substr(0, 7)) != "bearer ") return {};
  return v.substr(7);
}

std::string sha256_hex(std::string_view data) { return engine::to_hex_lower(engine::sha256(data)); }

void set_json(httplib::Response& res, int status, const OrderedJson& body) {
  res.status = status;
  res.set_content(engine::to_json_text(body), "application/json");
}

void set_text(httplib::Response& res, int status, std::string text) {
  res.status = status;
  res.set_content(std::move(text), "text/plain");
}

}  // namespace

// "Bearer abc" becomes "Bearer ***". A value without a space could be the bare credential, so
// nothing of it is kept.
std::string mask_header_value(std::string_view name, std::string_view value) {
  if (engine::ascii_lower(name) != "authorization") return std::string(value);
  auto space = value.find(' ');
  return space == std::string_view::npos ? "***" : std::string(value.substr(0, space)) + " ***";
}

// Checks the ranges here so that handle() can use the values as they are. Members left out keep
// the defaults of RouteStep, and an unset `status` has a meaning: the normal answer stays in
// force.
RouteStep RouteStep::from_json(const OrderedJson& step) {
  if (!step.is_object()) throw std::invalid_argument("a route step must be an object");
  RouteStep s;
  if (step.contains("status")) {
    if (!step["status"].is_number_integer()) throw std::invalid_argument("\"status\" must be an integer");
    int status = step["status"].get<int>();
    if (status < 100 || status > 599) throw std::invalid_argument("\"status\" must be 100 to 599");
    s.status = status;
  }
  if (step.contains("body")) s.body = step["body"].is_string() ? step["body"].get<std::string>() : engine::to_json_text(step["body"]);
  if (step.contains("content_type")) s.content_type = step.value("content_type", s.content_type);
  if (step.contains("delay")) {
    if (!step["delay"].is_number() || step["delay"].get<double>() < 0 || step["delay"].get<double>() > 3600)
      throw std::invalid_argument("\"delay\" must be 0 to 3600 seconds");
    s.delay_seconds = step["delay"].get<double>();
  }
  if (step.contains("drop")) s.drop = step["drop"].is_boolean() && step["drop"].get<bool>();
  if (step.contains("headers")) {
    if (!step["headers"].is_object()) throw std::invalid_argument("\"headers\" must be an object");
    for (const auto& [k, v] : step["headers"].items())
      if (v.is_string()) s.headers.emplace_back(k, v.get<std::string>());
  }
  if (step.contains("times")) {
    if (!step["times"].is_number_integer() || step["times"].get<int>() < 1) throw std::invalid_argument("\"times\" must be 1 or more");
    s.times = step["times"].get<int>();
  }
  return s;
}

struct GameServer::Impl {
  Options options;
  httplib::Server http;
  std::thread thread;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  int port = 0;

  mutable std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::vector<OrderedJson> journal;
  std::ofstream journal_file;
  std::uint64_t seq = 0;
  // Counted on arrival, whereas the journal grows when a reply is ready; the difference is the
  // number of requests in progress.
  std::size_t received = 0;

  OrderedJson update_status = OrderedJson::parse(R"({"useSegmentation":false,"updateType":"none","cooldownHours":0})");
  std::optional<std::vector<std::string>> tokens;
  std::map<std::string, std::string> players;
  std::map<std::string, std::string> accounts;
  std::shared_ptr<IdentityDirectory> identity;
  std::map<std::string, ScriptedRoute> routes;
  std::map<std::string, StoredRecord> records;  // by player id
  struct DownloadLink {
    std::string player;
    std::string record_id;
    double expires_at = 0;  // seconds since start
  };
  std::map<std::string, DownloadLink> links;  // by link id
  double link_seconds = 300;
  // Numbers record ids and download links alike. No number is used twice, so a second upload of
  // the same bytes still gets a new id, which is what ends the older links.
  std::uint64_t next_file = 1;

  double seconds_since_start() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }

  // The step that serves this request, if the route is scripted and has one left.
  std::optional<RouteStep> take_step(const std::string& route) {
    std::lock_guard lock(mutex);
    auto it = routes.find(route);
    if (it == routes.end()) return std::nullopt;
    ScriptedRoute& r = it->second;
    // A fixed step is not counted, so its `times` has no effect.
    if (r.always) return r.steps.front();
    if (r.next >= r.steps.size()) return std::nullopt;
    RouteStep step = r.steps[r.next];
    // The step is retired after its last use. With `times` of 1, 1 and 2, the first two requests
    // take a step each, requests three and four share the third (used_of_next goes to 1, then 2),
    // and the fifth finds `next` at 3 and is answered normally.
    if (++r.used_of_next >= step.times) {
      ++r.next;
      r.used_of_next = 0;
    }
    return step;
  }

  // Waits up to `seconds`, ending early when the server stops.
  void hold(double seconds) {
    std::unique_lock lock(mutex);
    // The wait releases the mutex, so other requests go on meanwhile. `stopping` is also tested
    // before sleeping, so a request that gets here after stop() has notified does not wait at all.
    wake.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping; });
  }

  // The caller holds the mutex. An identity directory decides alone; the scripted list counts only
  // without one. An unset list takes any non-empty token, while a list that is set but empty takes
  // none.
  bool token_accepted(const std::string& token) const {
    if (token.empty()) return false;
    if (identity) return verify_token(token, identity->signing_key(), "id").has_value();
    if (!tokens) return true;
    for (const auto& t : *tokens)
      if (t == token) return true;
    return false;
  }

  // The caller holds the mutex. With an identity the id comes from the token's "sub", so different
  // tokens of one account share a record. A token that does not verify falls back to its own hash,
  // which matters to record_of(), as it does not check the token first.
  std::string player_of(const std::string& token) const {
    if (identity) {
      auto claims = verify_token(token, identity->signing_key(), "id");
      return "player-" + sha256_hex(claims ? claims->value("sub", "") : token).substr(0, 12);
    }
    auto it = players.find(token);
    return it != players.end() ? it->second : "player-" + sha256_hex(token).substr(0, 12);
  }

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port); }

  // ---- the normal answers ----

  void answer(const std::string& method, const httplib::Request& req, httplib::Response& res) {
    const std::string& path = req.path;
    // Held for the whole answer, so finding a record, replacing it and making a link are single
    // steps to other requests. Nothing below may call take_step() or hold(), which lock the same
    // mutex.
    std::lock_guard lock(mutex);
    if (method == "GET" && path == "/v1/update/status") {
      for (const char* q : {"bundleId", "version", "store"})
        if (!req.has_param(q) || req.get_param_value(q).empty()) return set_text(res, 400, std::string("missing ") + q);
      if (req.get_param_value("store") != "google") return set_text(res, 400, "unknown store");
      return set_json(res, 200, update_status);
    }
    if (method == "GET" && path == "/v1/auth/me") {
      std::string token = token_of(req);
      if (!token_accepted(token)) return set_text(res, 401, "unauthenticated");
      OrderedJson me = OrderedJson::object();
      me["playerId"] = player_of(token);
      return set_json(res, 200, me);
    }
    if (method == "GET" && path == "/v1/auth/user/google") {
      if (!req.has_param("code") || req.get_param_value("code").empty()) return set_text(res, 400, "missing code");
      std::optional<std::string> mapped;
      if (identity) {
        mapped = identity->username_for_code(req.get_param_value("code"));
        if (mapped && mapped->empty()) mapped.reset();
      } else if (auto it = accounts.find(req.get_param_value("code")); it != accounts.end()) {
        mapped = it->second;
      }
      if (!mapped) return set_text(res, 404, "no account mapped");
      OrderedJson user = OrderedJson::object();
      user["cognitoUsername"] = *mapped;
      return set_json(res, 200, user);
    }
    if (path == "/v1/player/data" && (method == "GET" || method == "PUT")) {
      std::string token = token_of(req);
      if (!token_accepted(token)) return set_text(res, 401, "unauthenticated");
      if (req.get_header_value("X-App-Store") != "gp" || req.get_header_value("X-App-Version").empty())
        return set_text(res, 400, "missing app-store headers");
      const std::string player = player_of(token);
      if (method == "GET") {
        auto it = records.find(player);
        if (it == records.end()) return set_text(res, 404, "no record stored");
        // A link of its own for every descriptor, good for a while, naming no token.
        std::string link = sha256_hex(player + "|" + it->second.id + "|" + std::to_string(next_file++)).substr(0, 32);
        links[link] = DownloadLink{player, it->second.id, seconds_since_start() + link_seconds};
        OrderedJson d = OrderedJson::object();
        d["userId"] = player;
        d["name"] = it->second.name;
        d["size"] = it->second.bytes.size();
        d["createdAt"] = it->second.created_at;
        // `expires` is informative: the download branch goes by the stored time, which keeps its
        // fraction. A link made at 12.7 seconds with 300 to run stores 312.7 and shows 312.
        d["fileURL"] = base_url() + "/v1/files/" + link + "?expires=" +
                       std::to_string(static_cast<long long>(links[link].expires_at));
        return set_json(res, 200, d);
      }
      for (const char* q : {"filename", "checksum"})
        if (!req.has_param(q) || req.get_param_value(q).empty()) return set_text(res, 400, std::string("missing ") + q);
      // Base64 is made from the raw 20-byte digest, giving 28 characters, not from its hex form. A
      // "+" in it has to be percent-encoded by the client, as query decoding turns a plain one
      // into a space.
      const std::string checksum = engine::base64_encode(engine::sha1(std::string_view(req.body)));
      if (req.get_param_value("checksum") != checksum) return set_text(res, 400, "checksum does not match the body");
      StoredRecord rec;
      rec.id = sha256_hex(player).substr(0, 16) + "-" + std::to_string(next_file++);
      rec.name = req.get_param_value("filename");
      rec.checksum = checksum;
      rec.bytes.assign(req.body.begin(), req.body.end());
      rec.created_at = engine::format_iso8601_utc(engine::CalendarClock::now());
      if (!options.uploads_dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.uploads_dir, ec);
        std::ofstream out(options.uploads_dir / (rec.id + ".zip"), std::ios::binary);
        out.write(req.body.data(), static_cast<std::streamsize>(req.body.size()));
      }
      // Built before the record is moved into the map, as `rec` cannot be relied on afterwards.
      OrderedJson reply = OrderedJson::object();
      reply["name"] = rec.name;
      reply["size"] = rec.bytes.size();
      records[player] = std::move(rec);
      return set_json(res, 200, reply);
    }
    if (method == "GET" && path.rfind("/v1/files/", 0) == 0) {
      // Ten is the length of "/v1/files/". The query is not part of `path`, so what remains is the
      // link id alone.
      auto it = links.find(path.substr(10));
      if (it == links.end()) return set_text(res, 404, "no such file");
      if (seconds_since_start() > it->second.expires_at) return set_text(res, 403, "link expired");
      auto rec = records.find(it->second.player);
      // A newer upload replaces the record the link was made for.
      if (rec == records.end() || rec->second.id != it->second.record_id) return set_text(res, 404, "no such file");
      res.status = 200;
      res.set_content(std::string(rec->second.bytes.begin(), rec->second.bytes.end()), "application/octet-stream");
      return;
    }
    set_text(res, 404, "not found");
  }

  void handle(const std::string& method, const httplib::Request& req, httplib::Response& res) {
    double received_at = seconds_since_start();
    {
      std::lock_guard lock(mutex);
      ++received;
    }
    // The key is the method, a space and the path without its query. The step is used up before
    // its delay, so requests arriving together do not share a single use.
    std::optional<RouteStep> step = take_step(method + " " + req.path);
    if (step && step->delay_seconds > 0) hold(step->delay_seconds);
    // A status replaces the normal answer completely: answer() is not called, so a PUT scripted
    // with 503 stores nothing. Without one the request takes effect and only the reply is altered,
    // for example an upload that is stored although its reply is dropped.
    if (step && step->status) {
      res.status = *step->status;
      res.set_content(step->body.value_or(""), step->content_type);
    } else {
      answer(method, req, res);
      if (step && step->body) res.set_content(*step->body, step->content_type);
    }
    if (step)
      for (const auto& [k, v] : step->headers) res.set_header(k, v);
    // Taken before a drop clears the body, so the journal shows the size the reply would have had.
    std::size_t reply_size = res.body.size();
    // At least one byte is promised even for an empty body, as a reply of length zero would arrive
    // complete. The provider returns false at once, which makes httplib close the connection.
    if (step && step->drop) {
      // Headers go out, then the connection closes before the promised body.
      std::size_t promised = std::max<std::size_t>(reply_size, 1);
      std::string type = res.get_header_value("Content-Type");
      res.body.clear();
      res.set_content_provider(promised, type.empty() ? "text/plain" : type,
                               [](size_t, size_t, httplib::DataSink&) { return false; });
    }

    OrderedJson e = OrderedJson::object();
    // Holds the first place in the object; the real number is set below under the lock.
    e["seq"] = 0;
    e["received"] = received_at;
    e["method"] = method;
    e["path"] = req.path;
    OrderedJson query = OrderedJson::object();
    // The account mapping's platform code is a credential: masked like the bearer token.
    for (const auto& [k, v] : req.params) query[k] = k == "code" ? std::string("***") : v;
    e["query"] = query;
    OrderedJson headers = OrderedJson::object();
    for (const auto& [k, v] : req.headers)
      if (k != "REMOTE_ADDR" && k != "REMOTE_PORT" && k != "LOCAL_ADDR" && k != "LOCAL_PORT") headers[k] = mask_header_value(k, v);
    e["headers"] = headers;
    e["body_size"] = req.body.size();
    e["body_sha256"] = sha256_hex(req.body);
    e["status"] = res.status;
    e["reply_size"] = reply_size;
    e["delay"] = step ? step->delay_seconds : 0.0;
    e["dropped"] = step && step->drop;
    e["replied"] = seconds_since_start();
    // Number, file line and list entry are made under one lock, so they agree in order. This comes
    // before httplib sends the reply, so a client that has read its reply finds the entry in
    // place.
    std::lock_guard lock(mutex);
    e["seq"] = ++seq;
    if (journal_file.is_open()) journal_file << engine::to_json_text(e) << '\n' << std::flush;
    journal.push_back(std::move(e));
  }
};

GameServer::GameServer() : GameServer(Options{}) {}

GameServer::GameServer(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  if (!impl_->options.journal_path.empty()) {
    impl_->journal_file.open(impl_->options.journal_path, std::ios::trunc);
    if (!impl_->journal_file) throw std::runtime_error("cannot write the journal " + impl_->options.journal_path.string());
  }
  auto& http = impl_->http;
  http.set_tcp_nodelay(true);
  http.set_keep_alive_timeout(1);
  // A worker stays with one connection at a time, so held replies need spare ones: up to 32
  // connections are served at once and further ones queue. httplib takes ownership of the pool.
  http.new_task_queue = [] { return new httplib::ThreadPool(32); };
  Impl* impl = impl_.get();
  auto route = [impl](const char* method) {
    return [impl, method](const httplib::Request& req, httplib::Response& res) { impl->handle(method, req, res); };
  };
  http.Get(".*", route("GET"));
  http.Post(".*", route("POST"));
  http.Put(".*", route("PUT"));
  http.Delete(".*", route("DELETE"));
  http.Patch(".*", route("PATCH"));
}

GameServer::~GameServer() { stop(); }

int GameServer::start(int port) {
  if (impl_->thread.joinable()) return port_;
  auto& http = impl_->http;
  if (port == 0) {
    port = http.bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("the game server cannot listen on 127.0.0.1");
  } else if (!http.bind_to_port("127.0.0.1", port)) {
    throw std::runtime_error("the game server cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  // Port and start time are set before the thread exists, so the workers can read them without a
  // lock.
  port_ = impl_->port = port;
  impl_->started = std::chrono::steady_clock::now();
  impl_->thread = std::thread([this] { impl_->http.listen_after_bind(); });
  // stop() can only end a server that has begun to listen.
  while (!http.is_running()) std::this_thread::sleep_for(std::chrono::microseconds(100));
  return port_;
}

void GameServer::stop() {
  {
    // Set under the mutex so that hold() cannot miss it between testing the flag and going to
    // sleep.
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  // The server thread ends only after the requests in progress have finished, so the held ones
  // must be woken before the join.
  impl_->wake.notify_all();
  if (impl_->thread.joinable()) {
    impl_->http.stop();
    impl_->thread.join();
  }
}

std::string GameServer::base_url() const { return impl_->base_url(); }

// Applies the members present and leaves other state alone. `tokens` and `update_status` are
// replaced whole, `players` and `accounts` gain or overwrite single keys, and a route named again
// starts from its first step. Members read before a malformed one stay in force when this throws.
void GameServer::load_script(const OrderedJson& script) {
  if (!script.is_object()) throw std::invalid_argument("the script must be a JSON object");
  std::lock_guard lock(impl_->mutex);
  if (script.contains("update_status")) {
    if (!script["update_status"].is_object()) throw std::invalid_argument("\"update_status\" must be an object");
    impl_->update_status = script["update_status"];
  }
  if (script.contains("tokens")) {
    std::vector<std::string> tokens;
    for (const auto& t : script["tokens"])
      if (t.is_string()) tokens.push_back(t.get<std::string>());
    impl_->tokens = std::move(tokens);
  }
  for (const char* member : {"players", "accounts"}) {
    if (!script.contains(member)) continue;
    auto& target = std::string_view(member) == "players" ? impl_->players : impl_->accounts;
    for (const auto& [k, v] : script[member].items())
      if (v.is_string()) target[k] = v.get<std::string>();
  }
  if (script.contains("download_link_seconds")) {
    if (!script["download_link_seconds"].is_number()) throw std::invalid_argument("\"download_link_seconds\" must be a number");
    impl_->link_seconds = script["download_link_seconds"].get<double>();
  }
  if (script.contains("routes")) {
    if (!script["routes"].is_object()) throw std::invalid_argument("\"routes\" must be an object");
    for (const auto& [name, body] : script["routes"].items()) {
      ScriptedRoute r;
      // The wrapping decides the use: {"status":503} alone answers every request, [{"status":503}]
      // only the first. An empty list leaves the route with its normal answers.
      if (body.is_array()) {
        for (const auto& s : body) r.steps.push_back(RouteStep::from_json(s));
      } else {
        r.steps.push_back(RouteStep::from_json(body));
        r.always = true;
      }
      impl_->routes[name] = std::move(r);
    }
  }
}

void GameServer::load_script_text(std::string_view text) {
  auto json = engine::parse_ordered_json(text);
  if (!json) throw std::invalid_argument("the script is not valid JSON");
  load_script(*json);
}

void GameServer::script_route(const std::string& route, RouteStep always) {
  std::lock_guard lock(impl_->mutex);
  ScriptedRoute r;
  r.steps.push_back(std::move(always));
  r.always = true;
  impl_->routes[route] = std::move(r);
}

// `always` stays false, so the list is used up. These steps do not pass through the checks of
// from_json().
void GameServer::script_route(const std::string& route, std::vector<RouteStep> steps) {
  std::lock_guard lock(impl_->mutex);
  ScriptedRoute r;
  r.steps = std::move(steps);
  impl_->routes[route] = std::move(r);
}

void GameServer::use_identity(std::shared_ptr<IdentityDirectory> directory) {
  std::lock_guard lock(impl_->mutex);
  impl_->identity = std::move(directory);
}

void GameServer::set_update_status(OrderedJson status) {
  std::lock_guard lock(impl_->mutex);
  impl_->update_status = std::move(status);
}

std::vector<OrderedJson> GameServer::journal() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->journal;
}

std::size_t GameServer::requests_received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received;
}

std::size_t GameServer::replies_finished() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->journal.size();
}

// The token is only turned into a player id, not checked for acceptance, so an unknown one gives
// nullopt rather than an error.
std::optional<StoredRecord> GameServer::record_of(const std::string& token) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->records.find(impl_->player_of(token));
  if (it == impl_->records.end()) return std::nullopt;
  return it->second;
}

}  // namespace stand_ins
