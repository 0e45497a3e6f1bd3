/*
 * Signs a player in to the user pool, exchanges the ID token for a player id at the game server
 * and stores the outcome. Init loads the configuration and starts the first run;
 * StartAuthenticationTask clears and rewrites the ID token, access token and player id. It gets
 * its tokens from StandardLoginFlow, which tries refresh token, password and social platform in
 * turn, or straight from CustomAuthentication on opt-in. Failed flows return an empty result
 * instead of throwing. The steps share their state mostly through stored values, so the order of
 * writes matters.
 */
#include "game_services/auth/Authenticator.h"

#include <fmt/format.h>

#include <stdexcept>

#include "engine/storage/prefs.h"
#include "engine/support/base64.h"
#include "engine/support/boxed.h"
#include "engine/support/crypto_random.h"
#include "engine/support/json.h"
#include "engine/support/log.h"
#include "game_services/auth/Service.h"
#include "game_services/auth/protected_store.h"
#include "game_services/core/ServiceConfiguration.h"
#include "game_services/net/Network.h"
#include "publisher_bridge/QVPAnalytics.h"
#include "publisher_bridge/IQVPCoreInternal.h"
#include "publisher_bridge/QVPCore.h"

namespace Quillfen::GameServices::Support {

using Internal::Auth::ProtectedStore;
using Internal::Auth::Service;
using Internal::Auth::SocialPlatform;
using Internal::Auth::UserPoolClient;

engine::Event<> Authenticator::OnProfileChanged;
// A finished task stays here until the next call replaces it, so callers test is_completed() as
// well as presence.
std::optional<engine::Task<bool>> Authenticator::_authenticationTask;
std::optional<engine::Task<bool>> Authenticator::_optInTask;
// Empty until Init finds a valid record. The two run starters check it, and MakeProvider relies on
// that check.
std::optional<Authenticator::Configuration> Authenticator::_config;

namespace {

// A type of its own lets CreateAnonymousUser tell a passed time limit, after which the account may
// still be made, from an error of the call itself.
class TimeoutError : public std::runtime_error {
 public:
  TimeoutError() : std::runtime_error("The operation has timed out.") {}
};

// Races the task against a delay of `seconds`. The raced call is not cancelled; `keepAlive`
// (the client the call runs on) lives until the call ends, and its late outcome is ignored.
template <class T>
engine::Task<T> WithTimeout(engine::Task<T> task, double seconds, std::shared_ptr<void> keepAlive) {
  // Both continuations share this source, and the try_ setters make the later one a no-op. With a
  // limit of 5 seconds, a reply after 3 wins; a reply after 7 finds the TimeoutError already set.
  auto race = std::make_shared<engine::TaskCompletionSource<T>>();
  task.continue_with(
      [race, keepAlive](const engine::Task<T>& t) {
        if (t.is_succeeded()) {
          race->try_set_result(t.result());
        } else if (t.is_faulted()) {
          race->try_set_exception(t.first_error());
        } else {
          race->try_set_canceled();
        }
      },
      engine::ContinueOn::Inline);
  engine::delay(seconds).continue_with(
      [race](const engine::Task<void>&) { race->try_set_exception(std::make_exception_ptr(TimeoutError())); },
      engine::ContinueOn::Inline);
  T value = co_await race->task();
  co_return value;
}

// One pool sign-in under the time limit: the success line, or the error's text and the failure
// line, as warnings.
engine::Task<std::optional<Internal::Auth::AuthenticationResult>> TimedSignIn(
    engine::Task<Internal::Auth::AuthenticationResult> call, std::shared_ptr<UserPoolClient> client,
    const char* successLine, const char* failureLine) {
  // Exceptions end in this method as an empty result, which lets StandardLoginFlow go on to its
  // next way of signing in.
  std::string error;
  try {
    Internal::Auth::AuthenticationResult r = co_await WithTimeout(call, Authenticator::COGNITO_TIMEOUT, client);
    engine::log::info(successLine);
    co_return r;
  } catch (const std::exception& e) {
    error = e.what();
  }
  engine::log::warning(error);
  engine::log::warning(failureLine);
  co_return std::nullopt;
}

// A configuration record read by field name; fields of another type count as missing.
Authenticator::Configuration ReadConfiguration(const engine::Json& json) {
  // Fields not found keep their defaults, so IsValid() refuses a record that lacks the server
  // address, client id or pool id, while the endpoint and the opt-in default may be absent.
  Authenticator::Configuration c;
  auto text_of = [&](const char* key, std::string& out) {
    auto it = json.find(key);
    if (it != json.end() && it->is_string()) out = it->get<std::string>();
  };
  text_of("gameServicesUrl", c.gameServicesUrl);
  text_of("cognitoClientId", c.cognitoClientId);
  text_of("cognitoUserPoolId", c.cognitoUserPoolId);
  text_of("cognitoEndpoint", c.cognitoEndpoint);
  auto opt = json.find("optInByDefault");
  if (opt != json.end() && opt->is_boolean()) c.optInByDefault = opt->get<bool>();
  return c;
}

// ---- stored values ------------------------------------------------------------------------

std::string secret(const char* key) { return ProtectedStore::GetString(key); }
void set_secret(const char* key, const std::string& value) {
  ProtectedStore::SetString(key, value);
  ProtectedStore::Save();
}
std::string plain(const char* key) { return engine::Prefs::get_string(key); }
void set_plain(const char* key, const std::string& value) {
  engine::Prefs::set_string(key, value);
  engine::Prefs::save();
}
void set_flag(const char* key, bool value) {
  engine::Prefs::set_int(key, value ? 1 : 0);
  engine::Prefs::save();
}

std::string Username() { return plain(Authenticator::USERNAME_KEY); }
void SetUsername(const std::string& value) {
  if (Username() != value) set_plain(Authenticator::USERNAME_KEY, value);
}
std::string Password() { return secret(Authenticator::PASSWORD_KEY); }
std::string RefreshToken() { return secret(Authenticator::REFRESH_TOKEN_KEY); }
bool HasCheckedForReturningUser() { return engine::Prefs::get_int(Authenticator::RETURNING_USER_TOKEN_KEY, 0) == 1; }

// Gives the request layer an object to hold, although the engine is all static methods. It has no
// state, so RequestSignIn can hand out one shared instance.
class RequestSignInAdapter : public Core::Support::IAuthenticator {
 public:
  std::string IdToken() override { return Authenticator::IdToken(); }
  engine::Task<bool> Authenticate() override { return Authenticator::Authenticate(); }
};

}  // namespace

// ---- public ----------------------------------------------------------------------------------

std::string Authenticator::IdToken() { return secret(ID_TOKEN_KEY); }
std::string Authenticator::PlayerId() { return plain(PLAYER_ID_KEY); }
// Written only when CustomAuthentication succeeds; a sign-in by refresh token or password leaves
// the earlier value in place.
std::string Authenticator::SocialPlatformUserId() { return plain(LAST_SOCIAL_PLATFORM_USER_KEY); }
bool Authenticator::HasOptedIn() { return engine::Prefs::get_int(HAS_OPTED_IN_KEY, 0) == 1; }

std::shared_ptr<Core::Support::IAuthenticator> Authenticator::RequestSignIn() {
  static std::shared_ptr<Core::Support::IAuthenticator> adapter = std::make_shared<RequestSignInAdapter>();
  return adapter;
}

// Stored names, tokens and flags stay, as they would across a restart; listeners of
// OnProfileChanged are dropped.
void Authenticator::ResetForTests() {
  _authenticationTask.reset();
  _optInTask.reset();
  _config.reset();
  OnProfileChanged.clear();
}

engine::Task<void> Authenticator::Init() {
  // Registered before the configuration is looked up, so the request layer has its adapter even
  // when Init stops early; a sign-in through it then logs an error and returns false.
  Core::Support::Network::SetAuthenticator(RequestSignIn());
  _config = GetServiceConfig();
  if (!_config) {
    engine::log::error("Authentication: missing service configuration");
    co_return;
  }
  // Has to finish before the test below, because it may set the opted-in flag which that test
  // reads. A returning player found here takes the Authenticate() path even when optInByDefault is
  // set.
  co_await EnsureReturningUserIsOptIn();
  if (!HasOptedIn() && _config->optInByDefault) {
    co_await OptInAndAuthenticate();
  } else {
    co_await Authenticate();
  }
}

std::optional<Authenticator::Configuration> Authenticator::GetServiceConfig() {
  using Core::Support::ConfigurationLookup;
  using Core::Support::ServiceConfiguration;
  static const Core::Support::ConfigurationLookupTexts texts{
      "Authentication: using configuration from '",
      std::string("Authentication: configuration from '"),
      "' is missing required fields",
      std::string("Authentication: clientId and/or poolId not configured"),
      "Authentication: configuration from '",
      "' is not valid JSON",
  };
  engine::log::info("Authentication: looking for service configuration");
  // The lookup needs just a yes or no for a record, so the Configuration read here is dropped and
  // the found record is read again below.
  ConfigurationLookup found =
      ServiceConfiguration::FindSection([](const engine::Json& j) { return ReadConfiguration(j).IsValid(); }, texts);
  if (found.outcome != ConfigurationLookup::Outcome::Found) return std::nullopt;
  return ReadConfiguration(found.record);
}

engine::Task<void> Authenticator::EnsureReturningUserIsOptIn() {
  if (HasCheckedForReturningUser()) {
    engine::log::info("Authentication: already checked for returning user. Not gonna do it again.");
    co_return;
  }
  engine::log::info("Authentication: check returning user");
  // No value means the lookup failed: the method returns without setting the checked flag, so the
  // next Init asks again. An empty name is an answer too: it marks the check as done but leaves
  // the opt-in flag alone.
  std::optional<std::string> username = co_await RetrieveUsername();
  if (!username) {
    engine::log::info("Authentication: failed to retrieve username while checking for returning user.");
    co_return;
  }
  if (!username->empty()) {
    SetUsernameAndClearPasswordIfChanged(*username);
    set_flag(HAS_OPTED_IN_KEY, true);
    engine::log::info("Authentication: check for returning user; mark opted in");
  }
  set_flag(RETURNING_USER_TOKEN_KEY, true);
  engine::log::info("Authentication: check for returning user marked completed");
}

engine::Task<bool> Authenticator::Authenticate() {
  // Only a run still in progress is shared. A call after the end of a run, even a successful one,
  // starts a new sign-in.
  if (!_authenticationTask || _authenticationTask->is_completed()) {
    _authenticationTask = StartAuthenticationTask(AuthenticationMethod::Standard);
  }
  // The copy keeps this caller on the run it joined, even if the static member is replaced or
  // reset during the wait.
  engine::Task<bool> run = *_authenticationTask;
  bool result = co_await run;
  co_return result;
}

engine::Task<bool> Authenticator::OptInAndAuthenticate() {
  if (!_optInTask || _optInTask->is_completed()) _optInTask = StartOptInAndAuthenticate();
  engine::Task<bool> run = *_optInTask;
  bool result = co_await run;
  co_return result;
}

engine::Task<bool> Authenticator::StartOptInAndAuthenticate() {
  if (!_config) {
    engine::log::error("Authentication: missing service configuration");
    co_return false;
  }
  // Waits out a sign-in in progress, since both runs would clear and write the same stored tokens.
  // Its result and its exceptions have no bearing on the opt-in.
  if (_authenticationTask && !_authenticationTask->is_completed()) {
    engine::Task<bool> running = *_authenticationTask;
    try {
      co_await running;
    } catch (const std::exception&) {
    }
  }
  // The name itself is not used here. The lookup shows that the social platform and the game
  // server answer before the new run clears the stored tokens; an empty name is good enough to go
  // on.
  std::optional<std::string> username = co_await RetrieveUsername();
  if (!username) co_return false;
  // Stored in the shared member, so a call to Authenticate() made during the opt-in joins this run
  // instead of starting its own.
  _authenticationTask = StartAuthenticationTask(AuthenticationMethod::SocialPlatformOptIn);
  engine::Task<bool> run = *_authenticationTask;
  bool ok = co_await run;
  if (!ok) co_return false;
  set_flag(HAS_OPTED_IN_KEY, true);
  co_return true;
}

engine::Task<bool> Authenticator::StartAuthenticationTask(AuthenticationMethod method) {
  // Without a configuration there is no pool and no server to ask.
  if (!_config) {
    engine::log::error("Authentication: missing service configuration");
    co_return false;
  }
  // A copy for the whole run, unaffected by a change to _config during the awaits below.
  const Configuration config = *_config;
  // Must be read before the player id is cleared, as the comparison at the end needs the old
  // value.
  std::string previousId = PlayerId();
  // From here until a run succeeds, IdToken() and PlayerId() return empty text, also after a
  // failure. The refresh token is kept because RefreshAuthentication is about to read it.
  set_secret(ID_TOKEN_KEY, "");
  set_secret(ACCESS_TOKEN_KEY, "");
  set_plain(PLAYER_ID_KEY, "");

  Result result;
  if (method == AuthenticationMethod::SocialPlatformOptIn) {
    result = co_await CustomAuthentication(true);
  } else {
    result = co_await StandardLoginFlow();
  }
  if (!result) {
    engine::log::warning("Authentication: failed to authenticate");
    co_return false;
  }
  // Tokens alone do not complete a sign-in: without a player id this run stores none of them, not
  // even a new refresh token.
  std::optional<std::string> playerId = co_await Service::GetPlayerId(config.gameServicesUrl, result->IdToken);
  if (!playerId) {
    engine::log::warning("Authentication: failed to retrieve player id");
    co_return false;
  }
  set_secret(ID_TOKEN_KEY, result->IdToken);
  set_secret(ACCESS_TOKEN_KEY, result->AccessToken);
  set_plain(PLAYER_ID_KEY, *playerId);
  // A result may come without a refresh token; writing the empty text would wipe the stored one
  // and close the refresh path for later runs.
  if (!result->RefreshToken.empty()) set_secret(REFRESH_TOKEN_KEY, result->RefreshToken);

  // Reads the ID token back from the store, so it has to follow the writes above. A missing id
  // skips the event but does not fail the sign-in.
  std::optional<std::string> cognitoId = GetCognitoUserId();
  if (cognitoId && !cognitoId->empty()) {
    engine::BoxedMap params{{"cognito_id", engine::Boxed(*cognitoId)}};
    Wexmoor::QVPlugins::QVPAnalytics::LogEvent("player_authenticated", &params, false, false);
  }
  engine::log::info("Authentication: completed");
  std::string stored = PlayerId();
  // Going from "p1" to "p1" raises nothing, from "p1" to "p2" raises the event. After a failed run
  // the previous id is empty, so the same player signing in again counts as a change.
  if (!stored.empty() && stored != previousId) OnProfileChanged.raise();
  co_return true;
}

// The order matters: stored credentials come first, and the social platform is turned to when
// neither of them works. Passing false makes that last step depend on an earlier opt-in.
engine::Task<Authenticator::Result> Authenticator::StandardLoginFlow() {
  Result result = co_await RefreshAuthentication();
  if (result) co_return result;
  result = co_await AnonymousAuthentication();
  if (result) co_return result;
  result = co_await CustomAuthentication(false);
  co_return result;
}

engine::Task<Authenticator::Result> Authenticator::RefreshAuthentication() {
  engine::log::warning("Authentication: beginning refresh token authentication flow");
  // A token that fails is not removed, so later runs try it again until a sign-in brings a new
  // one.
  std::string token = RefreshToken();
  if (token.empty()) {
    engine::log::warning("Authentication: won't attempt refresh token authentication; have no refresh token");
    co_return std::nullopt;
  }
  auto client = MakeProvider();
  Result result = co_await TimedSignIn(client->RefreshSignIn(token), client,
                                       "Authentication: successful authentication with refresh token",
                                       "Authentication: failed to authenticate with refresh token");
  co_return result;
}

engine::Task<Authenticator::Result> Authenticator::AnonymousAuthentication() {
  engine::log::warning("Authentication: beginning anonymous authentication flow");
  std::string username = Username();
  if (username.empty()) {
    engine::log::warning("Authentication: won't attempt anonymous authentication; do not have username");
    co_return std::nullopt;
  }
  // Empty when the name came from the server's mapping, because
  // SetUsernameAndClearPasswordIfChanged drops the password of the earlier name. Such an account
  // cannot use this flow and is left to CustomAuthentication.
  std::string password = Password();
  if (password.empty()) {
    engine::log::warning("Authentication: won't attempt anonymous authentication; do not have password");
    co_return std::nullopt;
  }
  auto client = MakeProvider();
  Result result = co_await TimedSignIn(client->SrpSignIn(username, password), client,
                                       "Authentication: successful anonymous authentication",
                                       "Authentication: failed to authenticate anonymously");
  co_return result;
}

engine::Task<Authenticator::Result> Authenticator::CustomAuthentication(bool isOptingIn) {
  engine::log::info("Authentication: beginning custom authentication flow");
  // An opt-in in progress has to pass although the flag is not set yet; it is this flow that sets
  // it.
  if (!HasOptedIn() && !isOptingIn) {
    engine::log::info("Authentication: can't proceed. User has not opted-in.");
    co_return std::nullopt;
  }
  engine::log::info("Authentication: initiation custom authentication");
  // Must come before the requests below, which take Username() as the account to sign in.
  bool exists = co_await EnsureCognitoAccountExists();
  if (!exists) co_return std::nullopt;
  // The account check has logged in to the platform as well but returns only a bool, so the user
  // id and the server-side data are fetched again here.
  auto login = co_await LogInToSocialPlatform();
  const std::optional<std::string>& userId = login.first;
  const std::optional<ServerSideData>& data = login.second;
  if (!data) {
    engine::log::warning("Authentication: can't perform server-side authentication with social platform");
    co_return std::nullopt;
  }
  auto client = MakeProvider();
  std::string error;
  try {
    // The exchange has two steps: the first names the account and yields a challenge, the second
    // returns the platform's token under that challenge's Session. Each step has its own limit of
    // 5 seconds, so together they can take about 10.
    Internal::Auth::Parameters start;
    start["USERNAME"] = Username();
    Internal::Auth::AuthReply challenge =
        co_await WithTimeout(client->InitiateAuth("CUSTOM_AUTH", start, {}), COGNITO_TIMEOUT, client);
    engine::log::info("Authentication: received custom authentication response");
    engine::log::info("Authentication: responding to custom authentication challenge");
    Internal::Auth::Parameters answer;
    answer["USERNAME"] = Username();
    answer["ANSWER"] = MakeCustomFlowAnswerString(*data);
    Internal::Auth::AuthReply reply = co_await WithTimeout(
        client->RespondToAuthChallenge("CUSTOM_CHALLENGE", challenge.Session, answer), COGNITO_TIMEOUT, client);
    engine::log::info("Authentication: received custom authentication challenge response");
    // A reply without a Result brings no tokens and counts as a failure, although nothing was
    // thrown.
    if (reply.Result) {
      set_plain(LAST_SOCIAL_PLATFORM_USER_KEY, userId.value_or(""));
      // Set as soon as the pool accepts the answer, so the opt-in stands even if fetching the
      // player id fails afterwards.
      set_flag(HAS_OPTED_IN_KEY, true);
      engine::log::info("Authentication: successful authentication with social platform");
      co_return reply.Result;
    }
    engine::log::warning("Authentication: failed to authenticate with social platform");
    co_return std::nullopt;
  } catch (const std::exception& e) {
    error = e.what();
  }
  engine::log::warning(error);
  engine::log::warning("Authentication: failed to authenticate with social platform");
  co_return std::nullopt;
}

engine::Task<bool> Authenticator::EnsureCognitoAccountExists() {
  std::optional<std::string> username = co_await RetrieveUsername();
  if (!username) {
    engine::log::warning("Authentication: failed to retrieve username");
    co_return false;
  }
  if (username->empty()) {
    engine::log::info("Authentication: no mapping exists yet");
    // An account already stored on the device is used further; a new one is made only when there
    // is no name at all.
    if (Username().empty()) {
      bool created = co_await CreateAnonymousUser();
      if (!created) {
        engine::log::warning(
            "Authentication: won't attempt custom authentication; no mapping exists and can't create anonymous user");
        co_return false;
      }
    }
    // The account to sign in is the stored one (found or just made); an empty lookup result
    // must not replace its name.
    username = Username();
  }
  // For a name just read from the store this changes nothing, so the password saved by
  // CreateAnonymousUser survives. A different name from the server replaces the stored one and
  // clears the password.
  SetUsernameAndClearPasswordIfChanged(*username);
  co_return true;
}

// Callers depend on the difference between no value, a failed login or lookup, and an empty name,
// which they take as "no mapping exists".
engine::Task<std::optional<std::string>> Authenticator::RetrieveUsername() {
  auto login = co_await LogInToSocialPlatform();
  if (!login.second) co_return std::nullopt;
  if (!_config) co_return std::nullopt;
  std::optional<std::string> username = co_await Service::GetUsername(_config->gameServicesUrl, *login.second);
  co_return username;
}

engine::Task<std::pair<std::optional<std::string>, std::optional<Authenticator::ServerSideData>>>
Authenticator::LogInToSocialPlatform() {
  using Out = std::pair<std::optional<std::string>, std::optional<ServerSideData>>;
  // The result holds both the user id and the server-side data or neither, so callers need to test
  // just the second part.
  std::optional<std::string> userId = co_await SocialPlatform::AuthenticateWithSocialPlatform();
  if (!userId || userId->empty()) {
    engine::log::warning(
        "Authentication: can't perform server-side authentication because local authentication with social platform "
        "failed");
    co_return Out{};
  }
  std::optional<ServerSideData> data = co_await SocialPlatform::AuthenticateServerSide();
  if (!data) {
    engine::log::warning("Authentication: can't perform server-side authentication with social platform");
    co_return Out{};
  }
  co_return Out{userId, data};
}

engine::Task<bool> Authenticator::CreateAnonymousUser() {
  engine::log::warning("Authentication: beginning anonymous user creation");
  std::string username = engine::new_crypto_guid();
  std::string password = engine::new_crypto_guid();
  auto client = MakeProvider();
  Internal::Auth::Parameters attributes;
  attributes["custom:store"] = "google";
  // The task is kept in a variable because the timeout branch at the end attaches a continuation
  // to this same call.
  engine::Task<Internal::Auth::SignUpResult> signUp = client->SignUp(username, password, attributes);
  std::string error;
  bool timedOut = false;
  try {
    co_await WithTimeout(signUp, COGNITO_TIMEOUT, client);
    // Stored only once the pool has confirmed the account, so a failed sign-up leaves no name that
    // AnonymousAuthentication would try in vain.
    SetUsername(username);
    set_secret(PASSWORD_KEY, password);
    engine::log::info("Authentication: successfully created anonymous user");
    co_return true;
  } catch (const TimeoutError& e) {
    // This handler has to stand before the one for std::exception, which would also catch a
    // TimeoutError and leave timedOut false.
    error = e.what();
    timedOut = true;
  } catch (const std::exception& e) {
    error = e.what();
  }
  engine::log::warning("Authentication: failed to create anonymous user");
  engine::log::warning(error);
  if (timedOut) {
    // The pool may still make the account. Keep it when nothing took the name's place since,
    // so it is not orphaned; otherwise drop it. Name and password are stored together or not.
    signUp.continue_with([username, password, client](const engine::Task<Internal::Auth::SignUpResult>& late) {
      // A sign-up that succeeds after 8 seconds arrives here when the method has already returned
      // false. If the account is kept, a later run can sign in with it through
      // AnonymousAuthentication.
      if (!late.is_succeeded()) return;
      if (Username().empty()) {
        SetUsername(username);
        set_secret(PASSWORD_KEY, password);
        engine::log::info("Authentication: kept the anonymous user created after the time limit");
      } else {
        engine::log::warning("Authentication: dropped an anonymous user created after the time limit");
      }
    });
  }
  co_return false;
}

void Authenticator::SetUsernameAndClearPasswordIfChanged(const std::string& username) {
  // The password belongs to the stored name, so it must survive when the name stays the same and
  // be cleared when another takes its place.
  if (Username() == username) return;
  SetUsername(username);
  set_secret(PASSWORD_KEY, "");
}

std::optional<std::string> Authenticator::GetCognitoUserId() {
  std::string token = IdToken();
  if (token.empty()) {
    engine::log::warning("Authentication: GetUserId failed; not authenticated");
    return std::nullopt;
  }
  std::string error;
  try {
    // The payload lies between the first two dots: in "h.p.s" they are at 1 and 3, and substr(2,
    // 1) gives "p". Without a second dot the rest of the token is taken; without any dot the token
    // is refused.
    std::size_t first = token.find('.');
    if (first == std::string::npos) throw std::runtime_error("the token has no payload part");
    std::size_t second = token.find('.', first + 1);
    std::string payload = token.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    std::optional<std::string> text = Base64UrlDecode(payload);
    if (!text) throw std::runtime_error("the token's payload is not valid base64url");
    std::optional<engine::Json> json = engine::parse_json(*text);
    if (!json || !json->is_object()) throw std::runtime_error("the token's payload is not a JSON object");
    std::optional<std::string> sub;
    auto it = json->find("sub");
    if (it != json->end() && it->is_string()) sub = it->get<std::string>();
    // An empty claim is logged but still returned as a value, so callers have to test for empty
    // text as well as for none.
    if (!sub || sub->empty()) engine::log::warning("Authentication: GetCognitoUserId failed");
    return sub;
  } catch (const std::exception& e) {
    error = e.what();
  }
  engine::log::warning(fmt::format("Authentication: exception at GetCognitoUserId: {0}", error));
  return std::nullopt;
}

std::optional<std::string> Authenticator::Base64UrlDecode(const std::string& input) {
  std::string s = input;
  for (char& c : s) {
    if (c == '-') c = '+';
    else if (c == '_') c = '/';
  }
  // Base64url text often comes without its padding, so it is filled up to a multiple of four: "YQ"
  // becomes "YQ==" and decodes to "a", "YWI" becomes "YWI=" and decodes to "ab". A remainder of 1
  // fits no valid encoding and goes to the decoder unpadded.
  if (s.size() % 4 == 2) s += "==";
  else if (s.size() % 4 == 3) s += "=";
  std::optional<std::vector<std::uint8_t>> bytes = engine::base64_decode(s);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

std::string Authenticator::MakeCustomFlowAnswerString(const ServerSideData& serverSideData) {
  // Without a "gpgsToken" entry the answer is empty text, and CustomAuthentication still sends it.
  auto it = serverSideData.find("gpgsToken");
  return it == serverSideData.end() ? std::string() : it->second;
}

std::shared_ptr<UserPoolClient> Authenticator::MakeProvider() {
  // Needs a configuration to be present; the sign-in flows get here through
  // StartAuthenticationTask, which has checked it. Each call makes a new client, shared so that
  // WithTimeout can hold it until a late call ends.
  const Configuration& c = *_config;
  std::string endpoint =
      c.cognitoEndpoint.empty() ? Internal::Auth::user_pool_endpoint_for_region("us-east-1") : c.cognitoEndpoint;
  return std::make_shared<UserPoolClient>(endpoint, c.cognitoUserPoolId, c.cognitoClientId);
}

}  // namespace Quillfen::GameServices::Support
