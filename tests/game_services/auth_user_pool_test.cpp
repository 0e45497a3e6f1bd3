// The user-pool client against the stand-in over loopback.
#include <gtest/gtest.h>

#include "auth_test_support.h"
#include "engine/support/base64.h"
#include "engine/support/json.h"
#include "game_services/auth/user_pool_client.h"
#include "stand_ins/userpool/tokens.h"

using namespace Quillfen::GameServices::Internal::Auth;

namespace {

// Adds a client bound to the fixture's running pool and two ways to finish a call: result_of where
// success is expected and error_of where a refusal is. Both step the engine until the task
// completes, so the tests read as straight-line code.
class UserPoolClientTest : public auth_test::PoolFixture {
 protected:
  UserPoolClient client() {
    auto s = auth_test::test_identity_settings();
    return UserPoolClient(pool_->url(), s.pool_id, s.client_id);
  }

  template <class T>
  T result_of(const engine::Task<T>& task) {
    // The task must be complete before its result is read. A failed task throws from result(),
    // which ends the test with a failure instead of handing back a half-filled value.
    drive(task);
    return task.result();
  }

  // The pool error a failed task carries.
  template <class T>
  std::string error_of(const engine::Task<T>& task) {
    // Folds type and message into one text, such as "UserNotFoundException: User does not exist.",
    // so a single comparison checks both. Success gives "no error"; exceptions of other types pass
    // through to the test.
    drive(task);
    try {
      task.result();
    } catch (const UserPoolError& e) {
      return e.type() + ": " + e.message();
    }
    return "no error";
  }
};

TEST_F(UserPoolClientTest, SignUpSrpSignInAndRefresh) {
  UserPoolClient c = client();
  SignUpResult up = result_of(c.SignUp("alice", "alice-password", {{"custom:store", "google"}}));
  EXPECT_TRUE(up.UserConfirmed);
  EXPECT_EQ(up.HttpStatus, 200);

  AuthenticationResult signed_in = result_of(c.SrpSignIn("alice", "alice-password"));
  EXPECT_FALSE(signed_in.RefreshToken.empty());
  EXPECT_EQ(signed_in.TokenType, "Bearer");
  auto claims = stand_ins::verify_token(signed_in.IdToken, "test-signing-key", "id");
  ASSERT_TRUE(claims);
  // The id handed out at sign-up and the custom attribute sent with it must both come back inside
  // the signed token.
  EXPECT_EQ((*claims)["sub"], up.UserSub);
  EXPECT_EQ((*claims)["custom:store"], "google");
  EXPECT_EQ((*claims)["cognito:username"], "alice");
  // The same token must fail under another key and when presented as the other kind, so both the
  // signature and the token's use are checked.
  EXPECT_FALSE(stand_ins::verify_token(signed_in.IdToken, "another-key", "id"));
  EXPECT_FALSE(stand_ins::verify_token(signed_in.IdToken, "test-signing-key", "access"));

  // A refresh answers new ID and access tokens and no new refresh token.
  AuthenticationResult refreshed = result_of(c.RefreshSignIn(signed_in.RefreshToken));
  EXPECT_TRUE(refreshed.RefreshToken.empty());
  EXPECT_TRUE(stand_ins::verify_token(refreshed.AccessToken, "test-signing-key", "access"));
}

// The product's transport: the engine's web requests, pumped by the frame loop.
TEST_F(UserPoolClientTest, OverTheEnginesWebRequests) {
  auto s = auth_test::test_identity_settings();
  // Passing a transport here bypasses the threaded default that the fixture installs.
  UserPoolClient c(pool_->url(), s.pool_id, s.client_id, std::make_shared<EngineNetPoolTransport>());
  result_of(c.SignUp("gina", "gina-password", {}));
  AuthenticationResult r = result_of(c.SrpSignIn("gina", "gina-password"));
  EXPECT_TRUE(stand_ins::verify_token(r.IdToken, "test-signing-key", "id"));
  EXPECT_EQ(error_of(c.SrpSignIn("gina", "wrong-password")), "NotAuthorizedException: Incorrect username or password.");
  // The refresh token is still good, so only the lost connection can fail this call. Searching
  // with rfind from position 0 tests the prefix alone, as the rest of the message is left open.
  pool_->stop();
  EXPECT_EQ(error_of(c.RefreshSignIn(r.RefreshToken)).rfind("NetworkError: ", 0), 0u);
}

TEST_F(UserPoolClientTest, PoolErrorsByName) {
  UserPoolClient c = client();
  result_of(c.SignUp("bob", "bob-password", {}));
  // The name alone decides the clash: a different password does not make it a new user.
  EXPECT_EQ(error_of(c.SignUp("bob", "other-password", {})), "UsernameExistsException: User already exists");
  EXPECT_EQ(error_of(c.SrpSignIn("bob", "wrong-password")), "NotAuthorizedException: Incorrect username or password.");
  EXPECT_EQ(error_of(c.SrpSignIn("nobody", "x-password")), "UserNotFoundException: User does not exist.");
  EXPECT_EQ(error_of(c.RefreshSignIn("not-a-token")), "NotAuthorizedException: Invalid Refresh Token");
  AuthenticationResult ok = result_of(c.SrpSignIn("bob", "bob-password"));
  // Revoking acts on tokens already handed out. The refused token gets the same answer as text
  // that was never a token.
  pool_->revoke_refresh_tokens();
  EXPECT_EQ(error_of(c.RefreshSignIn(ok.RefreshToken)), "NotAuthorizedException: Invalid Refresh Token");
  UserPoolClient other(pool_->url(), "us-east-1_TestPool1", "unknownclient");
  EXPECT_EQ(error_of(other.SrpSignIn("bob", "bob-password")),
            "ResourceNotFoundException: User pool client unknownclient does not exist.");
  // An empty request (no flow) is refused by the pool.
  EXPECT_EQ(error_of(c.InitiateAuth("", {}, {})), "InvalidParameterException: Missing required parameter AuthFlow");
}

TEST_F(UserPoolClientTest, CustomChallengeChecksThePlatformCode) {
  UserPoolClient c = client();
  result_of(c.SignUp("carol", "carol-password", {}));
  // The first call yields a challenge and a session, and the answer must carry that session back
  // to be matched with this attempt.
  AuthReply start = result_of(c.InitiateAuth("CUSTOM_AUTH", {{"USERNAME", "carol"}}, {}));
  EXPECT_EQ(start.ChallengeName, "CUSTOM_CHALLENGE");
  EXPECT_EQ(error_of(c.RespondToAuthChallenge("CUSTOM_CHALLENGE", start.Session,
                                              {{"USERNAME", "carol"}, {"ANSWER", "not-a-code"}})),
            "NotAuthorizedException: Incorrect username or password.");
  // A session answers once.
  EXPECT_EQ(error_of(c.RespondToAuthChallenge("CUSTOM_CHALLENGE", start.Session,
                                              {{"USERNAME", "carol"}, {"ANSWER", "server-code-1"}})),
            "NotAuthorizedException: Invalid session for the user.");
  // A right code could not rescue the first session, since the wrong answer had used it up. A
  // fresh start is needed before the same code is accepted.
  AuthReply again = result_of(c.InitiateAuth("CUSTOM_AUTH", {{"USERNAME", "carol"}}, {}));
  AuthReply done = result_of(c.RespondToAuthChallenge("CUSTOM_CHALLENGE", again.Session,
                                                      {{"USERNAME", "carol"}, {"ANSWER", "server-code-1"}}));
  ASSERT_TRUE(done.Result);
  // The successful answer also links the code to carol in the directory, which the attempt by dave
  // below depends on.
  EXPECT_EQ(directory_->username_for_code("server-code-1"), "carol");
  // The linked code no longer answers for another user.
  result_of(c.SignUp("dave", "dave-password", {}));
  AuthReply dave = result_of(c.InitiateAuth("CUSTOM_AUTH", {{"USERNAME", "dave"}}, {}));
  EXPECT_EQ(error_of(c.RespondToAuthChallenge("CUSTOM_CHALLENGE", dave.Session,
                                              {{"USERNAME", "dave"}, {"ANSWER", "server-code-1"}})),
            "NotAuthorizedException: Incorrect username or password.");
}

TEST_F(UserPoolClientTest, ScriptedFailureAndUnreachablePool) {
  UserPoolClient c = client();
  stand_ins::PoolScript fail;
  fail.fail_status = 500;
  // Only the first SignUp fails. The identical second call succeeding also shows that the failed
  // one created no user, or it would answer UsernameExistsException.
  fail.times = 1;
  pool_->script("SignUp", fail);
  EXPECT_EQ(error_of(c.SignUp("erin", "erin-password", {})), "InternalErrorException: Internal server error.");
  EXPECT_EQ(error_of(c.SignUp("erin", "erin-password", {})), "no error");
  pool_->stop();
  EXPECT_EQ(error_of(c.SrpSignIn("erin", "erin-password")).rfind("NetworkError: ", 0), 0u);
}

// Secrets never reach the journal: passwords, SRP values, claims, tokens, sessions and codes.
TEST_F(UserPoolClientTest, JournalMasksSecrets) {
  UserPoolClient c = client();
  // The calls run password sign-in, refresh and the custom challenge, so that each kind of secret
  // searched for below has really crossed the wire.
  result_of(c.SignUp("frank", "frank-password", {}));
  AuthenticationResult r = result_of(c.SrpSignIn("frank", "frank-password"));
  result_of(c.RefreshSignIn(r.RefreshToken));
  AuthReply start = result_of(c.InitiateAuth("CUSTOM_AUTH", {{"USERNAME", "frank"}}, {}));
  result_of(c.RespondToAuthChallenge("CUSTOM_CHALLENGE", start.Session,
                                     {{"USERNAME", "frank"}, {"ANSWER", "server-code-2"}}));
  std::string all;
  for (const std::string& line : pool_->journal()) {
    // Masking must leave each journal line valid JSON.
    ASSERT_TRUE(engine::parse_json(line)) << line;
    all += line;
  }
  // Guards against an empty journal, in which the searches for secrets below would pass without
  // proving anything.
  EXPECT_NE(all.find("\"InitiateAuth\""), std::string::npos);
  // These values must be filled by the calls above: an empty one would be found at position 0 and
  // fail the check.
  for (const std::string& secret : {std::string("frank-password"), r.IdToken, r.AccessToken, r.RefreshToken,
                                    start.Session, std::string("server-code-2")}) {
    EXPECT_EQ(all.find(secret), std::string::npos);
  }
  for (const char* key : {"SRP_A", "SRP_B", "SALT", "SECRET_BLOCK", "PASSWORD_CLAIM_SIGNATURE"}) {
    // The key must still be there with its value replaced, so leaving the field out of the journal
    // does not count as masking.
    std::string k = std::string("\"") + key + "\":\"***\"";
    EXPECT_NE(all.find(k), std::string::npos) << key;
  }
}

// Reply shapes that must fail as InvalidResponse, never crash or pass as success.
TEST(UserPoolReplies, MalformedRepliesAreErrors) {
  // The status is 200 throughout, so the shape of the body alone must cause the error. The bodies
  // range from no JSON and a non-object, through missing fields, to values of the wrong type, such
  // as a numeric AccessToken beside a valid IdToken.
  for (const char* body : {"", "[]", "{}", "{\"AuthenticationResult\":7}", "{\"AuthenticationResult\":{}}",
                           "{\"ChallengeName\":5}", "{\"ChallengeName\":\"X\",\"ChallengeParameters\":{\"a\":1}}",
                           "{\"AuthenticationResult\":{\"IdToken\":\"i\",\"AccessToken\":2}}"}) {
    PoolHttpReply reply{200, body, ""};
    try {
      parse_auth_reply(reply);
      // Without this a parser that quietly accepted the body would pass, since the check on the
      // type runs only in the catch block.
      ADD_FAILURE() << body;
    } catch (const UserPoolError& e) {
      EXPECT_EQ(e.type(), "InvalidResponse") << body;
    }
  }
  // The type is what follows the '#', so a namespace prefix does not disturb comparisons by name.
  PoolHttpReply error{400, "{\"__type\":\"com.amazon#NotAuthorizedException\",\"message\":\"m\"}", ""};
  try {
    parse_auth_reply(error);
  } catch (const UserPoolError& e) {
    EXPECT_EQ(e.type(), "NotAuthorizedException");
  }
  // The text "yes" where a boolean belongs is refused, not read as true.
  PoolHttpReply up{200, "{\"UserConfirmed\":\"yes\",\"UserSub\":\"s\"}", ""};
  EXPECT_THROW(parse_sign_up_reply(up), UserPoolError);
}

}  // namespace
