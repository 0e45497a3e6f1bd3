// Player sign-in end to end over loopback: the sign-in engine against the user-pool stand-in and
// the game-server stand-in, which share one identity directory (signing key, platform accounts).
#include <gtest/gtest.h>

#include "auth_test_support.h"
#include "engine/native/native_bridge.h"
#include "engine/storage/files.h"
#include "engine/support/guid.h"
#include "engine/support/log.h"
#include "game_services/auth/Authentication.h"
#include "game_services/auth/Authenticator.h"
#include "game_services/net/Network.h"
#include "publisher_bridge/QVPCore.h"
#include "stand_ins/native/native_service_layer.h"
#include "stand_ins/server/game_server.h"
#include "stand_ins/userpool/tokens.h"

using Quillfen::GameServices::Authentication;
using Quillfen::GameServices::Core::Support::HttpRequest;
using Quillfen::GameServices::Core::Support::Method;
using Quillfen::GameServices::Core::Support::Network;
using Quillfen::GameServices::Internal::Auth::ProtectedStore;
using Quillfen::GameServices::Internal::Auth::ScriptedSocialPlatform;
using Quillfen::GameServices::Internal::Auth::SocialPlatform;
using Quillfen::GameServices::Internal::Auth::UserPoolClient;
using Quillfen::GameServices::Support::Authenticator;

namespace {

// Carries the state that a player's device and the two servers hold during a test. Authenticator,
// Prefs, ProtectedStore and the native bridge are static, so the constructor sets them up and the
// destructor takes them down. A test calls restart() to act out a later launch over the same
// files, or new_device() to begin with none. log_ listens for the whole test, so its lines add up
// over launches unless the test clears it.
class SignIn : public auth_test::PoolFixture {
 protected:
  SignIn() {
    // Switched on again as the destructor's last step, since the setting outlives the fixture.
    engine::log::set_stderr_enabled(false);
    server_.start();
    // Sharing the directory lets the game server check the tokens that the pool signed.
    server_.use_identity(directory_);
    configure(false);
    restart();
  }
  ~SignIn() override {
    // Must run first, while the journals, the stores and the log it searches are still there.
    expect_no_secrets();
    SocialPlatform::SetProvider(nullptr);
    Authenticator::ResetForTests();
    Network::SetAuthenticator(nullptr);
    engine::native::NativeBridge::install(nullptr);
    Wexmoor::QVPlugins::reset_service_layer();
    server_.stop();
    engine::log::set_stderr_enabled(true);
  }

  // The phone's configuration section "gameServices" points at both stand-ins.
  void configure(bool optInByDefault) {
    stand_ins::NativeSettings settings;
    settings.configurations["gameServices"] =
        auth_test::sign_in_section(server_.base_url(), auth_test::test_identity_settings(), pool_->url(), optInByDefault);
    // The old service layer is reset before the new one is created and installed. layer_ shares
    // ownership, so tests can read its journal later.
    Wexmoor::QVPlugins::reset_service_layer();
    layer_ = stand_ins::NativeServiceLayer::create(std::move(settings));
    engine::native::NativeBridge::install(layer_);
  }

  // A new launch of the game: stores read again from their files, no run in memory.
  void restart() {
    // Must come before the resets: the values are read from the running store, and later sign-ins
    // may replace them.
    remember_secrets();
    Authenticator::ResetForTests();
    engine::Prefs::reset_for_tests();
    ProtectedStore::reset_for_tests();
    profile_changes_ = 0;
    // Added anew after ResetForTests(), which has to drop the earlier handler; one left over would
    // count each change twice. The counter starts at zero, so it covers a single launch.
    Authenticator::OnProfileChanged.add([this] { ++profile_changes_; });
  }

  // A new installation on another device: empty data folder.
  void new_device() {
    remember_secrets();
    engine::Prefs::reset_for_tests();
    ProtectedStore::reset_for_tests();
    // Memory is reset before the files go. restart() then resets again, because its own
    // remember_secrets() has read the emptied store by that time.
    for (const auto& entry : std::filesystem::directory_iterator(data_)) std::filesystem::remove_all(entry.path());
    restart();
  }

  void platform_account(const char* userId, const char* code) {
    SocialPlatform::SetProvider(std::make_shared<ScriptedSocialPlatform>(userId, code));
  }

  // Init's own result says nothing about success, so a sign-in counts as successful when there is
  // a player id afterwards.
  bool init() {
    auto t = Authenticator::Init();
    drive(t);
    t.result();
    return !Authenticator::PlayerId().empty();
  }
  bool authenticate() {
    auto t = Authenticator::Authenticate();
    drive(t);
    return t.result();
  }
  bool opt_in() {
    auto t = Authentication::SocialLoginOptIn();
    drive(t);
    return t.result();
  }

  // A pool account made on this device beforehand, with its name and password stored.
  void stored_account(const std::string& username, const std::string& password) {
    auto s = auth_test::test_identity_settings();
    UserPoolClient client(pool_->url(), s.pool_id, s.client_id);
    // The pool always gets "right-password-1", while the password argument only goes into the
    // device's store. Passing "wrong-password" thus makes an account that exists but whose stored
    // password is refused.
    auto up = client.SignUp(username, "right-password-1", {});
    drive(up);
    engine::Prefs::set_string(Authenticator::USERNAME_KEY, username);
    // Both stores are saved, so the account also survives a restart(), which reads them again from
    // their files.
    engine::Prefs::save();
    ProtectedStore::SetString(Authenticator::PASSWORD_KEY, password);
    ProtectedStore::Save();
  }

  // The pool keeps its next reply to the operation until release_held().
  void hold_next(const std::string& operation) {
    stand_ins::PoolScript hold;
    hold.hold = true;
    hold.times = 1;
    pool_->script(operation, hold);
  }

  // Picks the logEvent calls with five arguments whose second is the event name. The third holds
  // the event's parameters as JSON text, hence the parse.
  std::vector<engine::OrderedJson> authenticated_events() {
    std::vector<engine::OrderedJson> out;
    for (auto& c : layer_->journal().calls("logEvent")) {
      const auto& args = c["args"];
      if (args.size() == 5 && args[1] == "player_authenticated") out.push_back(engine::OrderedJson::parse(args[2].get<std::string>()));
    }
    return out;
  }

  // Verifies the token instead of just decoding it, so one with another key or of another kind
  // gives an empty string.
  std::string sub_of_id_token() {
    auto claims = stand_ins::verify_token(Authenticator::IdToken(), "test-signing-key", "id");
    return claims ? claims->value("sub", "") : "";
  }

  // Counts lines that match in full since the log was last cleared, not since the last restart().
  // A line logged once in each of two launches gives 2.
  int count(const std::string& line) const {
    int n = 0;
    for (const auto& t : log_.texts()) n += t == line;
    return n;
  }

  void remember_secrets() {
    for (const char* key : {Authenticator::PASSWORD_KEY, Authenticator::ID_TOKEN_KEY, Authenticator::ACCESS_TOKEN_KEY,
                            Authenticator::REFRESH_TOKEN_KEY}) {
      std::string v = ProtectedStore::GetString(key);
      // Empty values are left out because an empty pattern is found at position 0 of any text and
      // would fail every check.
      if (!v.empty()) secrets_.push_back(v);
    }
  }

  // Passwords, tokens (JWTs begin "eyJ") and platform codes reach no stored preference, journal
  // or log line.
  void expect_no_secrets() {
    remember_secrets();
    // Writes pending preferences out first, so the file searched below holds the latest values.
    engine::Prefs::save();
    std::vector<std::pair<std::string, std::string>> places;
    places.emplace_back("prefs", engine::read_all_text(engine::Prefs::file_path()).value_or(""));
    for (const auto& line : pool_->journal()) places.emplace_back("pool journal", line);
    for (const auto& line : server_.journal()) places.emplace_back("server journal", engine::to_json_text(line));
    for (const auto& c : layer_->journal().calls()) places.emplace_back("native journal", engine::to_json_text(c));
    for (const auto& line : log_.texts()) places.emplace_back("log", line);
    // The fixed prefixes added below also catch a token or code that was replaced between two
    // calls of remember_secrets() and so never got into secrets_.
    std::vector<std::string> patterns = secrets_;
    patterns.push_back("eyJ");
    patterns.push_back("server-code-");
    for (const auto& [where, text] : places) {
      for (const auto& p : patterns) EXPECT_EQ(text.find(p), std::string::npos) << where << ": " << text;
    }
  }

  engine::LogCapture log_;
  stand_ins::GameServer server_;
  std::shared_ptr<stand_ins::NativeServiceLayer> layer_;
  std::vector<std::string> secrets_;
  int profile_changes_ = 0;
};

// Every way in falls away in turn: no mapped user, no refresh token, no user name and no opt-in. A
// count of exactly 1 shows that each step ran and was not repeated, and the empty pool shows that
// no account was made without consent.
TEST_F(SignIn, FreshInstallWithNoPlatformAccountEndsWithNoAccount) {
  EXPECT_FALSE(init());
  for (const char* line : {"Authentication: using configuration from 'gameServices'", "Authentication: check returning user",
                           "Authentication: failed to retrieve username while checking for returning user.",
                           "Authentication: won't attempt refresh token authentication; have no refresh token",
                           "Authentication: won't attempt anonymous authentication; do not have username",
                           "Authentication: can't proceed. User has not opted-in.", "Authentication: failed to authenticate"}) {
    EXPECT_EQ(count(line), 1) << line;
  }
  EXPECT_EQ(pool_->user_count(), 0u);
  EXPECT_TRUE(authenticated_events().empty());
  EXPECT_EQ(profile_changes_, 0);
}

// The configuration is loaded by Init, so without it the answer must be false before any call
// reaches the pool.
TEST_F(SignIn, WithoutInitTheSignInAnswersFalse) {
  EXPECT_FALSE(authenticate());
  EXPECT_EQ(count("Authentication: missing service configuration"), 1);
  EXPECT_EQ(pool_->call_count("InitiateAuth"), 0u);
}

// One account followed over three launches. The log is not cleared between them, so each count of
// 1 also says that the other launches did not log that line.
TEST_F(SignIn, AccountOverLaunchesOptInRefreshThenPassword) {
  platform_account("platform-player-1", "server-code-1");
  EXPECT_FALSE(init());  // no mapping yet and not opted in
  EXPECT_EQ(count("Authentication: check for returning user marked completed"), 1);

  // Opt-in: no mapping (404), a new account, the custom challenge, the player id.
  ASSERT_TRUE(opt_in());
  std::string username = engine::Prefs::get_string(Authenticator::USERNAME_KEY);
  EXPECT_TRUE(engine::is_guid_text(username));
  EXPECT_TRUE(pool_->has_user(username));
  EXPECT_EQ(count("Authentication: no mapping exists yet"), 1);
  EXPECT_EQ(count("Authentication: successfully created anonymous user"), 1);
  EXPECT_EQ(count("Authentication: successful authentication with social platform"), 1);
  EXPECT_TRUE(Authentication::HasOptedIn());
  EXPECT_EQ(Authenticator::SocialPlatformUserId(), "platform-player-1");
  std::string player = Authentication::PlayerId();
  // rfind with position 0 looks only at the start, so this checks the prefix.
  EXPECT_EQ(player.rfind("player-", 0), 0u);
  ASSERT_EQ(authenticated_events().size(), 1u);
  EXPECT_EQ(authenticated_events()[0], (engine::OrderedJson{{"cognito_id", sub_of_id_token()}}));
  EXPECT_EQ(Authenticator::GetCognitoUserId(), sub_of_id_token());
  // The player id went from empty to a value. After the next restart() the same id comes back, so
  // the count stays 0.
  EXPECT_EQ(profile_changes_, 1);
  std::string refresh = ProtectedStore::GetString(Authenticator::REFRESH_TOKEN_KEY);
  EXPECT_FALSE(refresh.empty());

  // The next launch signs in by refresh token: the same player, no profile change, and the
  // refresh token kept (the pool sends no new one).
  restart();
  EXPECT_TRUE(init());
  EXPECT_EQ(count("Authentication: already checked for returning user. Not gonna do it again."), 1);
  EXPECT_EQ(count("Authentication: successful authentication with refresh token"), 1);
  EXPECT_EQ(Authentication::PlayerId(), player);
  EXPECT_EQ(profile_changes_, 0);
  EXPECT_EQ(ProtectedStore::GetString(Authenticator::REFRESH_TOKEN_KEY), refresh);

  // A rejected refresh token: the stored password signs in by SRP.
  pool_->revoke_refresh_tokens();
  restart();
  EXPECT_TRUE(init());
  EXPECT_EQ(count("NotAuthorizedException: Invalid Refresh Token"), 1);
  EXPECT_EQ(count("Authentication: failed to authenticate with refresh token"), 1);
  EXPECT_EQ(count("Authentication: successful anonymous authentication"), 1);
  EXPECT_EQ(Authentication::PlayerId(), player);
  // The password sign-in brought a new refresh token, which replaced the revoked one.
  EXPECT_NE(ProtectedStore::GetString(Authenticator::REFRESH_TOKEN_KEY), refresh);
}

// The platform account is all that the two devices share. The mapping gives the second one the
// user name but not the password, so the password step is skipped and the platform sign-in has to
// finish the job. A user count of 1 shows that it joined the existing account and made no second
// one.
TEST_F(SignIn, SecondDeviceAdoptsTheMappedAccountAndItsPlayer) {
  platform_account("platform-player-1", "server-code-1");
  init();
  ASSERT_TRUE(opt_in());
  std::string username = engine::Prefs::get_string(Authenticator::USERNAME_KEY);
  std::string player = Authentication::PlayerId();

  new_device();
  platform_account("platform-player-1", "server-code-1");
  EXPECT_TRUE(init());
  EXPECT_EQ(count("Authentication: check for returning user; mark opted in"), 1);
  EXPECT_EQ(count("Authentication: won't attempt anonymous authentication; do not have password"), 1);
  EXPECT_EQ(engine::Prefs::get_string(Authenticator::USERNAME_KEY), username);
  EXPECT_EQ(Authentication::PlayerId(), player);
  EXPECT_EQ(pool_->user_count(), 1u);
  EXPECT_EQ(profile_changes_, 1);
}

TEST_F(SignIn, WrongPasswordAndUnknownUserFail) {
  struct Case {
    const char* username;
    const char* password;
    const char* error;
  } cases[] = {{"known-user", "wrong-password", "NotAuthorizedException: Incorrect username or password."},
               {"ghost-user", "any-password", "UserNotFoundException: User does not exist."}};
  // Registers known-user in the pool; ghost-user is never registered. With no platform account and
  // no opt-in, nothing can take over when the password step fails.
  stored_account("known-user", "wrong-password");
  for (const Case& c : cases) {
    engine::Prefs::set_string(Authenticator::USERNAME_KEY, c.username);
    engine::Prefs::save();
    ProtectedStore::SetString(Authenticator::PASSWORD_KEY, c.password);
    ProtectedStore::Save();
    restart();
    // Cleared for each case, because both log the same failure lines and each must count 1.
    log_.clear();
    EXPECT_FALSE(init()) << c.username;
    EXPECT_EQ(count(c.error), 1) << c.username;
    EXPECT_EQ(count("Authentication: failed to authenticate anonymously"), 1);
    EXPECT_EQ(count("Authentication: failed to authenticate"), 1);
    EXPECT_EQ(Authenticator::IdToken(), "");
  }
}

TEST_F(SignIn, ConcurrentCallersShareOneSignInAndA401SignsInOnceMore) {
  stored_account("known-user", "right-password-1");
  ASSERT_TRUE(init());
  std::size_t calls = pool_->call_count("InitiateAuth");
  // All three are started before any is driven, so they overlap and have to share one run.
  std::vector<engine::Task<bool>> callers = {Authenticator::Authenticate(), Authenticator::Authenticate(),
                                             Authenticator::Authenticate()};
  for (auto& t : callers) drive(t);
  for (auto& t : callers) EXPECT_TRUE(t.result());
  EXPECT_EQ(pool_->call_count("InitiateAuth"), calls + 1);  // one refresh for all three
  EXPECT_EQ(profile_changes_, 1);                           // the player id did not change again

  // The request layer's 401: one new sign-in, then the request again with the new token.
  stand_ins::RouteStep unauthorized;
  unauthorized.status = 401;
  // The script has one step, so only the first request gets 401; the repeated one reaches the real
  // route.
  server_.script_route("GET /v1/player/data", std::vector<stand_ins::RouteStep>{unauthorized});
  HttpRequest request(Method::Get, server_.base_url() + "/v1/player/data");
  request.WithAuthentication().WithAppStoreHeaders();
  auto reply = Network::RequestString(request);
  drive(reply);
  EXPECT_EQ(reply.result()->HttpStatusCode, 404);  // no record stored: the second send got through
  // One call for the three shared callers and one for the 401: if calls was 1, the totals are 2
  // and then 3.
  EXPECT_EQ(pool_->call_count("InitiateAuth"), calls + 2);
}

TEST_F(SignIn, APoolThatAnswersAfterFiveSecondsFailsTheStepAndChangesNothingLate) {
  stored_account("known-user", "right-password-1");
  hold_next("InitiateAuth");
  auto t = Authenticator::Init();
  // Waits until the pool really holds the reply, so that driving the task to its end runs into the
  // time limit.
  drive_until_held(1);
  drive(t);
  EXPECT_EQ(count("The operation has timed out."), 1);
  EXPECT_EQ(count("Authentication: failed to authenticate anonymously"), 1);
  pool_->release_held();
  // Lets the late reply arrive before anything is checked. The ten further steps give work queued
  // by its arrival a chance to run; without them a late change could go unseen.
  for (int i = 0; i < 100000 && Quillfen::GameServices::Internal::Auth::CurlPoolTransport::in_flight() > 0; ++i) step();
  for (int i = 0; i < 10; ++i) step();
  EXPECT_EQ(Authenticator::IdToken(), "");
  EXPECT_EQ(Authenticator::PlayerId(), "");
}

// A sign-up answered after the time limit keeps its account when no user name was stored since,
// and drops it when one was.
TEST_F(SignIn, ALateSignUpIsKeptWholeOrDropped) {
  for (bool nameStoredMeanwhile : {false, true}) {
    new_device();
    // Each pass has its own platform player, so the second cannot find an account that the first
    // one mapped.
    platform_account(nameStoredMeanwhile ? "platform-player-2" : "platform-player-1",
                     nameStoredMeanwhile ? "server-code-2" : "server-code-1");
    init();
    hold_next("SignUp");
    auto t = Authentication::SocialLoginOptIn();
    drive_until_held(1);
    drive(t);
    EXPECT_FALSE(t.result());
    // The log runs on over both passes, so the failure line adds up: 1 after the first, 2 after
    // the second.
    EXPECT_EQ(count("Authentication: failed to create anonymous user"), nameStoredMeanwhile ? 2 : 1);
    if (nameStoredMeanwhile) {
      // Stored while the reply is still held, so the late sign-up finds the name already taken on
      // this device.
      engine::Prefs::set_string(Authenticator::USERNAME_KEY, "someone-else");
    }
    pool_->release_held();
    const char* expected = nameStoredMeanwhile ? "Authentication: dropped an anonymous user created after the time limit"
                                               : "Authentication: kept the anonymous user created after the time limit";
    for (int i = 0; i < 100000 && count(expected) == 0; ++i) step();
    EXPECT_EQ(count(expected), 1);
    std::string username = engine::Prefs::get_string(Authenticator::USERNAME_KEY);
    if (nameStoredMeanwhile) {
      EXPECT_EQ(username, "someone-else");
    } else {
      EXPECT_TRUE(pool_->has_user(username));
      EXPECT_FALSE(ProtectedStore::GetString(Authenticator::PASSWORD_KEY).empty());
      // The kept account signs in with its password.
      ASSERT_TRUE(authenticate());
    }
  }
}

TEST_F(SignIn, AnIdTokenThatCannotBeReadStillSignsInWithoutTheEvent) {
  server_.use_identity(nullptr);  // the server takes any bearer token here
  // The first token has no dots and so no second part. The second has a payload of five
  // characters, and base64url text can't have a length that leaves 1 when divided by 4.
  struct Case {
    const char* token;
    const char* error;
  } cases[] = {{"tokenwithoutdots", "the token has no payload part"},
               {"head.abcde.sig", "the token's payload is not valid base64url"}};
  stored_account("known-user", "right-password-1");
  for (const Case& c : cases) {
    stand_ins::PoolScript odd;
    odd.id_token = c.token;
    pool_->script("RespondToAuthChallenge", odd);
    // Without a refresh token the run takes the password path, whose last step is the operation
    // scripted above. Otherwise the second case could sign in by the first one's refresh token.
    ProtectedStore::SetString(Authenticator::REFRESH_TOKEN_KEY, "");
    ProtectedStore::Save();
    restart();
    EXPECT_TRUE(init()) << c.token;
    EXPECT_EQ(count(std::string("Authentication: exception at GetCognitoUserId: ") + c.error), 1);
    EXPECT_TRUE(authenticated_events().empty());
  }
  secrets_.clear();  // the odd tokens are not secrets worth hunting
  // The destructor calls remember_secrets() once more and would take the last odd token from the
  // store again, so it is blanked too.
  ProtectedStore::SetString(Authenticator::ID_TOKEN_KEY, "");
}

// Whatever keeps the player id from arriving fails the run: 204 is a success status but brings no
// body, 500 brings an error text, and a dropped connection is logged as status 0.
TEST_F(SignIn, PlayerIdAnswersThatFailTheRun) {
  struct Case {
    stand_ins::RouteStep step;
    const char* line;
  } cases[3];
  cases[0].step.status = 204;
  cases[0].step.body = "";
  cases[0].line = "Authentication: request failed: [204]";
  cases[1].step.status = 500;
  cases[1].step.body = "boom";
  cases[1].line = "Authentication: request failed: [500] boom";
  cases[2].step.drop = true;
  cases[2].line = "Authentication: request failed: [0]";
  stored_account("known-user", "right-password-1");
  for (const Case& c : cases) {
    server_.script_route("GET /v1/auth/me", std::vector<stand_ins::RouteStep>{c.step});
    restart();
    log_.clear();
    EXPECT_FALSE(init()) << c.line;
    EXPECT_EQ(count(c.line), 1) << c.line;
    EXPECT_EQ(count("Authentication: failed to retrieve player id"), 1);
    // The pool had already accepted the sign-in, yet without a player id no token may remain in
    // use.
    EXPECT_EQ(Authenticator::IdToken(), "");
  }
}

TEST_F(SignIn, ATamperedProtectedStoreLosesTheSecretsButTheOptedInPlayerSignsInAgain) {
  platform_account("platform-player-1", "server-code-1");
  init();
  ASSERT_TRUE(opt_in());
  std::string player = Authentication::PlayerId();
  // The restart comes before the damage: contents still in memory would hide the changed file from
  // the next sign-in.
  restart();
  auto bytes = *engine::read_all_bytes(ProtectedStore::file_path());
  // Flips a single bit in the middle of the file; for 200 bytes that is the byte at index 100.
  bytes[bytes.size() / 2] ^= 0x40;
  engine::write_all_bytes(ProtectedStore::file_path(), bytes);
  EXPECT_TRUE(init());
  EXPECT_EQ(count("ProtectedStore: the stored secrets could not be read (damaged or tampered); starting empty"), 1);
  // Two over the whole test: the first launch had no refresh token yet, and the launch after the
  // damage had lost it.
  EXPECT_EQ(count("Authentication: won't attempt refresh token authentication; have no refresh token"), 2);
  // The user name is kept in Prefs, outside the damaged file, and the platform account leads back
  // to the same player.
  EXPECT_EQ(Authentication::PlayerId(), player);
}

TEST_F(SignIn, OptInByDefaultRunsTheOptInSignIn) {
  // Replaces the configuration installed by the constructor, which has the default off; this must
  // happen before init() reads it.
  configure(true);
  platform_account("platform-player-1", "server-code-1");
  EXPECT_TRUE(init());
  EXPECT_TRUE(Authentication::HasOptedIn());
  // The opt-in sign-in is taken directly, without trying a refresh token first.
  EXPECT_EQ(count("Authentication: beginning refresh token authentication flow"), 0);
}

}  // namespace
