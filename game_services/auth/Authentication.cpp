/*
 * Forwards the public sign-in calls to Authenticator and keeps no state of its own; stored values
 * and shared runs live there.
 */
#include "game_services/auth/Authentication.h"

#include "game_services/auth/Authenticator.h"

namespace Quillfen::GameServices {

bool Authentication::HasOptedIn() { return Support::Authenticator::HasOptedIn(); }

engine::Task<bool> Authentication::SocialLoginOptIn() {
  bool result = co_await Support::Authenticator::OptInAndAuthenticate();
  co_return result;
}

std::string Authentication::PlayerId() { return Support::Authenticator::PlayerId(); }

}  // namespace Quillfen::GameServices
