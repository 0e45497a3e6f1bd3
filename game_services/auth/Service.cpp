/*
 * Asks the game server who a player is: one call turns an id token into a player id, the other
 * turns a platform server code into a user name. Both follow the same path: build a GET request,
 * await it through Network::RequestString, tell success from failure by the reply's dynamic type,
 * and take one text member from the JSON body with read_member. A std::exception thrown on the way
 * is logged and becomes nullopt, so a failed call shows in the returned optional and not as a
 * throw.
 */
#include "game_services/auth/Service.h"

#include <fmt/format.h>

#include <exception>

#include "engine/support/json.h"
#include "engine/support/log.h"
#include "engine/support/uri.h"
#include "game_services/core/Response.h"
#include "game_services/net/HttpRequest.h"
#include "game_services/net/Network.h"

namespace Quillfen::GameServices::Internal::Auth {

namespace {

using Core::Support::HttpRequest;
using Core::Support::Method;
using Core::Support::Network;
using SuccessText = Core::Response::Success<std::string, std::string>;
using FailureText = Core::Response::Failure<std::string, std::string>;

// A text member of a JSON object reply; throws with a description when there is none.
std::string read_member(const std::string& body, const char* member) {
  std::optional<engine::Json> json = engine::parse_json(body);
  if (!json || !json->is_object()) throw std::runtime_error("the reply is not a JSON object");
  auto it = json->find(member);
  // A missing or null member reads as an empty text, while a member of another type throws: {} and
  // {"playerId":null} both give "", but {"playerId":7} throws.
  if (it == json->end() || it->is_null()) return {};
  if (!it->is_string()) throw std::runtime_error(std::string("the reply's ") + member + " is not a text");
  return it->get<std::string>();
}

}  // namespace

engine::Task<std::optional<std::string>> Service::GetPlayerId(std::string serviceUrl, std::string idToken) {
  std::optional<std::string> out;
  std::string error;
  try {
    HttpRequest request(Method::Get, serviceUrl + "/v1/auth/me", TIMEOUT);
    request.WithHeader("Authorization", "Bearer " + idToken);
    auto response = co_await Network::RequestString(std::move(request));
    // Only status 200 is read. Another success status, such as 204, is no FailureText either, so
    // it ends in the last branch and the result stays none.
    if (auto* success = dynamic_cast<SuccessText*>(response.get()); success && success->HttpStatusCode == 200) {
      out = read_member(success->Data, "playerId");
    } else if (auto* failure = dynamic_cast<FailureText*>(response.get())) {
      engine::log::error(fmt::format("Authentication: request failed: [{0}] {1}", failure->HttpStatusCode, failure->Error));
    } else {
      engine::log::error(fmt::format("Authentication: request failed: [{0}]", response->HttpStatusCode));
    }
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!error.empty()) {
    engine::log::error(fmt::format("Authentication: GetPlayerId exception: {0}", error));
    co_return std::nullopt;
  }
  co_return out;
}

engine::Task<std::optional<std::string>> Service::GetUsername(std::string serviceUrl, ServerSideData serverSideData) {
  std::optional<std::string> out;
  std::string error;
  try {
    auto code = serverSideData.find("gpgsToken");
    // The catch below turns this throw into a log line and nullopt, so no request is sent without
    // a code.
    if (code == serverSideData.end()) throw std::runtime_error("the server-side data has no gpgsToken");
    // The code goes into the query string, so it must be escaped: "a/b&c" is sent as "a%2Fb%26c".
    // Unescaped, the "&" would end the parameter early.
    HttpRequest request(Method::Get,
                        serviceUrl + "/v1/auth/user/google?code=" + engine::uri_escape_data_string(code->second),
                        TIMEOUT);
    auto response = co_await Network::RequestString(std::move(request));
    if (auto* success = dynamic_cast<SuccessText*>(response.get())) {
      if (success->HttpStatusCode == 200) out = read_member(success->Data, "cognitoUsername");
    } else {
      auto* failure = dynamic_cast<FailureText*>(response.get());
      // 404 is an answer, not an error: the server knows no mapping. The empty text keeps it apart
      // from the nullopt of a real failure, and nothing is logged.
      if (failure && failure->HttpStatusCode == 404) {
        out = std::string();
      } else {
        if (failure) {
          engine::log::error(
              fmt::format("Authentication: request failed: [{0}] {1}", failure->HttpStatusCode, failure->Error));
        }
        engine::log::error(fmt::format("Authentication: request failed: [{0}]", response->HttpStatusCode));
      }
    }
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!error.empty()) {
    engine::log::error(fmt::format("Authentication: GetUsername exception: {0}", error));
    co_return std::nullopt;
  }
  co_return out;
}

}  // namespace Quillfen::GameServices::Internal::Auth
