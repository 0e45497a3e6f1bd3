#pragma once
// The adapter to the phone platform's games sign-in. The game ships with no platform sign-in:
// both operations complete at once with none. Tests and the developer scene put a provider in
// place (a platform user id and a server code).
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/async/task.h"

namespace Quillfen::GameServices::Internal::Auth {

using ServerSideData = std::map<std::string, std::string>;

class ISocialPlatformProvider {
 public:
  virtual ~ISocialPlatformProvider() = default;
  virtual engine::Task<std::optional<std::string>> AuthenticateWithSocialPlatform() = 0;
  virtual engine::Task<std::optional<ServerSideData>> AuthenticateServerSide() = 0;
};

class SocialPlatform {
 public:
  // The platform user id, or none.
  static engine::Task<std::optional<std::string>> AuthenticateWithSocialPlatform();
  // The server-side data with "gpgsToken", or none.
  static engine::Task<std::optional<ServerSideData>> AuthenticateServerSide();

  // Null restores the shipped behaviour (no platform account).
  static void SetProvider(std::shared_ptr<ISocialPlatformProvider> provider);
};

// A provider that answers one platform user id and one server code (either may be none).
class ScriptedSocialPlatform : public ISocialPlatformProvider {
 public:
  ScriptedSocialPlatform(std::optional<std::string> userId, std::optional<std::string> serverCode)
      : userId_(std::move(userId)), serverCode_(std::move(serverCode)) {}
  engine::Task<std::optional<std::string>> AuthenticateWithSocialPlatform() override;
  engine::Task<std::optional<ServerSideData>> AuthenticateServerSide() override;
  int serverSideCalls() const { return serverSideCalls_; }

 private:
  std::optional<std::string> userId_;
  std::optional<std::string> serverCode_;
  int serverSideCalls_ = 0;
};

}  // namespace Quillfen::GameServices::Internal::Auth
