#pragma once
// The two identity calls to the game server, through the request layer.
#include <optional>
#include <string>

#include "engine/async/task.h"
#include "game_services/auth/SocialPlatform.h"

namespace Quillfen::GameServices::Internal::Auth {

class Service {
 public:
  static constexpr int TIMEOUT = 5;

  // The pool user name mapped to the platform account, an empty text when the server knows no
  // mapping, or none on failure.
  static engine::Task<std::optional<std::string>> GetUsername(std::string serviceUrl, ServerSideData serverSideData);
  // The player id, or none on failure.
  static engine::Task<std::optional<std::string>> GetPlayerId(std::string serviceUrl, std::string idToken);
};

}  // namespace Quillfen::GameServices::Internal::Auth
