#pragma once
// The sign-in developer sample: a scene component that tries the user-pool operations by hand,
// apart from the sign-in engine, with pool settings of its own (set by its scene from settings;
// nothing is built in) and its own stored user name and password. It runs its password sign-in
// when it starts; the other operations are for buttons. Every outcome goes to the log only, never
// a token, a password, a session or a platform code.
#include <memory>
#include <string>

#include "engine/core/object.h"
#include "game_services/auth/user_pool_client.h"

namespace Quillfen::GameServices::Sample {

class Test : public engine::Component {
 public:
  // The sample's pool: app-client id, pool id, and where the pool is reached (empty: its
  // address in US East (N. Virginia), REGION_ENDPOINT).
  std::string CLIENT_ID;
  std::string POOL_ID;
  std::string Endpoint;
  static constexpr const char* REGION_ENDPOINT = "us-east-1";

  // The stored "username" and "password" (the password in the protected store); a missing or
  // empty one is made (a new random GUID), stored and returned.
  static std::string Username();
  static std::string Password();

  void start() override;
  engine::Task<void> AnonymousLogin();
  engine::Task<void> CreateAnonymousUser();
  engine::Task<void> LoginWithGpgsToken();
  engine::Task<void> RefreshToken();
  void ProcessServerSideAuthentication(const std::string& authToken);

 private:
  std::shared_ptr<Internal::Auth::UserPoolClient> MakeClient() const;
};

}  // namespace Quillfen::GameServices::Sample
