#pragma once
// The sign-in engine: the player's user-pool account, its tokens and the game-server player id,
// kept across launches. Secrets (the password and the three tokens) live in the protected
// store; the other keys in the engine's stored preferences; every write is saved at once.
// Sign-ins are single-flight: callers that arrive while a run is in progress share it.
// Everything runs on the main thread.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/async/task.h"
#include "engine/core/event.h"
#include "game_services/auth/SocialPlatform.h"
#include "game_services/auth/user_pool_client.h"
#include "game_services/net/IAuthenticator.h"

namespace Quillfen::GameServices::Support {

enum class AuthenticationMethod { Standard = 0, SocialPlatformOptIn = 1 };

class Authenticator {
 public:
  struct Configuration {
    std::string gameServicesUrl;
    std::string cognitoClientId;
    std::string cognitoUserPoolId;
    bool optInByDefault = false;
    // Where the user pool is reached; empty: the pool's address in US East (N. Virginia).
    std::string cognitoEndpoint;
    bool IsValid() const { return !gameServicesUrl.empty() && !cognitoClientId.empty() && !cognitoUserPoolId.empty(); }
  };

  static constexpr const char* USERNAME_KEY = "qf_cognito_username";
  static constexpr const char* PASSWORD_KEY = "qf_cognito_password";
  static constexpr const char* ID_TOKEN_KEY = "qf_cognito_id_token";
  static constexpr const char* ACCESS_TOKEN_KEY = "qf_cognito_access_token";
  static constexpr const char* REFRESH_TOKEN_KEY = "qf_cognito_refresh_token";
  static constexpr const char* PLAYER_ID_KEY = "qf_auth_player_id";
  static constexpr const char* HAS_OPTED_IN_KEY = "qf_auth_has_opted_in";
  static constexpr const char* LAST_SOCIAL_PLATFORM_USER_KEY = "qf_auth_last_social_platform_user_id";
  static constexpr const char* RETURNING_USER_TOKEN_KEY = "qf_auth_has_checked_returning_user";
  static constexpr int COGNITO_TIMEOUT = 5;

  static engine::Event<> OnProfileChanged;

  // Configuration, returning-user check, first sign-in. Also makes this the request layer's
  // sign-in.
  static engine::Task<void> Init();
  static engine::Task<bool> Authenticate();
  static engine::Task<bool> OptInAndAuthenticate();

  static std::string IdToken();
  static std::string PlayerId();
  static std::string SocialPlatformUserId();
  static bool HasOptedIn();

  // The "sub" claim of the stored ID token, or none.
  static std::optional<std::string> GetCognitoUserId();

  // The request layer's view of this engine.
  static std::shared_ptr<Core::Support::IAuthenticator> RequestSignIn();

  // Forgets the configuration and the run tasks (a new process).
  static void ResetForTests();

 private:
  using AuthenticationResult = Internal::Auth::AuthenticationResult;
  using Result = std::optional<AuthenticationResult>;
  using ServerSideData = Internal::Auth::ServerSideData;

  static engine::Task<bool> StartOptInAndAuthenticate();
  static engine::Task<void> EnsureReturningUserIsOptIn();
  static engine::Task<bool> StartAuthenticationTask(AuthenticationMethod method);
  static engine::Task<Result> StandardLoginFlow();
  static engine::Task<Result> RefreshAuthentication();
  static engine::Task<Result> AnonymousAuthentication();
  static engine::Task<Result> CustomAuthentication(bool isOptingIn);
  static engine::Task<bool> EnsureCognitoAccountExists();
  static engine::Task<std::optional<std::string>> RetrieveUsername();
  static engine::Task<std::pair<std::optional<std::string>, std::optional<ServerSideData>>> LogInToSocialPlatform();
  static engine::Task<bool> CreateAnonymousUser();

  static void SetUsernameAndClearPasswordIfChanged(const std::string& username);
  static std::optional<std::string> Base64UrlDecode(const std::string& input);
  static std::string MakeCustomFlowAnswerString(const ServerSideData& serverSideData);
  static std::shared_ptr<Internal::Auth::UserPoolClient> MakeProvider();
  static std::optional<Configuration> GetServiceConfig();

  static std::optional<engine::Task<bool>> _authenticationTask;
  static std::optional<engine::Task<bool>> _optInTask;
  static std::optional<Configuration> _config;
};

}  // namespace Quillfen::GameServices::Support
