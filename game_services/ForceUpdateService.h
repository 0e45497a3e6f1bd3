#pragma once
// The update-status request to the game server and the reading of its reply.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/async/task.h"
#include "game_services/UpdateRequirement.h"

namespace Quillfen::GameServices::Internal::ForceUpdate {

// The parsed answer of the server.
struct ForceUpdateResponse {
  bool applySegmentation = false;
  UpdateRequirement updateType = UpdateRequirement::None;
  std::int32_t cooldownHours = 0;
};

class ForceUpdateService {
 public:
  static constexpr const char* Store = "google";

  // The reply's JSON shape.
  struct ForceUpdateResponseInternal {
    bool useSegmentation = false;
    std::string updateType;
    std::int32_t cooldownHours = 0;
  };

  // The address of the status request: the service address without a trailing "/", then
  // "/v1/update/status" with the package id, the version and the store, escaped.
  static std::string StatusAddress(const std::string& serviceUrl, const std::string& appVersion);

  // The server's answer, or none (a failed request, another status than 200, an unreadable
  // reply, an empty or unknown update type), each with its event or log line.
  static engine::Task<std::optional<ForceUpdateResponse>> CheckForceUpdate(std::string serviceUrl, std::string appVersion);

  // Reads a 200 reply's body: the answer, or none; logs as the check does.
  static std::optional<ForceUpdateResponse> ReadReply(const std::string& body);

  // "none", "optional" or "mandatory" in any letter case; throws std::invalid_argument otherwise
  // (after the unrecognized-type line; an empty text logs "ForceUpdate: invalid updateType").
  static UpdateRequirement ParseUpdateType(const std::string& updateType);
};

}  // namespace Quillfen::GameServices::Internal::ForceUpdate
