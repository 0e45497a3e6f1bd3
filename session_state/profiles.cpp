/*
 * Answers two questions for the save pipeline: whether a trigger key may write, and how many slots
 * the backup ring has. A Profiler holds the current profile and passes both questions to it, with
 * a fallback when none is set. Profiles come from assets: registration validates one and files it
 * under the session-state resource path, and the loaders build the same path from the short name.
 * Registration therefore has to run before a profile is set by name.
 */
#include "session_state/profiles.h"

#include <algorithm>

#include "engine/core/resources.h"

namespace Quillfen::GameServices::SessionState {
namespace Internal {

// These defaults stand until an asset assigns its own `triggers`, which replaces the whole list; a
// key left out of the new list is then disabled, not defaulted.
TemplateProfile::TemplateProfile()
    : triggers{{TriggerDefs::OnLevelComplete, true},    {TriggerDefs::OnPlayerLevelUp, true},
               {TriggerDefs::OnApplicationPause, true}, {TriggerDefs::OnApplicationStop, true},
               {TriggerDefs::OnCriticalProgress, true}, {TriggerDefs::OnSkillUnlock, true},
               {TriggerDefs::OnItemPurchased, true},    {TriggerDefs::OnRewardClaimed, true},
               {TriggerDefs::OnAchievementUnlock, true}, {TriggerDefs::OnSettingsChange, false},
               {TriggerDefs::OnPeriodicSave, false},    {TriggerDefs::OnMinorProgress, false}} {}

// The table is a cached copy, so a change to `triggers` after the first lookup shows only once
// OnValidate drops it. That also ends the life of a reference returned here.
const std::map<std::string, bool, std::less<>>& TemplateProfile::Triggers() const {
  if (!_triggers) {
    _triggers.emplace();
    // For a key listed twice the later entry wins.
    for (const Trigger& t : triggers)
      if (!t.key.empty()) (*_triggers)[t.key] = t.enabled;
  }
  return *_triggers;
}

bool TemplateProfile::IsTriggerEnabled(std::string_view triggerKey) const {
  if (triggerKey.empty()) return false;
  const auto& table = Triggers();
  auto it = table.find(triggerKey);
  return it != table.end() && it->second;
}

void TemplateProfile::OnValidate() {
  _triggers.reset();
  // A stored 0 becomes 1, and 50 becomes 20.
  maxBackupCount = std::clamp(maxBackupCount, 1, Utils::BACKUP_MAX_COUNT);
}

void Profiler::Log(LogLevel level, const std::string& message) {
  if (IsLogged(Logger.get(), level)) Logger->Log(level, "Profiler: " + message);
}

void Profiler::SetProfile(std::shared_ptr<IProfile> profile) {
  // A null profile leaves the previous one in force, and so does a template name that finds no
  // asset.
  if (!profile) {
    Log(LogLevel::Error, "profile is null");
    return;
  }
  _profile = std::move(profile);
}

void Profiler::SetProfile(std::string_view templateName) { SetProfile(Utils::LoadProfileTemplate(templateName)); }

bool Profiler::IsTriggerEnabled(std::string_view triggerKey) {
  if (!_profile) {
    Log(LogLevel::Error, "profile is not set, disable trigger: " + std::string(triggerKey));
    return false;
  }
  if (triggerKey.empty()) {
    Log(LogLevel::Error, "trigger key is empty, consider as disabled");
    return false;
  }
  return _profile->IsTriggerEnabled(triggerKey);
}

int Profiler::MaxBackupCount() {
  if (!_profile) {
    Log(LogLevel::Error,
        "profile is not set, use default backup count: " + std::to_string(Utils::BACKUP_DEFAULT_COUNT));
    return Utils::BACKUP_DEFAULT_COUNT;
  }
  // Clamped here as well because a profile need not be a TemplateProfile, and that class's public
  // count can change without OnValidate.
  return std::clamp(_profile->MaxBackupCount(), 1, Utils::BACKUP_MAX_COUNT);
}

namespace Utils {

namespace {
std::string AssetName(std::string_view profileName) {
  return std::string(RES_ROOT_PATH) + "/" + std::string(profileName);
}
}  // namespace

std::shared_ptr<TemplateProfile> LoadProfileTemplate(std::string_view profileName) {
  if (profileName.empty()) return nullptr;
  const std::string name = AssetName(profileName);
  if (auto p = engine::Resources::load<TemplateProfile>(name)) return p;
  return engine::Resources::load<CloudProfile>(name);
}

std::shared_ptr<CloudProfile> LoadCloudProfileTemplate(std::string_view profileName) {
  if (profileName.empty()) return nullptr;
  const std::string name = AssetName(profileName);
  if (auto p = engine::Resources::load<CloudProfile>(name)) return p;
  // AddProfileAsset files cloud profiles as TemplateProfile, so the base type is tried too; the
  // cast turns a plain profile into null.
  return std::dynamic_pointer_cast<CloudProfile>(engine::Resources::load<TemplateProfile>(name));
}

void AddProfileAsset(std::string_view profileName, std::shared_ptr<TemplateProfile> profile) {
  // The profile must not be null. Values set in code are clamped before the asset can be loaded.
  profile->OnValidate();
  engine::Resources::add_asset<TemplateProfile>(AssetName(profileName), std::move(profile));
}

}  // namespace Utils
}  // namespace Internal

void register_session_state_content() {
  // The game's record is saved under "OnCriticalProgress" (enabled by default); five slots keep
  // the last five saves on disk, so a damaged newest file costs at most a few changes.
  auto production = std::make_shared<Internal::TemplateProfile>();
  production->maxBackupCount = 5;
  Internal::Utils::AddProfileAsset(ProfileDefs::Production, production);

  // The cloud profile for tests and the developer sample (the game names none): critical
  // progress and finished levels upload at most once a minute, going to the background uploads
  // at once, and a fetched record restores the services' states.
  auto cloud = std::make_shared<Internal::CloudProfile>();
  cloud->maxBackupCount = 5;
  cloud->enablePlayerDataByRemoteDefault = true;
  // Replaces the constructor's list, so OnItemPurchased, on by default, is off here.
  cloud->triggers = {Internal::Trigger(TriggerDefs::OnCriticalProgress, true),
                     Internal::Trigger(TriggerDefs::OnLevelComplete, true),
                     Internal::Trigger(TriggerDefs::OnPlayerLevelUp, true),
                     Internal::Trigger(TriggerDefs::OnApplicationPause, true)};
  cloud->cloudCooldownSeconds = 60;
  cloud->cooldownBypassTriggersLookup = {TriggerDefs::OnApplicationPause};
  cloud->recoverPluginStates = true;
  Internal::Utils::AddProfileAsset(ProfileDefs::Cloud, cloud);
}

}  // namespace Quillfen::GameServices::SessionState
