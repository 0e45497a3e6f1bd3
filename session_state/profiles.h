#pragma once
// Profiles: which save triggers may write, and how many slots the backup ring has.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session_state/interfaces.h"

namespace Quillfen::GameServices::SessionState {

class IProfile {
 public:
  virtual ~IProfile() = default;
  virtual int MaxBackupCount() const = 0;
  virtual bool IsTriggerEnabled(std::string_view triggerKey) const = 0;
};

struct TriggerDefs {
  static constexpr const char* OnLevelComplete = "OnLevelComplete";
  static constexpr const char* OnPlayerLevelUp = "OnPlayerLevelUp";
  static constexpr const char* OnApplicationPause = "OnApplicationPause";
  static constexpr const char* OnApplicationStop = "OnApplicationStop";
  static constexpr const char* OnCriticalProgress = "OnCriticalProgress";
  static constexpr const char* OnSkillUnlock = "OnSkillUnlock";
  static constexpr const char* OnItemPurchased = "OnItemPurchased";
  static constexpr const char* OnRewardClaimed = "OnRewardClaimed";
  static constexpr const char* OnAchievementUnlock = "OnAchievementUnlock";
  static constexpr const char* OnSettingsChange = "OnSettingsChange";
  static constexpr const char* OnPeriodicSave = "OnPeriodicSave";
  static constexpr const char* OnMinorProgress = "OnMinorProgress";
};

struct ProfileDefs {
  static constexpr const char* Production = "profile_production";
  static constexpr const char* Development = "profile_development";
  static constexpr const char* BatterySaver = "profile_battery_saver";
  static constexpr const char* Cloud = "profile_cloud";
};

// Registers the profile assets our game ships under "game_services/session_state/" with the
// engine's resources. Safe to call more than once.
void register_session_state_content();

namespace Internal {

class Trigger {
 public:
  Trigger() = default;
  Trigger(std::string key, bool enabled) : key(std::move(key)), enabled(enabled) {}
  const std::string& Key() const { return key; }
  bool Enabled() const { return enabled; }

  std::string key;
  bool enabled = false;
};

// A profile settings asset. Its fields are what the asset stores.
class TemplateProfile : public IProfile {
 public:
  TemplateProfile();
  ~TemplateProfile() override = default;

  int MaxBackupCount() const override { return maxBackupCount; }
  bool IsTriggerEnabled(std::string_view triggerKey) const override;
  // The trigger table, built from `triggers` on first use.
  const std::map<std::string, bool, std::less<>>& Triggers() const;
  // Run when the asset's values are loaded or edited: drops the built table and clamps the count.
  void OnValidate();

  int maxBackupCount = 5;
  std::vector<Trigger> triggers;

 private:
  mutable std::optional<std::map<std::string, bool, std::less<>>> _triggers;
};

// The cloud settings asset: a profile whose triggers decide which saves upload.
class CloudProfile : public TemplateProfile {
 public:
  bool EnablePlayerDataByRemoteDefault() const { return enablePlayerDataByRemoteDefault; }
  int CloudCooldownSeconds() const { return cloudCooldownSeconds < 0 ? 0 : cloudCooldownSeconds; }
  const std::vector<std::string>& CooldownBypassTriggersLookup() const { return cooldownBypassTriggersLookup; }
  bool RecoverPluginStates() const { return recoverPluginStates; }
  bool RecoverQVPProperties() const { return recoverQVPProperties; }

  bool enablePlayerDataByRemoteDefault = false;
  int cloudCooldownSeconds = 60;
  std::vector<std::string> cooldownBypassTriggersLookup;
  bool recoverPluginStates = false;
  bool recoverQVPProperties = false;
};

class Profiler {
 public:
  void SetProfile(std::shared_ptr<IProfile> profile);
  void SetProfile(std::string_view templateName);
  bool IsTriggerEnabled(std::string_view triggerKey);
  int MaxBackupCount();
  const std::shared_ptr<IProfile>& Profile() const { return _profile; }

  std::shared_ptr<ILogger> Logger;

 private:
  void Log(LogLevel level, const std::string& message);
  std::shared_ptr<IProfile> _profile;
};

namespace Utils {
inline constexpr const char* RES_ROOT_PATH = "game_services/session_state";
inline constexpr int BACKUP_DEFAULT_COUNT = 5;
inline constexpr int BACKUP_MAX_COUNT = 20;

// The profile asset "game_services/session_state/" + name; none for an empty name or no asset.
// A cloud profile asset loads this way too.
std::shared_ptr<TemplateProfile> LoadProfileTemplate(std::string_view profileName);
std::shared_ptr<CloudProfile> LoadCloudProfileTemplate(std::string_view profileName);
// Profile assets are registered through this so that both loaders find them.
void AddProfileAsset(std::string_view profileName, std::shared_ptr<TemplateProfile> profile);
}  // namespace Utils

}  // namespace Internal
}  // namespace Quillfen::GameServices::SessionState
