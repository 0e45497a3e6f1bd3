#pragma once
// What the session state needs of the cloud module: its interface, the player's public profile
// sent with an upload, and the factory through which the module is plugged in. Without a cloud
// profile no module is created and every cloud operation only says so.
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/async/task.h"
#include "engine/core/event.h"
#include "engine/support/boxed.h"
#include "session_state/interfaces.h"
#include "session_state/profiles.h"

namespace Quillfen::GameServices::SessionState {

// Text keys to text values, in insertion order.
using PlayerProperties = std::vector<std::pair<std::string, std::string>>;

class PlayerProfile {
 public:
  PlayerProfile(std::string nickname, std::string avatarUrl)
      : _nickname(std::move(nickname)), _avatarUrl(std::move(avatarUrl)) {}

  const std::string& Nickname() const { return _nickname; }
  const std::string& AvatarUrl() const { return _avatarUrl; }

  // The key is lower-cased; "nickname" and "avatarurl" throw std::invalid_argument.
  void AddProperty(std::string_view key, engine::Boxed value);
  // "profile." + key for each custom property (first-added order), then "profile.playerId",
  // "profile.nickname" and "profile.avatarURL".
  PlayerProperties GetAllProperties(const std::string& playerId) const;

 private:
  std::string _nickname;
  std::string _avatarUrl;
  engine::BoxedMap _customData;
};

// A generic comparison carried through the cloud module, which holds texts: `deserialize` reads a
// text into the payload type (an empty std::any for none; throws when it cannot) and `compare`
// orders two such payloads.
struct ErasedComparison {
  std::function<std::any(IDataSerializer& serializer, const std::string& dataString)> deserialize;
  std::function<int(const std::any& local, const std::any& cloud)> compare;
};

class ISessionStateCloudModule {
 public:
  virtual ~ISessionStateCloudModule() = default;
  virtual bool IsModuleEnabled() const = 0;
  virtual void SetModuleEnabled(bool enabled) = 0;
  virtual void SaveToCloud(const std::string& triggerKey, const std::string& dataString,
                           const PlayerProperties& playerProfile) = 0;
  virtual void Init(std::shared_ptr<Internal::CloudProfile> cloudProfile, std::shared_ptr<ILogger> logger,
                    std::shared_ptr<IEventReporter> eventReporter, std::shared_ptr<IDataSerializer> serializer) = 0;
  // comparison: none when the save had none.
  virtual void TryTriggerCloudSave(const std::string& triggerKey, const std::string& dataString,
                                   const PlayerProperties& playerProfile, const ErasedComparison* comparison) = 0;
};

namespace Internal {

// The cloud module proper: what the facade's cloud operations forward to.
class ICloudModule : public ISessionStateCloudModule {
 public:
  virtual engine::Task<std::optional<std::string>> GetFromCloudAsync(const std::string& triggerKey) = 0;
  // The cached game-state text of the last download; none when there is none.
  virtual std::optional<std::string> GetCachedCloudDataString() const = 0;
  virtual void ClearCachedCloudData() = 0;
  virtual void EnableModule(bool enabled) = 0;
  virtual engine::Event<>& OnProfileUpdated() = 0;
};

using CloudModuleFactory = std::function<std::shared_ptr<ICloudModule>()>;

}  // namespace Internal
}  // namespace Quillfen::GameServices::SessionState
