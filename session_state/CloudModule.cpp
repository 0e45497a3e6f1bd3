/*
 * Moves the player's saved state to and from the cloud as one zip archive holding the game state,
 * the registered services' states and the user properties. A save passes the trigger, cooldown and
 * comparison checks, then a loop that sends one archive at a time. A fetch asks for a descriptor,
 * downloads the file it points to, restores service states and caches the game state. The two
 * sides meet in that cache and in the fetch-attempted flag, which decide whether a compared save
 * may replace the cloud copy. Init has to run first, because without a profile no trigger passes
 * and without a base address no request is sent.
 */
#include "session_state/CloudModule.h"

#include <algorithm>
#include <any>
#include <exception>
#include <stdexcept>

#include "engine/storage/prefs.h"
#include "engine/support/json.h"
#include "game_services/auth/Authenticator.h"
#include "game_services/core/support/StatePersistenceRegistry.h"
#include "publisher_bridge/QVPAnalytics.h"
#include "session_state/CloudEvents.h"
#include "session_state/CloudGetResponse.h"

namespace Quillfen::GameServices::SessionState::Internal {

namespace {
CloudUtils::Bytes bytes_of(const std::string& text) { return CloudUtils::Bytes(text.begin(), text.end()); }
}  // namespace

void CloudModule::Log(LogLevel level, const std::string& message) const {
  if (_logger) _logger->Log(level, message);
}

void CloudModule::Send(const std::string& eventName, engine::BoxedMap data) const {
  if (_eventReporter) _eventReporter->SendEvent(eventName, data);
}

// A missing reason leaves the "reason" key out of the event instead of sending an empty text.
void CloudModule::SendExchangeEvent(const char* eventName, const char* status, std::optional<std::string> reason,
                                    const std::string& triggerKey) const {
  engine::BoxedMap data;
  data.set("status", std::string(status));
  if (reason) data.set("reason", *reason);
  data.set("triggerKey", triggerKey);
  Send(eventName, std::move(data));
}

void CloudModule::Init(std::shared_ptr<CloudProfile> cloudProfile, std::shared_ptr<ILogger> logger,
                       std::shared_ptr<IEventReporter> eventReporter, std::shared_ptr<IDataSerializer> serializer) {
  _cloudProfile = std::move(cloudProfile);
  _logger = std::move(logger);
  _eventReporter = std::move(eventReporter);
  _serializer = std::move(serializer);
  // Read once here and kept: while it is empty, enabled uploads and fetches end with the reason
  // "no_baseurl".
  _baseUrl = CloudUtils::GetBaseURL();
  Log(LogLevel::Info, "[CloudProvider] Initialized CloudModule...");
}

// Entry point for saves: a trigger the profile does not enable is dropped silently. A null
// comparison means the save goes up without looking at the cloud copy.
void CloudModule::TryTriggerCloudSave(const std::string& triggerKey, const std::string& dataString,
                                      const PlayerProperties& playerProfile, const ErasedComparison* comparison) {
  if (!_enabled || !_cloudProfile || !_cloudProfile->IsTriggerEnabled(triggerKey)) return;
  const auto& bypass = _cloudProfile->CooldownBypassTriggersLookup();
  const bool bypasses = std::find(bypass.begin(), bypass.end(), triggerKey) != bypass.end();
  const int cooldown = _cloudProfile->CloudCooldownSeconds();
  // The cooldown counts from the last successful upload, so a failed one does not delay the next
  // try. With a cooldown of 60 and 45.5 seconds elapsed, the save is skipped and 14 is logged as
  // remaining. A cooldown of zero or less, or a bypassing trigger, skips this check.
  if (!bypasses && cooldown > 0 && _lastCloudUploadUtc) {
    const double elapsed = std::chrono::duration<double>(engine::CalendarClock::now() - *_lastCloudUploadUtc).count();
    if (elapsed < cooldown) {
      const auto remaining = std::max<long long>(0, static_cast<long long>(cooldown - elapsed));
      Log(LogLevel::Debug, "[CloudProvider] Cloud save skipped due to cooldown. Remaining: " +
                               std::to_string(remaining) + "s");
      return;
    }
  }
  // A failing comparison or save is logged and goes no further, so the game code that fired the
  // trigger carries on.
  try {
    if (comparison == nullptr || ShouldUploadBasedOnComparison(dataString, *comparison))
      SaveToCloud(triggerKey, dataString, playerProfile);
  } catch (const std::exception& e) {
    Log(LogLevel::Debug, std::string("[CloudProvider] cloud save exception: ") + e.what());
  }
}

// Decides whether the local record may overwrite the cloud copy. The order of the checks matters:
// the cache means something only once a fetch has settled what the cloud holds.
bool CloudModule::ShouldUploadBasedOnComparison(const std::string& localDataString, const ErasedComparison& comparison) {
  if (localDataString.empty()) {
    Log(LogLevel::Debug, "[CloudProvider] No local data to upload");
    return false;
  }
  if (!_hasAttemptedCloudFetch) {
    Log(LogLevel::Debug, "[CloudProvider] No cloud fetch attempted yet, skipping upload to avoid improper comparison");
    return false;
  }
  // An empty cache after an attempted fetch means there is no cloud game state to compare with: no
  // record on the server, no readable game state in the archive, or a cleared cache.
  if (!_cachedCloudData) {
    Log(LogLevel::Debug, "[CloudProvider] No cached cloud data (but fetch was attempted), proceeding with upload");
    return true;
  }
  try {
    std::any local;
    std::any cloud;
    try {
      if (!_serializer) throw std::runtime_error("no serializer");
      local = comparison.deserialize(*_serializer, localDataString);
      cloud = comparison.deserialize(*_serializer, *_cachedCloudData);
    } catch (const std::exception& e) {
      // Without both records the order is unknown: keep the cloud copy.
      Log(LogLevel::Warning, std::string("[CloudProvider] Failed to deserialize data for comparison, skipping upload: ") +
                                 e.what());
      return false;
    }
    // Tested before the cloud record, so when both come out empty the save is skipped.
    if (!local.has_value()) {
      Log(LogLevel::Debug, "[CloudProvider] Local data is null after deserialization, skipping upload");
      return false;
    }
    if (!cloud.has_value()) {
      Log(LogLevel::Debug, "[CloudProvider] Cloud data is null after deserialization, proceeding with upload");
      return true;
    }
    const int r = comparison.compare(local, cloud);
    Log(LogLevel::Info, "[CloudProvider] Comparison result: " + std::to_string(r) +
                            ", decision: " + (r >= 0 ? "upload" : "skip upload"));
    // A tie uploads: 0 or 1 sends the local record, -1 keeps the cloud copy.
    return r >= 0;
  } catch (const std::exception& e) {
    Log(LogLevel::Warning, std::string("[CloudProvider] Error in comparison logic, skipping upload: ") + e.what());
    return false;
  }
}

void CloudModule::SaveToCloud(const std::string& triggerKey, const std::string& dataString,
                              const PlayerProperties& playerProfile) {
  if (!_enabled) {
    Log(LogLevel::Debug, "[CloudProvider] Cloud disabled. Skipping save.");
    return;
  }
  PendingUpload upload{triggerKey, dataString, playerProfile};
  if (_uploading) {
    // Sent when the upload in flight ends; a later save replaces it.
    _waitingUpload = std::move(upload);
    return;
  }
  // Set before the loop starts, so a save made while the first upload is running goes to the
  // waiting slot and does not start a second loop.
  _uploading = true;
  engine::OwnerScope own(&_tasks);
  RunUploads(std::move(upload));
}

// Sends the first upload, then whatever is waiting when it ends. If saves B and C arrive while A
// is in flight, C takes B's place and only A and C are sent.
engine::Task<void> CloudModule::RunUploads(PendingUpload first) {
  std::optional<PendingUpload> next = std::move(first);
  while (next) {
    co_await UploadOne(std::move(*next));
    next = std::move(_waitingUpload);
    // Moving from an optional leaves it engaged, so without this reset the loop would go on
    // sending emptied uploads.
    _waitingUpload.reset();
  }
  // UploadOne handles its own standard exceptions, so a failed upload still gets here. If the flag
  // stayed set, later saves would only fill the waiting slot.
  _uploading = false;
}

// Builds the archive and sends it. Service states and user properties are read here, when the
// upload's turn comes, while the game state is the text given at the trigger.
engine::Task<void> CloudModule::UploadOne(PendingUpload upload) {
  try {
    CloudUtils::ZipEntries entries;
    entries.emplace_back(GameStateFileName, bytes_of(upload.dataString));
    for (const auto& [name, service] : Core::Support::StatePersistenceRegistry::GetPersistenceInterfaces()) {
      // A service that is null or has no ReadState still gets an entry, with empty text; recovery
      // skips such entries.
      std::string state = service && service->ReadState ? service->ReadState() : std::string();
      Log(LogLevel::Debug, "[CloudProvider] Added registry state: " + name + " (" + std::to_string(state.size()) + " bytes)");
      entries.emplace_back(name, bytes_of(state));
    }
    std::string properties = GetUserProperties();
    if (!properties.empty()) {
      entries.emplace_back(QVPPropertiesName, bytes_of(properties));
      Log(LogLevel::Debug, "[CloudProvider] Added user properties to cloud save.");
    }
    Bytes archive = CloudUtils::CreateZipFromEntries(entries, _logger);
    // Computed before the archive is moved into the request below, since the checksum has to cover
    // the bytes that are sent.
    std::string checksum = CloudUtils::ComputeSha1Base64(archive);
    std::optional<std::string> reply = co_await PostAsync(std::move(archive), UploadFileName, std::move(checksum),
                                                          std::move(upload.playerProfile), upload.triggerKey);
    if (reply && !reply->empty()) _onProfileUpdated.raise();
  } catch (const std::exception& e) {
    Log(LogLevel::Warning, std::string("[CloudProvider] SaveToCloud exception: ") + e.what());
  }
}

// Sends one archive and reports the outcome as one event. The arguments are taken by value because
// the coroutine outlives the call expression and must own them across the await.
engine::Task<std::optional<std::string>> CloudModule::PostAsync(Bytes binaryData, std::string fileName,
                                                                std::string checksumBase64, PlayerProperties playerProfile,
                                                                std::string triggerKey) {
  auto event = [&](const char* status, std::optional<std::string> reason) {
    SendExchangeEvent("session_state_cloud_post", status, std::move(reason), triggerKey);
  };
  if (!_enabled) {
    Log(LogLevel::Debug, "[CloudProvider] Cloud disabled. Skipping cloud PUT.");
    event("fail", "disabled");
    co_return std::nullopt;
  }
  if (!_baseUrl) {
    Log(LogLevel::Warning, "[CloudProvider] BaseUrl is not set.");
    event("fail", "no_baseurl");
    co_return std::nullopt;
  }
  std::optional<std::string> reply;
  std::string error;
  try {
    reply = co_await CloudUtils::PutAsync(*_baseUrl, std::move(fileName), std::move(checksumBase64),
                                          std::move(binaryData), std::move(playerProfile), _logger);
  } catch (const std::exception& e) {
    // The text is kept for the event's reason below; a failure counts as an exception there only
    // if this text is not empty.
    error = e.what();
  }
  if (!error.empty()) {
    Log(LogLevel::Warning, "[CloudProvider] PutAsync exception: " + error);
    event("fail", error);
    co_return std::nullopt;
  }
  const bool ok = reply && !reply->empty();
  // Only a non-empty reply counts as success and starts the cooldown that TryTriggerCloudSave
  // checks.
  if (ok) _lastCloudUploadUtc = engine::CalendarClock::now();
  event(ok ? "success" : "fail", std::nullopt);
  co_return reply;
}

// Fetches the cloud record and returns the descriptor's text, not the save itself; the game state
// reaches callers through the cache and the events. The result is empty when there is no answer,
// no record or a failed download.
engine::Task<std::optional<std::string>> CloudModule::GetFromCloudAsync(const std::string& triggerKey) {
  engine::OwnerScope own(&_tasks);
  // The trigger key is captured by value because the reply may arrive after the caller's string is
  // gone.
  auto event = [this, triggerKey](const char* status, std::optional<std::string> reason) {
    SendExchangeEvent("session_state_cloud_get", status, std::move(reason), triggerKey);
  };
  if (!_enabled) {
    Log(LogLevel::Debug, "[CloudProvider] Cloud disabled. Skipping cloud GET.");
    event("fail", "disabled");
    return engine::task_from_result<std::optional<std::string>>(std::nullopt);
  }
  if (!_baseUrl) {
    Log(LogLevel::Warning, "[CloudProvider] BaseUrl is not set.");
    event("fail", "no_baseurl");
    return engine::task_from_result<std::optional<std::string>>(std::nullopt);
  }
  // The coroutine lambda captures nothing and gets its state as parameters, which are copied into
  // the coroutine frame. Captures would live in the temporary lambda object and be gone after the
  // first suspension.
  return [](CloudModule* self, auto event) -> engine::Task<std::optional<std::string>> {
    std::string error;
    try {
      CloudUtils::DescriptorReply reply = co_await CloudUtils::FetchDescriptorAsync(*self->_baseUrl, self->_logger);
      if (!reply.Answered()) {
        // No answer says nothing about the cloud copy: later comparisons still wait for one.
        event("fail", std::nullopt);
        co_return std::nullopt;
      }
      if (reply.noRecord) {
        // A definite "no record" counts as an attempted fetch: there is no cloud copy to lose, so
        // later compared saves may upload.
        self->_hasAttemptedCloudFetch = true;
        event("success", std::string("no_record"));
        co_return std::nullopt;
      }
      event(reply.text->empty() ? "fail" : "success", std::nullopt);
      if (reply.text->empty()) co_return std::nullopt;
      self->Log(LogLevel::Info, "[CloudProvider] Fetched cloud data. Size: " + std::to_string(reply.text->size()) + " bytes");
      std::optional<CloudGetResponse> descriptor;
      try {
        if (self->_serializer) descriptor = CloudGetResponse::Parse(*self->_serializer, *reply.text);
      } catch (const std::exception& e) {
        self->Log(LogLevel::Warning, std::string("[CloudProvider] Parse response failed: ") + e.what());
      }
      // A reply that is no usable descriptor is handed back as it came. The fetch flag stays as it
      // was, since no record was read.
      if (!descriptor) co_return reply.text;
      std::optional<Bytes> bytes = co_await CloudUtils::GetBytesAsync(descriptor->fileURL, self->_logger);
      if (!bytes) co_return std::nullopt;
      // An archive that fails to unpack ends the fetch before the flag is set, so it does not open
      // the way for compared uploads.
      if (!self->UnpackDownload(std::move(*bytes), descriptor->name)) co_return std::nullopt;
      // Only a record read whole lets a later save be compared with it.
      self->_hasAttemptedCloudFetch = true;
      co_return reply.text;
    } catch (const std::exception& e) {
      error = e.what();
    }
    self->Log(LogLevel::Warning, "[CloudProvider] GetFromCloudAsync exception: " + error);
    event("fail", error);
    co_return std::nullopt;
  }(this, event);
}

// Takes the archive apart in a fixed order: service states, then the cache, then the events. A
// standard exception outside the inner try gives an empty result, which the fetch treats as a
// failed download.
std::optional<CloudUtils::Bytes> CloudModule::UnpackDownload(Bytes bytes, const std::string& fileName) {
  try {
    Log(LogLevel::Info, "[CloudProvider] File downloaded. Bytes: " + std::to_string(bytes.size()) +
                            ", Name: " + (fileName.empty() ? std::string("(unknown)") : fileName));
    std::vector<std::string> names = CloudUtils::EnumerateZipEntryNames(bytes);
    for (const auto& name : names) Log(LogLevel::Info, "  - " + name);
    // Runs before the game state is announced, so handlers of that event find the service states
    // already restored. If it throws, the cache keeps its old value and no event is raised.
    RecoverRegistryStates(names, bytes);
    std::optional<std::string> gameState = CloudUtils::ExtractEntryAsUtf8(bytes, GameStateFileName, _logger);
    if (!gameState || gameState->empty()) Log(LogLevel::Debug, "[CloudProvider] No gamestate entry found in zip.");
    // Replaces the old cache even when the archive has no game state. It is set before the event
    // below so that a handler can read it through GetCachedCloudDataString.
    _cachedCloudData = gameState;
    Log(LogLevel::Info, std::string("[CloudProvider] Cached cloud data: ") + (gameState ? "available" : "null"));
    if (gameState && !gameState->empty()) {
      Log(LogLevel::Info, "[CloudProvider] Game state found in zip and event raised.");
      engine::BoxedMap data;
      data.set("size", static_cast<std::int64_t>(gameState->size()));
      Send("session_state_cloud_game_data_unpacked", std::move(data));
      // A handler that throws a standard exception is only logged; the record was read, so the
      // download still counts.
      try {
        CloudEvents::RaiseGameStateFetched();
      } catch (const std::exception& e) {
        Log(LogLevel::Warning, std::string("[CloudProvider] Failed to raise game state event: ") + e.what());
      }
    }
    _onCloudFileDownloaded.raise(bytes, fileName);
    return bytes;
  } catch (const std::exception& e) {
    Log(LogLevel::Warning, std::string("[CloudProvider] DownloadLinkedFileAsync exception: ") + e.what());
    return std::nullopt;
  }
}

// Writes archived states back into the services registered under the same names. The stored mark
// limits this to one completed restore, so later downloads do not overwrite newer local states.
void CloudModule::RecoverRegistryStates(const std::vector<std::string>& zipEntryNames, const Bytes& bytes) {
  if (!_cloudProfile || !_cloudProfile->RecoverPluginStates()) {
    Log(LogLevel::Info, "[CloudProvider] Skipping recovery of plugin registries (disabled in profile).");
    return;
  }
  if (zipEntryNames.empty()) return;
  if (engine::Prefs::get_int(RegistryPrefsKey, 0) == 1) {
    Log(LogLevel::Debug, "[CloudProvider] Plugin registries already recovered.");
    return;
  }
  auto services = Core::Support::StatePersistenceRegistry::GetPersistenceInterfaces();
  for (const auto& name : zipEntryNames) {
    auto it = services.find(name);
    // Entries without a service of that name, such as the game state when none is registered under
    // it, are left alone.
    if (it == services.end()) continue;
    Log(LogLevel::Info, "[CloudProvider] Found matching registry for file in zip: " + name);
    std::optional<std::string> text = CloudUtils::ExtractEntryAsUtf8(bytes, name, _logger);
    // Throwing leaves the restore unmarked and fails the whole download. Services already written
    // are written again on the next try.
    if (!text) throw std::runtime_error("registry entry " + name + " could not be read");
    // An empty entry carries no state, so the service keeps what it has.
    if (text->empty()) {
      Log(LogLevel::Debug, "[CloudProvider] Registry entry " + name + " is empty.");
      continue;
    }
    if (it->second && it->second->WriteState) it->second->WriteState(*text);
    engine::BoxedMap data;
    data.set("registry", name);
    Send("session_state_registry_recovered", std::move(data));
    Log(LogLevel::Info, "[CloudProvider] Recovered registry state for: " + name);
  }
  // Marked done only now: a restore that stopped part-way runs again with the next download.
  engine::Prefs::set_int(RegistryPrefsKey, 1);
  engine::Prefs::save();
}

// Restores the archived user properties when they belong to a different progress than the current
// ones. A return before the restore leaves the mark unset, so the check can run again with another
// archive.
engine::Task<void> CloudModule::RecoverQVPProperties(std::vector<std::string> zipEntryNames, Bytes bytes) {
  if (!_cloudProfile || !_cloudProfile->RecoverQVPProperties()) {
    Log(LogLevel::Info, "[CloudProvider] Skipping recovery of QVP user properties (disabled in profile).");
    co_return;
  }
  if (std::find(zipEntryNames.begin(), zipEntryNames.end(), QVPPropertiesName) == zipEntryNames.end()) co_return;
  if (engine::Prefs::get_int(PropertyPrefsKey, 0) == 1) {
    Log(LogLevel::Debug, "[CloudProvider] QVP user properties already recovered.");
    co_return;
  }
  std::optional<std::string> text = CloudUtils::ExtractEntryAsUtf8(bytes, QVPPropertiesName, _logger);
  if (!text || text->empty()) {
    Log(LogLevel::Debug, "[CloudProvider] QVP user properties entry is empty.");
    co_return;
  }
  engine::Json parsed = engine::Json::parse(*text);
  std::vector<std::pair<std::string, std::string>> archived;
  // Only text values are kept: {"progress_id":"b","level":3} yields just the progress_id pair.
  if (parsed.is_object())
    for (const auto& [key, value] : parsed.items())
      if (value.is_string()) archived.emplace_back(key, value.get<std::string>());
  if (archived.empty()) {
    Log(LogLevel::Debug, "[CloudProvider] QVP user properties deserialized to null or empty.");
    co_return;
  }
  auto find = [](const std::vector<std::pair<std::string, std::string>>& list) -> std::optional<std::string> {
    for (const auto& [k, v] : list)
      if (k == "progress_id") return v;
    return std::nullopt;
  };
  auto current = Wexmoor::QVPlugins::QVPAnalytics::GetUserProperties();
  std::optional<std::string> currentId = current ? find(*current) : std::nullopt;
  std::optional<std::string> archivedId = find(archived);
  // Both ids must be known and differ. With current "a" and archived "b" the restore goes on; with
  // equal ids there is nothing to switch, and with one missing they cannot be compared.
  if (!currentId || !archivedId || *currentId == *archivedId) co_return;
  std::string account = GameServices::Support::Authenticator::SocialPlatformUserId();
  if (account.empty()) {
    Log(LogLevel::Warning,
        "[CloudProvider] SocialPlatformUserId is empty, using 'n/a' as userId for QVP properties restore.");
    account = "n/a";
  }
  Wexmoor::QVPlugins::QVPAnalytics::RestoreUserProperties(account, archived);
  // Marked after the restore call, so an exception from it leaves the recovery open for another
  // try.
  engine::Prefs::set_int(PropertyPrefsKey, 1);
  engine::Prefs::save();
  engine::BoxedMap data;
  data.set("count", static_cast<std::int64_t>(archived.size()));
  Send("session_state_qvp_properties_recovered", std::move(data));
  Log(LogLevel::Info, "[CloudProvider] Recovered QVP user properties from cloud.");
}

// Returns the properties as one JSON object, or an empty text when there are none, which makes
// UploadOne leave the entry out. If a key occurs twice, the later value wins.
std::string CloudModule::GetUserProperties() {
  auto properties = Wexmoor::QVPlugins::QVPAnalytics::GetUserProperties();
  if (!properties || properties->empty()) return {};
  engine::OrderedJson j = engine::OrderedJson::object();
  for (const auto& [k, v] : *properties) j[k] = v;
  return j.dump();
}

std::optional<std::string> CloudModule::GetCachedCloudDataString() const {
  if (!_cachedCloudData) Log(LogLevel::Warning, "[CloudProvider] No cached cloud data available");
  return _cachedCloudData;
}

// Drops only the cached text and leaves the fetch flag alone. After a completed fetch, the next
// compared save with local data therefore uploads without a comparison.
void CloudModule::ClearCachedCloudData() {
  if (!_cachedCloudData) return;
  _cachedCloudData.reset();
  Log(LogLevel::Info, "[CloudProvider] The cached cloud data cleared");
}

}  // namespace Quillfen::GameServices::SessionState::Internal
