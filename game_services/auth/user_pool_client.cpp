/*
 * Talks to the user pool: each operation builds a JSON request, call() posts it through the
 * transport, and a parser turns the reply into a typed result or a UserPoolError. Both parsers go
 * through read_reply, which settles transport failures, HTTP errors and unreadable bodies before a
 * field is looked at. SrpSignIn and RefreshSignIn are built on the two general calls; SrpSignIn
 * needs two round trips, the second answering the challenge of the first. The client's own members
 * are only read after construction, but a running task still uses them, so the client must outlive
 * its tasks.
 */
#include "game_services/auth/user_pool_client.h"

#include <chrono>

#include "engine/support/base64.h"
#include "engine/support/json.h"
#include "engine/support/srp.h"

namespace Quillfen::GameServices::Internal::Auth {

namespace {

using engine::Json;

// Marked noreturn because callers dereference the iterator or optional they have just tested right
// after calling it.
[[noreturn]] void invalid_reply(long status) {
  throw UserPoolError("InvalidResponse", "the user pool's reply could not be read", status);
}

// The JSON body of a successful reply; the pool's error as UserPoolError otherwise.
Json read_reply(const PoolHttpReply& reply) {
  // Status 0 stands for no HTTP answer at all, so there is no body to interpret and the
  // transport's own text is used.
  if (reply.status == 0) throw UserPoolError("NetworkError", reply.error.empty() ? "no reply" : reply.error, 0);
  // Parsed before the status is checked because error replies are JSON too. A body that does not
  // parse is no failure yet: under an error status it still gives "UnknownError" with that status.
  std::optional<Json> body = engine::parse_json(reply.body);
  if (reply.status < 200 || reply.status > 299) {
    std::string type = "UnknownError";
    std::string message;
    if (body && body->is_object()) {
      auto t = body->find("__type");
      if (t != body->end() && t->is_string()) type = t->get<std::string>();
      for (const char* key : {"message", "Message"}) {
        auto m = body->find(key);
        if (m != body->end() && m->is_string()) message = m->get<std::string>();
      }
    }
    // The type can carry a namespace before a '#', which is cut so that callers can compare the
    // bare name: "a.b#NotAuthorizedException" becomes "NotAuthorizedException". Without a '#' the
    // type stays whole.
    std::size_t hash = type.rfind('#');
    if (hash != std::string::npos) type = type.substr(hash + 1);
    if (message.size() > 300) message.resize(300);
    throw UserPoolError(type, message, reply.status);
  }
  if (!body || !body->is_object()) invalid_reply(reply.status);
  return *body;
}

// Absent and null count as the same: an error when required, otherwise empty text. A value of
// another type is an error even for an optional member, so a malformed reply is not mistaken for a
// missing field.
std::string text_member(const Json& object, const char* key, long status, bool required) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    if (required) invalid_reply(status);
    return {};
  }
  if (!it->is_string()) invalid_reply(status);
  return it->get<std::string>();
}

// Starts from an explicit object so that an empty map is sent as {}.
Json parameters_json(const Parameters& parameters) {
  Json out = Json::object();
  for (const auto& [k, v] : parameters) out[k] = v;
  return out;
}

}  // namespace

// The base class is initialized before the members, so what() is composed from both texts before
// they are moved away. With type "A" and message "b" it reads "A: b"; with no message, just "A".
UserPoolError::UserPoolError(std::string type, std::string message, long status)
    : std::runtime_error(message.empty() ? type : type + ": " + message),
      type_(std::move(type)),
      message_(std::move(message)),
      status_(status) {}

// The region becomes part of the host name as given, so it has to be the bare code, such as
// "eu-west-1".
std::string user_pool_endpoint_for_region(const std::string& region) {
  return "https://cognito-idp." + region + ".amazonaws.com/";
}

// A returned reply holds a Result, a challenge name or both, which is what lets callers treat a
// missing Result as a further challenge.
AuthReply parse_auth_reply(const PoolHttpReply& reply) {
  Json body = read_reply(reply);
  AuthReply out;
  auto result = body.find("AuthenticationResult");
  if (result != body.end() && !result->is_null()) {
    if (!result->is_object()) invalid_reply(reply.status);
    AuthenticationResult r;
    r.IdToken = text_member(*result, "IdToken", reply.status, true);
    r.AccessToken = text_member(*result, "AccessToken", reply.status, true);
    r.RefreshToken = text_member(*result, "RefreshToken", reply.status, false);
    r.TokenType = text_member(*result, "TokenType", reply.status, false);
    // The lifetime is optional: when it is absent or not an integer, ExpiresIn keeps its default
    // of 0 and the tokens are still returned.
    auto expires = result->find("ExpiresIn");
    if (expires != result->end() && expires->is_number_integer()) r.ExpiresIn = expires->get<std::int64_t>();
    out.Result = std::move(r);
  }
  out.ChallengeName = text_member(body, "ChallengeName", reply.status, false);
  out.Session = text_member(body, "Session", reply.status, false);
  auto params = body.find("ChallengeParameters");
  if (params != body.end() && !params->is_null()) {
    if (!params->is_object()) invalid_reply(reply.status);
    for (const auto& [k, v] : params->items()) {
      if (!v.is_string()) invalid_reply(reply.status);
      out.ChallengeParameters[k] = v.get<std::string>();
    }
  }
  if (!out.Result && out.ChallengeName.empty()) invalid_reply(reply.status);
  return out;
}

// UserConfirmed and UserSub must be present, since a default in their place would look like a real
// answer; the delivery details may be absent.
SignUpResult parse_sign_up_reply(const PoolHttpReply& reply) {
  Json body = read_reply(reply);
  SignUpResult out;
  auto confirmed = body.find("UserConfirmed");
  if (confirmed == body.end() || !confirmed->is_boolean()) invalid_reply(reply.status);
  out.UserConfirmed = confirmed->get<bool>();
  out.UserSub = text_member(body, "UserSub", reply.status, true);
  auto delivery = body.find("CodeDeliveryDetails");
  out.CodeDelivery = delivery == body.end() ? "null" : engine::to_json_text(*delivery);
  out.HttpStatus = reply.status;
  // This is the size of the body received, not the value of a header.
  out.ContentLength = reply.body.size();
  return out;
}

// A null transport is replaced by the default one, so call() can use transport_ without testing
// it.
UserPoolClient::UserPoolClient(std::string endpoint, std::string pool_id, std::string client_id,
                               std::shared_ptr<PoolTransport> transport)
    : endpoint_(std::move(endpoint)),
      pool_id_(std::move(pool_id)),
      client_id_(std::move(client_id)),
      transport_(transport ? std::move(transport) : default_pool_transport()) {}

// HTTP errors are not judged here: the reply goes back as it came, and the parser the caller picks
// turns a bad status into a UserPoolError.
engine::Task<PoolHttpReply> UserPoolClient::call(std::string operation, std::string body) {
  PoolHeaders headers{{"Content-Type", "application/x-amz-json-1.1"},
                      {"X-Amz-Target", "AWSCognitoIdentityProviderService." + operation}};
  PoolHttpReply reply = co_await transport_->post(endpoint_, std::move(headers), std::move(body));
  co_return reply;
}

engine::Task<SignUpResult> UserPoolClient::SignUp(std::string username, std::string password, Parameters attributes) {
  Json request = {{"ClientId", client_id_}, {"Username", username}, {"Password", password}};
  Json list = Json::array();
  // Attributes travel as a list of pairs, not as an object: {"locale": "en"} becomes [{"Name":
  // "locale", "Value": "en"}].
  for (const auto& [name, value] : attributes) list.push_back({{"Name", name}, {"Value", value}});
  request["UserAttributes"] = list;
  PoolHttpReply reply = co_await call("SignUp", engine::to_json_text(request));
  co_return parse_sign_up_reply(reply);
}

engine::Task<AuthReply> UserPoolClient::InitiateAuth(std::string flow, Parameters parameters,
                                                     Parameters client_metadata) {
  Json request = {{"ClientId", client_id_}, {"AuthParameters", parameters_json(parameters)},
                  {"ClientMetadata", parameters_json(client_metadata)}};
  if (!flow.empty()) request["AuthFlow"] = flow;
  PoolHttpReply reply = co_await call("InitiateAuth", engine::to_json_text(request));
  co_return parse_auth_reply(reply);
}

engine::Task<AuthReply> UserPoolClient::RespondToAuthChallenge(std::string challenge, std::string session,
                                                               Parameters responses) {
  Json request = {{"ClientId", client_id_}, {"ChallengeName", challenge},
                  {"ChallengeResponses", parameters_json(responses)}};
  if (!session.empty()) request["Session"] = session;
  PoolHttpReply reply = co_await call("RespondToAuthChallenge", engine::to_json_text(request));
  co_return parse_auth_reply(reply);
}

engine::Task<AuthenticationResult> UserPoolClient::SrpSignIn(std::string username, std::string password) {
  std::string pool_name = engine::srp::pool_name_of(pool_id_);
  // This one object has to live through both round trips: the session key below must come from the
  // same key pair whose public half is sent as SRP_A.
  engine::srp::Client srp(pool_name);
  Parameters parameters;
  parameters["USERNAME"] = username;
  parameters["SRP_A"] = srp.public_hex();
  AuthReply challenge = co_await InitiateAuth("USER_SRP_AUTH", std::move(parameters), {});
  if (challenge.Result) co_return *challenge.Result;
  if (challenge.ChallengeName != "PASSWORD_VERIFIER") {
    // AuthReply does not carry the HTTP status; a reply that was parsed had a 2xx one, so 200 is
    // reported.
    throw UserPoolError("UnexpectedChallenge", "the user pool asked for " + challenge.ChallengeName, 200);
  }
  auto& p = challenge.ChallengeParameters;
  // The pool may know the user under another name than the one typed, for instance when signing in
  // with an alias. The session key, the signature and the USERNAME response must all use the same
  // name, or the proof does not match.
  std::string user_id = p.count("USER_ID_FOR_SRP") ? p["USER_ID_FOR_SRP"] : username;
  std::optional<std::vector<std::uint8_t>> block = engine::base64_decode(p["SECRET_BLOCK"]);
  std::optional<engine::srp::SessionKey> key = srp.session_key(user_id, password, p["SALT"], p["SRP_B"]);
  if (!block || !key) throw UserPoolError("InvalidResponse", "the user pool's challenge could not be used", 200);
  // Taken once, because the signature covers this exact text; a second reading of the clock for
  // TIMESTAMP could differ and void the signature.
  std::string now = engine::srp::timestamp(std::chrono::system_clock::now());
  std::string signature = engine::srp::password_claim_signature(*key, pool_name, user_id, *block, now);
  Parameters responses;
  responses["USERNAME"] = user_id;
  // The block goes back in the base64 form it arrived in, while the signature is computed over its
  // decoded bytes.
  responses["PASSWORD_CLAIM_SECRET_BLOCK"] = p["SECRET_BLOCK"];
  responses["TIMESTAMP"] = now;
  responses["PASSWORD_CLAIM_SIGNATURE"] = signature;
  AuthReply answer = co_await RespondToAuthChallenge("PASSWORD_VERIFIER", challenge.Session, std::move(responses));
  if (!answer.Result) {
    throw UserPoolError("UnexpectedChallenge", "the user pool asked for " + answer.ChallengeName, 200);
  }
  co_return *answer.Result;
}

// One round trip with no password: the stored refresh token is the whole proof, and a reply
// without tokens is an error.
engine::Task<AuthenticationResult> UserPoolClient::RefreshSignIn(std::string refresh_token) {
  Parameters parameters;
  parameters["REFRESH_TOKEN"] = refresh_token;
  AuthReply reply = co_await InitiateAuth("REFRESH_TOKEN_AUTH", std::move(parameters), {});
  if (!reply.Result) {
    throw UserPoolError("UnexpectedChallenge", "the user pool asked for " + reply.ChallengeName, 200);
  }
  co_return *reply.Result;
}

}  // namespace Quillfen::GameServices::Internal::Auth
