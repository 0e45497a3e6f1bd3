#pragma once
// What the request layer needs of sign-in: the bearer token held now, and a sign-in that runs
// (or joins the one in progress) and has stored a new token when it succeeds.
#include <string>

#include "engine/async/task.h"

namespace Quillfen::GameServices::Core::Support {

class IAuthenticator {
 public:
  virtual ~IAuthenticator() = default;
  // The stored ID token; empty when the player is not signed in. Read at the moment of use.
  virtual std::string IdToken() = 0;
  virtual engine::Task<bool> Authenticate() = 0;
};

// Used while no sign-in is configured: holds no token and never signs in.
class NoAuthenticator : public IAuthenticator {
 public:
  std::string IdToken() override { return {}; }
  engine::Task<bool> Authenticate() override { return engine::task_from_result(false); }
};

}  // namespace Quillfen::GameServices::Core::Support
