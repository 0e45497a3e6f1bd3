/*
 * Forwards both platform sign-in calls to one process-wide provider, or answers none through an
 * already completed task when no provider is set. The provider is looked up on each call, so a
 * change through SetProvider takes effect from the next call on.
 */
#include "game_services/auth/SocialPlatform.h"

namespace Quillfen::GameServices::Internal::Auth {

namespace {
std::shared_ptr<ISocialPlatformProvider>& provider() {
  static std::shared_ptr<ISocialPlatformProvider> p;
  return p;
}
}  // namespace

engine::Task<std::optional<std::string>> SocialPlatform::AuthenticateWithSocialPlatform() {
  // The local shared_ptr keeps the provider alive until its method has returned the task, even if
  // the slot is replaced during the call.
  if (auto p = provider()) return p->AuthenticateWithSocialPlatform();
  return engine::task_from_result<std::optional<std::string>>(std::nullopt);
}

engine::Task<std::optional<ServerSideData>> SocialPlatform::AuthenticateServerSide() {
  if (auto p = provider()) return p->AuthenticateServerSide();
  return engine::task_from_result<std::optional<ServerSideData>>(std::nullopt);
}

void SocialPlatform::SetProvider(std::shared_ptr<ISocialPlatformProvider> p) { provider() = std::move(p); }

engine::Task<std::optional<std::string>> ScriptedSocialPlatform::AuthenticateWithSocialPlatform() {
  return engine::task_from_result(userId_);
}

engine::Task<std::optional<ServerSideData>> ScriptedSocialPlatform::AuthenticateServerSide() {
  // Counted before the code is checked, so calls that answer none are included.
  ++serverSideCalls_;
  if (!serverCode_) return engine::task_from_result<std::optional<ServerSideData>>(std::nullopt);
  // The key must stay "gpgsToken", the one Service::GetUsername looks up.
  return engine::task_from_result<std::optional<ServerSideData>>(ServerSideData{{"gpgsToken", *serverCode_}});
}

}  // namespace Quillfen::GameServices::Internal::Auth
