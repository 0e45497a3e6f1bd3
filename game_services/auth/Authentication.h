#pragma once
// The public face of player sign-in, declared to the service registry as "Authentication"
// (no initializer).
#include <string>

#include "engine/async/task.h"

namespace Quillfen::GameServices {

class Authentication {
 public:
  static constexpr const char* MODULE_NAME = "Authentication";
  static bool HasOptedIn();
  static engine::Task<bool> SocialLoginOptIn();
  static std::string PlayerId();
};

}  // namespace Quillfen::GameServices
