#pragma once
// The update check of the start-up: asks the game server whether this version must or may be
// updated, within a budget of TIMEOUT seconds on the engine's real clock, and always completes
// with a context. An answer decided after the budget is kept and used by the next launch of the
// same version whose own check gets no answer in time.
//
// The status request has the request layer's 5-second time-out, shorter than the budget, so a
// late answer is one whose reply came in time but whose remote-configuration wait (with
// segmentation) ran past the budget; a server slower than 5 s gives "failedToSendRequest".
#include <cstdint>
#include <optional>
#include <string>

#include "engine/async/task.h"
#include "engine/support/dates.h"
#include "game_services/ForceUpdateContext.h"
#include "game_services/ForceUpdateService.h"
#include "game_services/UpdateRequirement.h"

namespace Quillfen::GameServices {

class ForceUpdate {
 public:
  static constexpr int TIMEOUT = 6;
  static constexpr const char* LAST_SHOW_TIME_KEY = "qf_service_force_update_last_show_time";
  static constexpr const char* PERSISTED_DATA_KEY = "qf_service_force_update_persisted_data";

  // The shape read from a configuration section.
  struct Configuration {
    std::string forceUpdateServiceUrl;
  };

  enum class Phase { GameServer = 0, Zarp = 1, Finished = 2 };

  // One decided outcome; also the stored late result.
  struct ForceUpdateData {
    std::string appVersion;
    UpdateRequirement updateRequirement = UpdateRequirement::None;
    UpdateRequirement updateType = UpdateRequirement::None;
    std::int32_t cooldownHours = 0;
    bool applySegmentation = false;
    bool isForceUpdateEnabled = false;

    std::string ToJson() const;
    static std::optional<ForceUpdateData> FromJson(const std::string& text);
  };

  // None means the running application's version.
  static engine::Task<ForceUpdateContext> Run(std::optional<std::string> appVersion = std::nullopt);

  // Optional stays Optional once the cooldown since the last show has passed, else None; the
  // other types are returned unchanged. Throws std::out_of_range when the cooldown's end falls
  // outside the representable time range.
  static UpdateRequirement DetermineUpdateType(UpdateRequirement updateType, std::int32_t cooldownHours,
                                               engine::Instant lastShowTime, engine::Instant currentTime);

  // True when remote configuration is ready, or its fetch completes (with its success flag)
  // within TIMEOUT seconds; false after that wait.
  static engine::Task<bool> WaitForRemoteConfigReady();
};

}  // namespace Quillfen::GameServices
