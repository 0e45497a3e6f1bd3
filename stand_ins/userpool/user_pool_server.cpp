/*
 * Runs a local HTTP server that answers Cognito-style sign-up, SRP, custom and refresh-token
 * calls. Each POST passes through Impl::handle, which counts it, applies a matching script, runs
 * the operation named in X-Amz-Target and journals the masked exchange. Operations fail by
 * throwing PoolFault, which becomes the error reply. A challenge takes two calls: initiate_auth
 * stores a session and respond_to_challenge uses it up. Accounts, sessions, scripts and counters
 * share Impl::mutex, and stopping must wake waiting requests before the server can shut down.
 */
#include "stand_ins/userpool/user_pool_server.h"

#include <httplib.h>
#include <openssl/crypto.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <set>

#include "engine/support/base64.h"
#include "engine/support/crypto_random.h"
#include "engine/support/json.h"
#include "engine/support/log.h"
#include "engine/support/srp.h"
#include "stand_ins/userpool/tokens.h"

namespace stand_ins {

using engine::Json;

namespace {

// The password itself is not kept: the salt and the verifier made at sign-up are enough to check
// an SRP claim.
struct Account {
  std::string sub;
  std::string salt_hex;
  std::string verifier_hex;
  std::map<std::string, std::string> attributes;
};

// The session key must come from the same Server object that produced SRP_B, so that object waits
// here between the two calls.
struct SrpSession {
  std::string username;
  std::shared_ptr<engine::srp::Server> server;
  std::string salt_hex;
  // A steady clock keeps the three minutes right when the system time is changed.
  std::chrono::steady_clock::time_point expires;
};

// Remembers who began a custom sign-in. No expected answer is stored, because the directory
// decides when the answer arrives.
struct CustomSession {
  std::string username;
  std::chrono::steady_clock::time_point expires;
};

// A pool error: status 400 with its name and text.
struct PoolFault {
  std::string type;
  std::string message;
  int status = 400;
};

// Keys match exactly, case included, so Password and PASSWORD each need an entry. A new secret
// field shows in the journal until its name is added here.
const std::set<std::string>& masked_keys() {
  static const std::set<std::string> keys = {
      "Password", "PASSWORD", "SRP_A", "SRP_B", "SALT", "SECRET_BLOCK", "PASSWORD_CLAIM_SECRET_BLOCK",
      "PASSWORD_CLAIM_SIGNATURE", "REFRESH_TOKEN", "ANSWER", "IdToken", "AccessToken", "RefreshToken", "Session",
      "DEVICE_KEY", "SECRET_HASH"};
  return keys;
}

// Builds a copy and hides the whole value under a listed key at any depth: {"a":[{"ANSWER":"x"}]}
// becomes {"a":[{"ANSWER":"***"}]}.
Json masked(const Json& value) {
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [k, v] : value.items()) out[k] = masked_keys().count(k) ? Json("***") : masked(v);
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& v : value) out.push_back(masked(v));
    return out;
  }
  return value;
}

// Missing, null and non-string values all read as empty text, so callers need to test just for
// empty.
std::string text_of(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An absent or null map counts as empty. Since other non-string values throw here, text_of on the
// result returns empty only for a missing or empty entry.
Json string_map(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return Json::object();
  if (!it->is_object()) throw PoolFault{"InvalidParameterException", std::string(key) + " must be a map"};
  for (const auto& [k, v] : it->items()) {
    if (!v.is_string()) throw PoolFault{"InvalidParameterException", std::string(key) + " values must be strings"};
  }
  return *it;
}

std::string random_token(std::size_t bytes) { return engine::base64url_encode(engine::crypto_random_bytes(bytes)); }

// Wall-clock time, for token claims and journal lines; session expiry uses the steady clock
// instead.
long long now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

struct UserPoolServer::Impl {
  explicit Impl(IdentityDirectory& d) : directory(d) {}
  IdentityDirectory& directory;

  // take_script, wait_held and tokens_for expect the caller to hold this. link_or_check takes the
  // directory's own mutex while this one is held, so the order is always this mutex first.
  mutable std::mutex mutex;
  std::condition_variable held_cv;
  std::map<std::string, Account> accounts;
  std::map<std::string, SrpSession> srp_sessions;    // by secret block
  std::map<std::string, CustomSession> custom_sessions;  // by session
  std::map<std::string, std::string> refresh_tokens;  // token -> user name
  std::map<std::string, PoolScript> scripts;
  std::map<std::string, std::size_t> calls;
  std::size_t held = 0;
  std::uint64_t release_generation = 0;
  bool stopping = false;
  std::vector<std::string> journal;
  std::filesystem::path journal_file;

  // ---- scripting ------------------------------------------------------------------------

  std::optional<PoolScript> take_script(const std::string& op) {
    // The operation's own script comes before "*". One with times at 0 is skipped, which lets the
    // wildcard take over. A count of 2 serves two calls, and a negative count is never lowered, so
    // it lasts until replaced or cleared.
    for (const std::string& key : {op, std::string("*")}) {
      auto it = scripts.find(key);
      if (it == scripts.end() || it->second.times == 0) continue;
      PoolScript s = it->second;
      if (it->second.times > 0) --it->second.times;
      return s;
    }
    return std::nullopt;
  }

  // Blocks until release_held() or stop(), giving up the lock meanwhile. The generation noted on
  // entry ties a release to the requests already waiting: one that arrives at 4 leaves when it
  // turns 5, and one that arrives at 5 waits for the next release. A plain flag would need
  // resetting, and a slow waiter could miss it.
  void wait_held(std::unique_lock<std::mutex>& lock) {
    ++held;
    held_cv.notify_all();
    std::uint64_t generation = release_generation;
    held_cv.wait(lock, [&] { return stopping || release_generation != generation; });
    --held;
  }

  // ---- operations -------------------------------------------------------------------------

  void check_client(const Json& req) {
    std::string client = text_of(req, "ClientId");
    if (client.empty()) throw PoolFault{"InvalidParameterException", "Missing required parameter ClientId"};
    if (client != directory.client_id()) {
      throw PoolFault{"ResourceNotFoundException", "User pool client " + client + " does not exist."};
    }
  }

  // All input is checked before the lock is taken, so a refused request changes nothing. The
  // account is confirmed at once and can sign in straight away.
  Json sign_up(const Json& req) {
    check_client(req);
    std::string username = text_of(req, "Username");
    std::string password = text_of(req, "Password");
    if (username.empty()) throw PoolFault{"InvalidParameterException", "Missing required parameter Username"};
    if (password.size() < 6) {
      throw PoolFault{"InvalidPasswordException", "Password did not conform with policy: Password not long enough"};
    }
    std::map<std::string, std::string> attributes;
    auto list = req.find("UserAttributes");
    if (list != req.end() && !list->is_null()) {
      if (!list->is_array()) throw PoolFault{"InvalidParameterException", "UserAttributes must be a list"};
      for (const auto& a : *list) {
        if (!a.is_object()) throw PoolFault{"InvalidParameterException", "Invalid user attribute"};
        std::string name = text_of(a, "Name");
        if (name.empty()) throw PoolFault{"InvalidParameterException", "Invalid user attribute"};
        // A repeated name keeps its last value, and a missing or non-string Value is stored as
        // empty text.
        attributes[name] = text_of(a, "Value");
      }
    }
    std::lock_guard lock(mutex);
    // This check and the insertion below sit under one lock, so two simultaneous sign-ups for a
    // name cannot both succeed.
    if (accounts.count(username)) throw PoolFault{"UsernameExistsException", "User already exists"};
    Account account;
    account.sub = engine::new_crypto_guid();
    std::vector<std::uint8_t> salt = engine::crypto_random_bytes(16);
    // Pool name and username go into the verifier along with the password. The claim check passes
    // the same two, so a change to either here must be made there as well.
    engine::srp::Verifier v = engine::srp::make_verifier(engine::srp::pool_name_of(directory.pool_id()), username,
                                                         password, salt);
    account.salt_hex = v.salt_hex;
    account.verifier_hex = v.verifier_hex;
    account.attributes = std::move(attributes);
    // Copied out because the account is moved into the map before the reply is built.
    std::string sub = account.sub;
    accounts.emplace(username, std::move(account));
    return Json{{"UserConfirmed", true}, {"UserSub", sub}};
  }

  // The caller must hold mutex and the user must exist: at() throws std::out_of_range otherwise,
  // which handle does not catch. The time is read once, so both tokens agree: at 1000 with a
  // lifetime of 3600, each expires at 4600.
  Json tokens_for(const std::string& username, bool with_refresh) {
    const Account& a = accounts.at(username);
    long long now = now_seconds();
    long lifetime = directory.token_lifetime_seconds();
    Json id = {{"sub", a.sub}, {"aud", directory.client_id()}, {"iss", directory.issuer()}, {"token_use", "id"},
               {"cognito:username", username}, {"auth_time", now}, {"iat", now}, {"exp", now + lifetime},
               {"jti", engine::new_crypto_guid()}};
    for (const auto& [k, v] : a.attributes) id[k] = v;
    Json access = {{"sub", a.sub}, {"client_id", directory.client_id()}, {"iss", directory.issuer()},
                   {"token_use", "access"}, {"scope", "aws.cognito.signin.user.admin"}, {"username", username},
                   {"auth_time", now}, {"iat", now}, {"exp", now + lifetime}, {"jti", engine::new_crypto_guid()}};
    Json result = {{"IdToken", sign_token(id, directory.signing_key())},
                   {"AccessToken", sign_token(access, directory.signing_key())},
                   {"ExpiresIn", lifetime},
                   {"TokenType", "Bearer"}};
    // A refresh passes false, so the client goes on using the token it sent, which is not used up.
    if (with_refresh) {
      std::string refresh = random_token(96);
      refresh_tokens[refresh] = username;
      result["RefreshToken"] = refresh;
    }
    return Json{{"ChallengeParameters", Json::object()}, {"AuthenticationResult", result}};
  }

  Json initiate_auth(const Json& req) {
    check_client(req);
    std::string flow = text_of(req, "AuthFlow");
    Json params = string_map(req, "AuthParameters");
    // Called for its check alone: a malformed map throws, and the result is dropped.
    string_map(req, "ClientMetadata");
    if (flow.empty()) throw PoolFault{"InvalidParameterException", "Missing required parameter AuthFlow"};
    std::lock_guard lock(mutex);
    if (flow == "USER_SRP_AUTH") {
      std::string username = text_of(params, "USERNAME");
      std::string a_hex = text_of(params, "SRP_A");
      if (username.empty() || a_hex.empty()) {
        throw PoolFault{"InvalidParameterException", "Missing required parameter USERNAME or SRP_A"};
      }
      auto it = accounts.find(username);
      if (it == accounts.end()) throw PoolFault{"UserNotFoundException", "User does not exist."};
      auto server = std::make_shared<engine::srp::Server>(it->second.verifier_hex);
      // The block is both the key to the session and part of the data the client signs. It must
      // stay in standard base64, because respond_to_challenge decodes it that way.
      std::string block = engine::base64_encode(engine::crypto_random_bytes(64));
      srp_sessions[block] = SrpSession{username, server, it->second.salt_hex,
                                       std::chrono::steady_clock::now() + std::chrono::minutes(3)};
      // The client's A goes with the session; it is checked when the claim arrives.
      srp_a[block] = a_hex;
      // USER_ID_FOR_SRP has to be the name that went into the verifier at sign-up, or the client
      // would derive a different key.
      return Json{{"ChallengeName", "PASSWORD_VERIFIER"},
                  {"ChallengeParameters",
                   {{"SALT", it->second.salt_hex},
                    {"SECRET_BLOCK", block},
                    {"SRP_B", server->public_hex()},
                    {"USERNAME", username},
                    {"USER_ID_FOR_SRP", username}}}};
    }
    if (flow == "REFRESH_TOKEN_AUTH" || flow == "REFRESH_TOKEN") {
      std::string token = text_of(params, "REFRESH_TOKEN");
      if (token.empty()) throw PoolFault{"InvalidParameterException", "Missing required parameter REFRESH_TOKEN"};
      auto it = refresh_tokens.find(token);
      // Unknown and revoked tokens get the same reply, since revoking simply removes the entry.
      if (it == refresh_tokens.end() || !accounts.count(it->second)) {
        throw PoolFault{"NotAuthorizedException", "Invalid Refresh Token"};
      }
      return tokens_for(it->second, false);
    }
    if (flow == "CUSTOM_AUTH") {
      std::string username = text_of(params, "USERNAME");
      if (username.empty()) throw PoolFault{"InvalidParameterException", "Missing required parameter USERNAME"};
      if (!accounts.count(username)) throw PoolFault{"UserNotFoundException", "User does not exist."};
      std::string session = random_token(96);
      // The expected answer is a platform account's server code, which is looked up when the
      // response comes in.
      custom_sessions[session] = CustomSession{username, std::chrono::steady_clock::now() + std::chrono::minutes(3)};
      return Json{{"ChallengeName", "CUSTOM_CHALLENGE"},
                  {"Session", session},
                  {"ChallengeParameters", {{"USERNAME", username}}}};
    }
    throw PoolFault{"InvalidParameterException", "Unsupported AuthFlow " + flow.substr(0, 40)};
  }

  Json respond_to_challenge(const Json& req) {
    check_client(req);
    std::string challenge = text_of(req, "ChallengeName");
    Json responses = string_map(req, "ChallengeResponses");
    std::lock_guard lock(mutex);
    auto now = std::chrono::steady_clock::now();
    if (challenge == "PASSWORD_VERIFIER") {
      std::string block = text_of(responses, "PASSWORD_CLAIM_SECRET_BLOCK");
      auto it = srp_sessions.find(block);
      // A block that was already answered has been erased, so it is refused just like an unknown
      // or expired one.
      if (it == srp_sessions.end() || it->second.expires < now) {
        throw PoolFault{"NotAuthorizedException", "Invalid session for the user."};
      }
      // Copied because the entry is erased before the answer is checked. A wrong password
      // therefore uses up the challenge too, and the client must start again with initiate_auth.
      SrpSession session = it->second;
      std::string a_hex = srp_a[block];
      srp_sessions.erase(it);  // one answer per challenge
      srp_a.erase(block);
      if (text_of(responses, "USERNAME") != session.username) {
        throw PoolFault{"NotAuthorizedException", "Incorrect username or password."};
      }
      std::string stamp = text_of(responses, "TIMESTAMP");
      auto when = engine::srp::parse_timestamp(stamp);
      auto key = session.server->session_key(a_hex);
      auto block_bytes = engine::base64_decode(block);
      // A bad timestamp, an SRP_A that yields no key and a wrong password share one message, so
      // the reply does not tell them apart.
      if (!when || !key || !block_bytes) throw PoolFault{"NotAuthorizedException", "Incorrect username or password."};
      // The timestamp goes in as the text received, not the parsed time, because the signature
      // covers the exact characters sent.
      std::string expected = engine::srp::password_claim_signature(
          *key, engine::srp::pool_name_of(directory.pool_id()), session.username, *block_bytes, stamp);
      std::string given = text_of(responses, "PASSWORD_CLAIM_SIGNATURE");
      if (given.size() != expected.size() || CRYPTO_memcmp(given.data(), expected.data(), given.size()) != 0) {
        throw PoolFault{"NotAuthorizedException", "Incorrect username or password."};
      }
      return tokens_for(session.username, true);
    }
    if (challenge == "CUSTOM_CHALLENGE") {
      std::string id = text_of(req, "Session");
      auto it = custom_sessions.find(id);
      if (it == custom_sessions.end() || it->second.expires < now) {
        throw PoolFault{"NotAuthorizedException", "Invalid session for the user."};
      }
      std::string username = it->second.username;
      custom_sessions.erase(it);
      // The order matters: link_or_check can write a link, so it runs last, after || has ruled out
      // a wrong or unknown user. An unlinked code becomes this user's here, while a code linked to
      // someone else fails.
      if (text_of(responses, "USERNAME") != username || !accounts.count(username) ||
          !directory.link_or_check(text_of(responses, "ANSWER"), username)) {
        throw PoolFault{"NotAuthorizedException", "Incorrect username or password."};
      }
      return tokens_for(username, true);
    }
    throw PoolFault{"InvalidParameterException", "Unsupported ChallengeName"};
  }

  // The client's SRP_A in hex, under the same secret block as srp_sessions. Entries in the two
  // maps are added and erased together.
  std::map<std::string, std::string> srp_a;

  // Both sides are masked before the line is built, so memory and file hold the same masked text.
  // It locks mutex itself, so a caller that already held it would deadlock.
  void record(const std::string& op, const Json& request, int status, const Json& reply) {
    Json line = {{"time", now_seconds()}, {"operation", op}, {"request", masked(request)},
                 {"status", status}, {"reply", masked(reply)}};
    std::string text = engine::to_json_text(line);
    std::lock_guard lock(mutex);
    journal.push_back(text);
    if (!journal_file.empty()) {
      // Append mode keeps lines from earlier runs, and closing the stream after each line flushes
      // it. Writing under the lock keeps the file in the same order as the journal.
      std::ofstream out(journal_file, std::ios::app);
      out << text << '\n';
    }
  }

  void handle(const httplib::Request& http, httplib::Response& res) {
    std::string target = http.get_header_value("X-Amz-Target");
    // "AWSCognitoIdentityProviderService.SignUp" gives "SignUp". Without a dot the name is empty;
    // such a call is still counted and can meet a "*" script before the prefix check refuses it.
    std::string op = target.substr(target.find('.') == std::string::npos ? target.size() : target.find('.') + 1);
    // Stays an empty object if the call fails before its body is parsed, and the journal then
    // shows that.
    Json request = Json::object();
    Json reply;
    int status = 200;
    try {
      std::optional<PoolScript> script;
      {
        // This scope must end before the operation runs, because the operations lock the same
        // mutex.
        std::unique_lock lock(mutex);
        // Counted on arrival, so held, scripted and refused calls are included.
        ++calls[op];
        script = take_script(op);
        if (script && script->hold) wait_held(lock);
      }
      if (script && script->delay_seconds > 0) {
        std::unique_lock lock(mutex);
        // Waiting on the condition variable instead of sleeping lets stop() cut the delay short. A
        // release_held() also wakes it, but the predicate sends it back for the remaining time.
        held_cv.wait_for(lock, std::chrono::duration<double>(script->delay_seconds), [&] { return stopping; });
      }
      // Comes after the hold and the delay, so one script can combine them into a late failure.
      // The operation itself does not run.
      if (script && script->fail_status != 0) {
        throw PoolFault{script->fail_type, script->fail_message, script->fail_status};
      }
      if (target.rfind("AWSCognitoIdentityProviderService.", 0) != 0) {
        throw PoolFault{"UnknownOperationException", "", 400};
      }
      std::optional<Json> body = engine::parse_json(http.body);
      if (!body || !body->is_object()) throw PoolFault{"SerializationException", "Malformed request body"};
      request = *body;
      if (op == "SignUp") {
        reply = sign_up(request);
      } else if (op == "InitiateAuth") {
        reply = initiate_auth(request);
      } else if (op == "RespondToAuthChallenge") {
        reply = respond_to_challenge(request);
      } else {
        throw PoolFault{"UnknownOperationException", "", 400};
      }
      // Swapped in after the operation has succeeded, so the access and refresh tokens stay
      // genuine. A challenge reply has no AuthenticationResult and passes through unchanged,
      // though it has still used one of the script's times.
      if (script && !script->id_token.empty() && reply.contains("AuthenticationResult")) {
        reply["AuthenticationResult"]["IdToken"] = script->id_token;
      }
    } catch (const PoolFault& f) {
      // Scripted and genuine faults both arrive here, so a client sees the same form of error for
      // either.
      status = f.status;
      reply = Json{{"__type", f.type}, {"message", f.message}};
      res.set_header("x-amzn-ErrorType", f.type);
    }
    res.status = status;
    res.set_header("x-amzn-RequestId", engine::new_crypto_guid());
    res.set_content(engine::to_json_text(reply), "application/x-amz-json-1.1");
    // Runs before the handler returns, so the line exists by the time the client has its answer.
    record(op, request, status, reply);
  }
};

// Members are initialised in the order the class declares them, so impl_ has to come before
// directory_: moving the pointer first would leave nothing to dereference. Impl keeps a reference
// to the object that directory_ owns.
UserPoolServer::UserPoolServer(std::shared_ptr<IdentityDirectory> directory)
    : impl_(std::make_unique<Impl>(*directory)), directory_(std::move(directory)) {}

// Destroying a std::thread that is still joinable ends the program, so the listener is joined here
// if it runs.
UserPoolServer::~UserPoolServer() { stop(); }

// Returns false when already started or when the port cannot be bound. Binding happens on the
// caller's thread, so failure can be returned and the port is known before listening begins.
bool UserPoolServer::start(int port) {
  if (server_) return false;
  server_ = std::make_unique<httplib::Server>();
  server_->set_tcp_nodelay(true);
  Impl* impl = impl_.get();
  server_->Post("/", [impl](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res); });
  // The pool's browser client sends a preflight before each call.
  server_->Options("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_header("Access-Control-Allow-Headers", "*");
    res.status = 200;
  });
  // Port 0 lets the system choose. Both branches give -1 on failure, which the next test catches.
  port_ = port == 0 ? server_->bind_to_any_port("127.0.0.1") : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
  if (port_ <= 0) {
    server_.reset();
    return false;
  }
  {
    std::lock_guard lock(impl_->mutex);
    // Needed for a start after stop(): left true, it would let scripted holds and delays return at
    // once.
    impl_->stopping = false;
  }
  httplib::Server* s = server_.get();
  // Listening blocks until the server stops, hence the thread. The loop below waits until it runs,
  // since an earlier stop() could find nothing to stop and then hang in join(). The raw pointer
  // stays valid because stop() joins before it resets server_.
  thread_ = std::thread([s] { s->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::yield();
  return true;
}

void UserPoolServer::stop() {
  if (!server_) return;
  {
    std::lock_guard lock(impl_->mutex);
    // Setting the flag and waking the waiters must come before the join: a held request occupies a
    // worker thread that the listener waits for on its way out. Setting it under the lock keeps a
    // waiter from missing it between its check and its sleep.
    impl_->stopping = true;
  }
  impl_->held_cv.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
  // Lets start() work again. Accounts, tokens and scripts live in Impl and carry over to the next
  // run.
  server_.reset();
}

std::string UserPoolServer::url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

// Replaces an earlier script for the same operation, along with whatever count it had left.
void UserPoolServer::script(const std::string& operation, PoolScript script) {
  std::lock_guard lock(impl_->mutex);
  impl_->scripts[operation] = std::move(script);
}

// Requests already held go on waiting, since they work from a copy of their script; release_held()
// frees them.
void UserPoolServer::clear_scripts() {
  std::lock_guard lock(impl_->mutex);
  impl_->scripts.clear();
}

void UserPoolServer::release_held() {
  {
    std::lock_guard lock(impl_->mutex);
    // With nobody waiting this has no later effect, as the next held request notes the new number.
    ++impl_->release_generation;
  }
  impl_->held_cv.notify_all();
}

// Covers requests in wait_held but not those in a scripted delay. A caller can wait for this to
// rise before it calls release_held().
std::size_t UserPoolServer::held_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->held;
}

// Id and access tokens already issued still verify until they expire, because they are signed and
// not stored.
void UserPoolServer::revoke_refresh_tokens() {
  std::lock_guard lock(impl_->mutex);
  impl_->refresh_tokens.clear();
}

bool UserPoolServer::has_user(const std::string& username) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accounts.count(username) > 0;
}

std::size_t UserPoolServer::user_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accounts.size();
}

// Takes the bare operation name, such as "SignUp"; one that was never called gives 0 without
// adding an entry.
std::size_t UserPoolServer::call_count(const std::string& operation) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->calls.find(operation);
  return it == impl_->calls.end() ? 0 : it->second;
}

// Returns a copy, so the caller can read it while requests go on adding lines.
std::vector<std::string> UserPoolServer::journal() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->journal;
}

// Applies to lines recorded from now on; earlier ones stay in memory only. An empty path turns
// file writing off.
void UserPoolServer::set_journal_file(std::filesystem::path path) {
  std::lock_guard lock(impl_->mutex);
  impl_->journal_file = std::move(path);
}

}  // namespace stand_ins
