#pragma once
// A client for the user pool's JSON-over-HTTP protocol: each call is a POST of a JSON body with
// "Content-Type: application/x-amz-json-1.1" and "X-Amz-Target:
// AWSCognitoIdentityProviderService.<operation>". Error replies carry the error's name in
// "__type" and its text in "message"; a call that fails throws UserPoolError, a reply that cannot
// be read throws UserPoolError "InvalidResponse". No secret reaches an error text.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/async/task.h"
#include "game_services/auth/pool_transport.h"

namespace Quillfen::GameServices::Internal::Auth {

class UserPoolError : public std::runtime_error {
 public:
  UserPoolError(std::string type, std::string message, long status);
  const std::string& type() const { return type_; }
  const std::string& message() const { return message_; }
  long status() const { return status_; }

 private:
  std::string type_;
  std::string message_;
  long status_;
};

struct AuthenticationResult {
  std::string IdToken;
  std::string AccessToken;
  std::string RefreshToken;  // empty when the pool sent none (a refresh keeps the old one)
  std::string TokenType;
  std::int64_t ExpiresIn = 0;
};

// What InitiateAuth and RespondToAuthChallenge answer: a result, or the next challenge.
struct AuthReply {
  std::optional<AuthenticationResult> Result;
  std::string ChallengeName;
  std::string Session;
  std::map<std::string, std::string> ChallengeParameters;
};

struct SignUpResult {
  bool UserConfirmed = false;
  std::string UserSub;
  std::string CodeDelivery;  // the delivery details as JSON text, "null" when none
  long HttpStatus = 0;
  std::size_t ContentLength = 0;
};

using Parameters = std::map<std::string, std::string>;

// The address of the pool's service in a region.
std::string user_pool_endpoint_for_region(const std::string& region);

// Reads a reply; throws UserPoolError. Public so that the reply parsers can be fuzzed.
AuthReply parse_auth_reply(const PoolHttpReply& reply);
SignUpResult parse_sign_up_reply(const PoolHttpReply& reply);

class UserPoolClient {
 public:
  UserPoolClient(std::string endpoint, std::string pool_id, std::string client_id,
                 std::shared_ptr<PoolTransport> transport = default_pool_transport());

  engine::Task<SignUpResult> SignUp(std::string username, std::string password, Parameters attributes);
  // USER_SRP_AUTH, then the answer to PASSWORD_VERIFIER. Throws when the pool asks anything else.
  engine::Task<AuthenticationResult> SrpSignIn(std::string username, std::string password);
  engine::Task<AuthenticationResult> RefreshSignIn(std::string refresh_token);
  // The general calls; an empty flow sends no "AuthFlow" (the pool then refuses the call).
  engine::Task<AuthReply> InitiateAuth(std::string flow, Parameters parameters, Parameters client_metadata);
  engine::Task<AuthReply> RespondToAuthChallenge(std::string challenge, std::string session, Parameters responses);

  const std::string& pool_id() const { return pool_id_; }

 private:
  engine::Task<PoolHttpReply> call(std::string operation, std::string body);

  std::string endpoint_;
  std::string pool_id_;
  std::string client_id_;
  std::shared_ptr<PoolTransport> transport_;
};

}  // namespace Quillfen::GameServices::Internal::Auth
