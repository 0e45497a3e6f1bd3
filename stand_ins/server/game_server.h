#pragma once
// The stand-in game server: a real HTTP server on 127.0.0.1 that answers the game's requests
// (update status, player identity, account mapping, the player's record and its download), keeps
// a journal of every request and can be scripted per route, so that tests and players can try
// slow, failing and odd servers.
//
// Script (JSON; every member optional):
//   {
//     "update_status": {"useSegmentation": false, "updateType": "none", "cooldownHours": 0},
//     "tokens": ["id-token-1"],            // bearer tokens accepted; missing: any non-empty token
//     "players": {"id-token-1": "player-1"},   // playerId per token; missing: made from the token
//     "accounts": {"server-code": "cognito-user"},  // account mapping per platform code
//     "download_link_seconds": 300,          // how long a descriptor's download link works
//     "routes": {                            // per "METHOD /path"
//       "GET /v1/update/status": {"status": 503, "body": "busy"},              // every request
//       "GET /v1/auth/me": [{"status": 401}, {"delay": 2.5}, {"drop": true, "times": 2}]
//     }
//   }
// A route's object applies to every request; a list is used up step by step (a step serves
// "times" requests, 1 by default), after which the route answers normally again. A step may
// give "status" and "body" (text, or JSON written as text) and "content_type" in place of the
// normal answer, reply "headers" (an object of texts), hold the reply for "delay" seconds first, and "drop" the connection after
// the headers instead of sending the body.
//
// Records: one per player (the player the bearer token names), replaced by each upload, whose
// "checksum" must be the Base64 SHA-1 of the body (400 otherwise). A descriptor carries a new
// download link that needs no token and ends after "download_link_seconds" (403) or when a
// newer upload replaces the record (404).
//
// Journal: one JSON object per request, in the order replies were finished:
//   {"seq":1,"received":0.0123,"method":"GET","path":"/v1/auth/me","query":{},"headers":{...},
//    "body_size":0,"body_sha256":"e3b0...","status":200,"reply_size":25,"delay":0,
//    "dropped":false,"replied":0.0125}
// "received" and "replied" are seconds since the server started; "Authorization" values are
// masked (the scheme is kept: "Bearer ***").
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/support/json.h"
#include "stand_ins/userpool/identity_directory.h"

namespace stand_ins {

struct RouteStep {
  std::optional<int> status;
  std::optional<std::string> body;
  std::string content_type = "application/json";
  double delay_seconds = 0;
  bool drop = false;
  int times = 1;
  std::vector<std::pair<std::string, std::string>> headers;  // added to the reply

  static RouteStep from_json(const engine::OrderedJson& step);
  // A plain-text answer with this status, after the delay.
  static RouteStep reply(int status, std::string body = "", double delay_seconds = 0) {
    RouteStep s;
    s.status = status;
    s.body = std::move(body);
    s.content_type = "text/plain";
    s.delay_seconds = delay_seconds;
    return s;
  }
};

struct StoredRecord {
  std::string id;
  std::string name;
  std::string checksum;
  std::vector<std::uint8_t> bytes;
  std::string created_at;
};

class GameServer {
 public:
  struct Options {
    std::filesystem::path journal_path;  // also write the journal here (replaced at start)
    std::filesystem::path uploads_dir;   // also keep uploaded records here
  };

  GameServer();
  explicit GameServer(Options options);
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Listens on 127.0.0.1 at the port (0: any free port) and answers on a thread of its own.
  // Returns the port; throws when it cannot listen.
  int start(int port = 0);
  // Ends held replies at once and stops; the journal is complete afterwards.
  void stop();
  int port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string base_url() const;

  // Replaces the script (see above); throws std::invalid_argument on a malformed one.
  void load_script(const engine::OrderedJson& script);
  void load_script_text(std::string_view text);
  // Scripts one route: a single step for every request, or a list used up in order.
  void script_route(const std::string& route, RouteStep always);
  void script_route(const std::string& route, std::vector<RouteStep> steps);
  void set_update_status(engine::OrderedJson status);
  // Checks bearer tokens as the user-pool stand-in signs them (an ID token under the shared
  // signing key, not expired), answers a player id made from the token's "sub" (the same on
  // every device of the account), and maps platform codes through the shared accounts. In
  // place of "tokens", "players" and "accounts".
  void use_identity(std::shared_ptr<IdentityDirectory> directory);

  std::vector<engine::OrderedJson> journal() const;
  std::size_t requests_received() const;
  std::size_t replies_finished() const;
  // The record kept for the player a bearer token names, if any.
  std::optional<StoredRecord> record_of(const std::string& token) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

// Masks a header value for the journal: "Authorization" values keep only their scheme.
std::string mask_header_value(std::string_view name, std::string_view value);

}  // namespace stand_ins
