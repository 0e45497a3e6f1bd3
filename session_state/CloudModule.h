#pragma once
// The cloud module: after local saves it may upload the player's record, with the registered
// services' states and the publisher SDK's user properties, as one archive; on request it fetches
// the stored record, caches its game state and restores the services' states once per
// installation.
//
// Uploads are gated by the cloud profile's triggers and cooldown (bypass keys skip it). A save
// with a comparison uploads only after a fetch that got an answer (a record, or none stored) and
// only when the local record is not behind the cloud one; a comparison that cannot be made does
// not upload. One upload is in flight at a time: a save made meanwhile waits, and only the
// newest waiting one is sent, so the server never ends with an older record.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/async/owner.h"
#include "engine/support/dates.h"
#include "session_state/CloudUtils.h"
#include "session_state/cloud.h"

namespace Quillfen::GameServices::SessionState::Internal {

class CloudModule : public ICloudModule {
 public:
  using Bytes = CloudUtils::Bytes;

  static constexpr const char* UploadFileName = "data.zip";
  static constexpr const char* GameStateFileName = "gamestate";
  static constexpr const char* RegistryPrefsKey = "SaveState_PluginRegistriesRecovered";
  static constexpr const char* PropertyPrefsKey = "SaveState_QVPUserPropertiesRecovered";
  static constexpr const char* QVPPropertiesName = "qvpuserproperties";

  CloudModule() = default;
  ~CloudModule() override = default;

  bool IsModuleEnabled() const override { return _enabled; }
  void SetModuleEnabled(bool enabled) override { _enabled = enabled; }
  void EnableModule(bool enabled) override { _enabled = enabled; }
  void Init(std::shared_ptr<CloudProfile> cloudProfile, std::shared_ptr<ILogger> logger,
            std::shared_ptr<IEventReporter> eventReporter, std::shared_ptr<IDataSerializer> serializer) override;
  void TryTriggerCloudSave(const std::string& triggerKey, const std::string& dataString,
                           const PlayerProperties& playerProfile, const ErasedComparison* comparison) override;
  void SaveToCloud(const std::string& triggerKey, const std::string& dataString,
                   const PlayerProperties& playerProfile) override;

  engine::Task<std::optional<std::string>> GetFromCloudAsync(const std::string& triggerKey) override;
  std::optional<std::string> GetCachedCloudDataString() const override;
  void ClearCachedCloudData() override;
  engine::Event<>& OnProfileUpdated() override { return _onProfileUpdated; }
  engine::Event<const Bytes&, const std::string&>& OnCloudFileDownloaded() { return _onCloudFileDownloaded; }

  // Restores the SDK's user properties from an archive (once per installation); nothing calls it
  // on a download. Its task faults on an error.
  engine::Task<void> RecoverQVPProperties(std::vector<std::string> zipEntryNames, Bytes bytes);
  // The SDK's user properties as one JSON object of texts; empty when there are none.
  static std::string GetUserProperties();

  bool HasAttemptedCloudFetch() const { return _hasAttemptedCloudFetch; }
  bool IsUploading() const { return _uploading; }

 private:
  struct PendingUpload {
    std::string triggerKey;
    std::string dataString;
    PlayerProperties playerProfile;
  };

  bool ShouldUploadBasedOnComparison(const std::string& localDataString, const ErasedComparison& comparison);
  engine::Task<void> RunUploads(PendingUpload first);
  engine::Task<void> UploadOne(PendingUpload upload);
  engine::Task<std::optional<std::string>> PostAsync(Bytes binaryData, std::string fileName, std::string checksumBase64,
                                                     PlayerProperties playerProfile, std::string triggerKey);
  // The archive's bytes when it was read and unpacked; none otherwise.
  std::optional<Bytes> UnpackDownload(Bytes bytes, const std::string& fileName);
  void RecoverRegistryStates(const std::vector<std::string>& zipEntryNames, const Bytes& bytes);
  void Log(LogLevel level, const std::string& message) const;
  void Send(const std::string& eventName, engine::BoxedMap data) const;
  // "session_state_cloud_post" or "_get": status, the reason when there is one, the trigger.
  void SendExchangeEvent(const char* eventName, const char* status, std::optional<std::string> reason,
                         const std::string& triggerKey) const;

  bool _enabled = false;
  std::shared_ptr<CloudProfile> _cloudProfile;
  std::optional<engine::Instant> _lastCloudUploadUtc;  // none: never
  std::optional<std::string> _baseUrl;
  std::shared_ptr<ILogger> _logger;
  std::shared_ptr<IEventReporter> _eventReporter;
  std::shared_ptr<IDataSerializer> _serializer;
  std::optional<std::string> _cachedCloudData;
  bool _hasAttemptedCloudFetch = false;
  bool _uploading = false;
  std::optional<PendingUpload> _waitingUpload;  // the newest save made while uploading
  engine::Event<> _onProfileUpdated;
  engine::Event<const Bytes&, const std::string&> _onCloudFileDownloaded;
  engine::TaskScope _tasks;  // the module's uploads and fetches end with it
};

}  // namespace Quillfen::GameServices::SessionState::Internal
