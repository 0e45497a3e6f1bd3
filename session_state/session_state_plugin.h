#pragma once
// The session-state facade: the player's record kept in a ring of verified, compressed backup
// files, and (with a cloud profile) on the game server.
//
// Until the service registry exists, the start-up calls Init directly with its configuration,
// the remote configuration and the text of the ZARP file "sessionState.json" (feature "cloud").
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/async/task.h"
#include "engine/core/event.h"
#include "engine/support/boxed.h"
#include "session_state/interfaces.h"
#include "session_state/manager.h"

namespace Quillfen::GameServices::SessionState {

class SessionStatePlugin {
 public:
  // The service registry's name for this package.
  static constexpr const char* GameServiceName = "SessionState";

  // remoteConfig is accepted and not read; zarpFile empty means the file is unavailable.
  static void Init(const SessionStateConfig* sessionStateConfig, const engine::BoxedMap* remoteConfig,
                   std::string_view zarpFile);

  // True only when the record was validated, converted and written.
  template <class T>
  static bool Save(std::string_view triggerKey, const T* currentData, const Comparison<T>& comparison = {},
                   const ProfileExtractor<T>& profileExtractor = {}) {
    return GetManager().Save<T>(triggerKey, currentData, comparison, profileExtractor);
  }
  template <class T>
  static bool Save(std::string_view triggerKey, const T& currentData, const Comparison<T>& comparison = {},
                   const ProfileExtractor<T>& profileExtractor = {}) {
    return GetManager().Save<T>(triggerKey, &currentData, comparison, profileExtractor);
  }

  // The newest accepted stored record; the caller's data when none is accepted; none on a first
  // run with no stored slot and no file.
  template <class T>
  static std::shared_ptr<IDataInfo<T>> Load(const T* currentData = nullptr, const Comparison<T>& comparison = {}) {
    return GetManager().Load<T>(currentData, comparison);
  }

  static bool IsTriggerEnabled(std::string_view triggerKey);
  static bool IsCloudSaveEnabled();
  static void SwitchProfile(std::string_view templateName);
  static void SwitchProfile(std::shared_ptr<IProfile> profile);
  static void SwitchDataSerializer(std::shared_ptr<IDataSerializer> dataSerializer);
  static void Clear();
  static engine::Task<std::optional<std::string>> GetFromCloudAsync(const std::string& triggerKey);
  template <class T>
  static std::optional<T> GetCachedCloudData() {
    return GetManager().GetCachedCloudData<T>();
  }
  static void ClearCachedCloudData();
  static void EnableCloudSave(bool enabled);

  // Raised each time the cloud module reports a profile update.
  static engine::Event<>& OnProfileUpdated();

  static Internal::Manager& GetManager();
  static bool IsInitialized();
  // A fresh manager, as at process start (tests only).
  static void ResetForTests();
};

}  // namespace Quillfen::GameServices::SessionState
