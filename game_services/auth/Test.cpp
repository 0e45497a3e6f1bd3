/*
 * Drives the user-pool client by hand and reports the outcomes in the log. An operation builds a
 * fresh client from the component's current fields and hands it to a free coroutine, which owns
 * everything it needs across its awaits. The user name and password are made on first use and
 * shared by sign-up and sign-in, so both act on the same account.
 */
#include "game_services/auth/Test.h"

#include <fmt/format.h>

#include "engine/storage/prefs.h"
#include "engine/support/crypto_random.h"
#include "engine/support/log.h"
#include "game_services/auth/protected_store.h"

namespace Quillfen::GameServices::Sample {

using Internal::Auth::AuthReply;
using Internal::Auth::UserPoolClient;

namespace {

// The calls run on a client the coroutine holds itself, so a sample destroyed meanwhile leaves
// nothing dangling: each step only logs.
engine::Task<void> RunSrpSignIn(std::shared_ptr<UserPoolClient> client, std::string username, std::string password) {
  std::string error;
  try {
    Internal::Auth::AuthenticationResult r = co_await client->SrpSignIn(username, password);
    engine::log::info("Auth Challenge name: ");
    engine::log::info(r.TokenType);
    engine::log::info(fmt::format("Expires in: {0}", r.ExpiresIn));
    co_return;
  } catch (const std::exception& e) {
    error = e.what();
  }
  engine::log::info(error);
}

engine::Task<void> RunSignUp(std::shared_ptr<UserPoolClient> client, std::string username, std::string password) {
  std::string error;
  try {
    Internal::Auth::SignUpResult r = co_await client->SignUp(username, password, {});
    engine::log::info(fmt::format("UserConfirmed: {0}", r.UserConfirmed ? "True" : "False"));
    engine::log::info("UserSub: " + r.UserSub);
    engine::log::info(fmt::format("CodeDelivery: {0}", r.CodeDelivery));
    engine::log::info(fmt::format("ContentLength: {0}", r.ContentLength));
    // The braces are passed as an argument, so fmt prints them as they are; inside the format
    // string they would be a placeholder.
    engine::log::info(fmt::format("Metadata: {0}", "{}"));
    engine::log::info(fmt::format("HttpStatus: {0}", r.HttpStatus == 200 ? std::string("OK") : std::to_string(r.HttpStatus)));
    co_return;
  } catch (const std::exception& e) {
    error = e.what();
  }
  engine::log::info(error);
}

// Sends the given flow name with no further values and logs only the name of the challenge that
// comes back. LoginWithGpgsToken and RefreshToken differ only in that flow name.
engine::Task<void> RunInitiate(std::shared_ptr<UserPoolClient> client, std::string flow) {
  std::string error;
  try {
    AuthReply r = co_await client->InitiateAuth(flow, {}, {});
    engine::log::info("Auth Challenge name: " + r.ChallengeName);
    co_return;
  } catch (const std::exception& e) {
    error = e.what();
  }
  engine::log::info(error);
}

// The caller has already read value from the store that secret selects: the protected store when
// true, the plain preferences when false. Key and store must match that read, or a new GUID would
// be made on every call. Saving at once lets the next run find the same value.
std::string made_on_first_read(const std::string& value, bool secret, const char* key) {
  if (!value.empty()) return value;
  std::string made = engine::new_crypto_guid();
  if (secret) {
    Internal::Auth::ProtectedStore::SetString(key, made);
    Internal::Auth::ProtectedStore::Save();
  } else {
    engine::Prefs::set_string(key, made);
    engine::Prefs::save();
  }
  return made;
}

}  // namespace

std::string Test::Username() { return made_on_first_read(engine::Prefs::get_string("username"), false, "username"); }

std::string Test::Password() {
  return made_on_first_read(Internal::Auth::ProtectedStore::GetString("password"), true, "password");
}

std::shared_ptr<UserPoolClient> Test::MakeClient() const {
  // An Endpoint that is set wins; otherwise the address is derived from REGION_ENDPOINT. The
  // fields are read on each call, so a changed setting applies from the next operation.
  std::string endpoint = Endpoint.empty() ? Internal::Auth::user_pool_endpoint_for_region(REGION_ENDPOINT) : Endpoint;
  return std::make_shared<UserPoolClient>(endpoint, POOL_ID, CLIENT_ID);
}

// The returned task is dropped, so the log is the only place where the result of this sign-in
// shows.
void Test::start() { AnonymousLogin(); }

engine::Task<void> Test::AnonymousLogin() { return RunSrpSignIn(MakeClient(), Username(), Password()); }

// Registers the stored pair that AnonymousLogin signs in with, creating it here if no operation
// has needed it yet.
engine::Task<void> Test::CreateAnonymousUser() { return RunSignUp(MakeClient(), Username(), Password()); }

engine::Task<void> Test::LoginWithGpgsToken() { return RunInitiate(MakeClient(), "CUSTOM_AUTH"); }

engine::Task<void> Test::RefreshToken() { return RunInitiate(MakeClient(), ""); }

// Logs only whether a code arrived, not its text.
void Test::ProcessServerSideAuthentication(const std::string& authToken) {
  if (authToken.empty()) {
    engine::log::error("~~~~ Failed to get authorization code");
    return;
  }
  engine::log::info("~~~~ Received an authorization code");
}

}  // namespace Quillfen::GameServices::Sample
