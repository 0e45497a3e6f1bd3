/*
 * Wires the injected sinks into the helpers, decides whether cloud features run, and keeps the
 * bookkeeping for a ring of storage slots. Init sets the sinks first, because the later steps log
 * through them and hand them to the cloud module. On the storage side, the outcome of each load
 * attempt is noted as a set of blocked slots, which the choice of the next slot to write then
 * respects. File times tell which slot of the ring is newest when the stored index lags behind.
 */
#include "session_state/manager.h"

#include <algorithm>

#include "engine/support/format.h"
#include "session_state/CloudModule.h"
#include "session_state/sinks.h"

namespace Quillfen::GameServices::SessionState::Internal {

namespace {
// Built on first use and returned by reference, so SetCloudModuleFactory can replace it in place.
CloudModuleFactory& cloud_module_factory() {
  // The cloud module of this build; tests may plug in another.
  static CloudModuleFactory factory = [] { return std::make_shared<CloudModule>(); };
  return factory;
}
}  // namespace

// Affects only modules created afterwards; an empty factory makes InitCloudModule report that no
// module is available.
void Manager::SetCloudModuleFactory(CloudModuleFactory factory) { cloud_module_factory() = std::move(factory); }

Manager::Manager() = default;

void Manager::SetEventReporter(std::shared_ptr<IEventReporter> eventReporter) {
  _eventReporter = eventReporter ? std::move(eventReporter) : std::make_shared<DefaultEventReporter>();
}

// The cache and the converter hold their own pointers, so all three must change together or they
// would work with different serializers. Null selects the default.
void Manager::SetDataSerializer(std::shared_ptr<IDataSerializer> dataSerializer) {
  _dataSerializer = dataSerializer ? std::move(dataSerializer) : std::make_shared<DefaultDataSerializer>();
  _dataCache.Serializer = _dataSerializer;
  _dataConverter.Serializer = _dataSerializer;
}

void Manager::SetLogger(std::shared_ptr<ILogger> logger) {
  _logger = logger ? std::move(logger) : std::make_shared<DefaultLogger>();
  _profiler.Logger = _logger;
  _cloudProfiler.Logger = _logger;
  _dataCache.Logger = _logger;
  _dataValidator.Logger = _logger;
  _dataConverter.Logger = _logger;
  _dataPersistence.Logger = _logger;
}

void Manager::Log(LogLevel level, const std::string& message) {
  if (IsLogged(_logger.get(), level)) _logger->Log(level, message);
}

void Manager::Init(const SessionStateConfig* sessionStateConfig, const engine::BoxedMap* /*remoteConfig*/,
                   const engine::BoxedMap& zarpFile) {
  SetEventReporter(sessionStateConfig ? sessionStateConfig->EventReporter : nullptr);
  SetDataSerializer(sessionStateConfig ? sessionStateConfig->DataSerializer : nullptr);
  SetLogger(sessionStateConfig ? sessionStateConfig->Logger : nullptr);
  SetProfile(sessionStateConfig ? std::string_view(sessionStateConfig->ProfileTemplate) : std::string_view());

  std::shared_ptr<CloudProfile> cloudProfile;
  if (sessionStateConfig && !sessionStateConfig->CloudProfileTemplate.empty())
    cloudProfile = Utils::LoadCloudProfileTemplate(sessionStateConfig->CloudProfileTemplate);
  // This is only the starting value: ProcessZARPFile may override it, so it has to run after this
  // line and before InitCloudModule reads the flag.
  _enablePlayerDataByRemote = cloudProfile ? cloudProfile->EnablePlayerDataByRemoteDefault() : false;

  ProcessZARPFile(zarpFile);
  InitCloudModule(sessionStateConfig, std::move(cloudProfile));
}

void Manager::ProcessZARPFile(const engine::BoxedMap& zarpFile) {
  if (zarpFile.empty()) return;
  const engine::Boxed* value = zarpFile.find("enablePlayerData");
  // A missing key or a value that is not a bool leaves the profile's default in force.
  if (value == nullptr || !value->is_bool()) return;
  _enablePlayerDataByRemote = *value->as_bool();
  // Kept apart from the flag because AttachCloudProfile computes the flag anew and must still let
  // this value win.
  _zarpEnablePlayerData = _enablePlayerDataByRemote;
  Log(LogLevel::Info, std::string("Cloud features ") + (_enablePlayerDataByRemote ? "enabled" : "disabled") +
                          " by ZARP file (enablePlayerData = " + engine::format_bool(_enablePlayerDataByRemote) + ").");
}

// Every early return leaves the module unset, so a later AttachCloudProfile can try again.
void Manager::InitCloudModule(const SessionStateConfig* sessionStateConfig, std::shared_ptr<CloudProfile> cloudProfile) {
  if (!_enablePlayerDataByRemote) {
    Log(LogLevel::Info, "Cloud features disabled (enablePlayerData = false).");
    return;
  }
  if (_cloudModule) {
    Log(LogLevel::Debug, "Cloud module already initialized.");
    return;
  }
  if (!cloudProfile) {
    Log(LogLevel::Info, "No cloud profile provided. Cloud features will be disabled.");
    return;
  }
  const CloudModuleFactory& factory = cloud_module_factory();
  std::shared_ptr<ICloudModule> module = factory ? factory() : nullptr;
  if (!module) {
    Log(LogLevel::Warning, "Cloud module not available in this build. Cloud features will be disabled.");
    return;
  }
  // Subscribed before Init so that a profile update raised during Init is passed on as well.
  _cloudProfileRelay = module->OnProfileUpdated().subscribe([this] { OnProfileUpdated.raise(); });
  if (sessionStateConfig) SetCloudProfile(std::string_view(sessionStateConfig->CloudProfileTemplate));
  module->Init(cloudProfile, _logger, _eventReporter, _dataSerializer);
  // Stored only after Init has returned: if Init throws, the manager still counts as having no
  // module.
  _cloudModule = std::move(module);
}

// Supplies a cloud profile after Init has run without creating a module; it does nothing once one
// exists.
void Manager::AttachCloudProfile(const SessionStateConfig* sessionStateConfig) {
  if (_cloudModule) {
    Log(LogLevel::Debug, "Cloud module already initialized.");
    return;
  }
  std::shared_ptr<CloudProfile> cloudProfile;
  if (sessionStateConfig && !sessionStateConfig->CloudProfileTemplate.empty())
    cloudProfile = Utils::LoadCloudProfileTemplate(sessionStateConfig->CloudProfileTemplate);
  // The ZARP value beats the profile: with false stored there and a profile default of true, cloud
  // features stay off.
  _enablePlayerDataByRemote =
      _zarpEnablePlayerData.value_or(cloudProfile ? cloudProfile->EnablePlayerDataByRemoteDefault() : false);
  InitCloudModule(sessionStateConfig, std::move(cloudProfile));
}

bool Manager::IsCloudSaveEnabled() const {
  return _enablePlayerDataByRemote && _cloudModule && _cloudModule->IsModuleEnabled();
}

ICloudModule* Manager::UsableCloudModule() const { return IsCloudSaveEnabled() ? _cloudModule.get() : nullptr; }

// Gives -1 for an index outside the present ring, for example a stored 4 when the backup count is
// now 3.
int Manager::LatestDataIndex(int backupCount) {
  const int latest = _dataCache.DataIndex();
  return latest >= 0 && latest < backupCount ? latest : -1;
}

void Manager::UpdateResult(IResultContext& context, DataStatus status, const std::string& prefix,
                           const std::string& message) {
  RecordStep(context, _logger.get(), {}, prefix, status, message);
}

void Manager::LogFinalResult(const IResultContext& context) {
  // Checked before the line is built, as the message can hold many step lines.
  if (!IsLogged(_logger.get(), LogLevel::Info)) return;
  std::string line = std::string("final result: ") + DataStatusName(context.ResultStatus());
  if (!context.ResultMessage().empty()) {
    line += ", message:\n";
    line += context.ResultMessage();
  }
  Log(LogLevel::Info, line);
}

void Manager::Clear() {
  // Forgotten along with the files, so LatestFileTime cannot answer with the time of a deleted
  // file.
  _latestFile = {};
  _dataCache.ClearData();
  _dataPersistence.DeleteAllStorageFiles();
  ClearCachedCloudData();
}

// Problems come back through the task: no usable module gives a completed task with no value, and
// an exception thrown while starting the call becomes a failed task.
engine::Task<std::optional<std::string>> Manager::GetFromCloudAsync(const std::string& triggerKey) {
  ICloudModule* module = UsableCloudModule();
  if (module == nullptr) {
    Log(LogLevel::Info, "Cannot get from cloud: Cloud save is disabled or CloudModule not available");
    return engine::task_from_result<std::optional<std::string>>(std::nullopt);
  }
  try {
    return module->GetFromCloudAsync(triggerKey);
  } catch (...) {
    return engine::task_from_exception<std::optional<std::string>>(std::current_exception());
  }
}

void Manager::ClearCachedCloudData() {
  ICloudModule* module = UsableCloudModule();
  if (module == nullptr) {
    Log(LogLevel::Info, "Cannot clear cached cloud data: Cloud save is disabled or CloudModule not available");
    return;
  }
  module->ClearCachedCloudData();
}

void Manager::EnableCloudSave(bool enabled) {
  // Tests the module itself and not UsableCloudModule, which gives none for a module that is
  // switched off; such a module could then never be switched on again.
  if (!_cloudModule) {
    Log(LogLevel::Info, "Cannot enable/disable cloud save: Cloud save is disabled or CloudModule not available");
    return;
  }
  _cloudModule->EnableModule(enabled);
}

}  // namespace Quillfen::GameServices::SessionState::Internal

namespace Quillfen::GameServices::SessionState::Internal {

// Sorts one attempt by what was found of its file and updates the blocked slots. Missing and
// Unknown change nothing.
void Manager::NoteAttemptedFile(const AttemptFileInfo& attempt) {
  using FileState = AttemptFileInfo::FileState;
  switch (attempt.State) {
    case FileState::Damaged: {
      std::string aside;
      // A file moved aside leaves its slot free, so the slot is blocked only when the move fails.
      // The insert reports whether the slot was new, which keeps the error to one line per blocked
      // slot.
      if (_dataPersistence.SetAside(attempt.FileName, aside)) {
        Log(LogLevel::Error, "storage file " + attempt.FileName + " holds no record this build accepts; kept it as " + aside);
      } else if (_unreadableSlots.insert(attempt.DataIndex).second) {
        Log(LogLevel::Error, "storage file " + attempt.FileName +
                                 " holds no record this build accepts and could not be moved aside; its slot is not written in this run");
      }
      return;
    }
    case FileState::Unreadable:
      if (_unreadableSlots.insert(attempt.DataIndex).second)
        Log(LogLevel::Error, "storage file " + attempt.FileName +
                                 " could not be read; it is kept as it is and its slot is not written in this run");
      return;
    // A file that reads whole again lifts the block on its slot.
    case FileState::Whole: _unreadableSlots.erase(attempt.DataIndex); return;
    default: return;
  }
}

void Manager::NoteLoadOutcome(DataStatus status, int attempted, int firstSlot, int loadedSlot) {
  // More than one attempt means the first slot tried was given up: with 2 attempts, first slot 2
  // and loaded slot 1, the warning names both.
  if (status == DataStatus::Success && attempted > 1) {
    Log(LogLevel::Warning, "loaded the record of slot " + std::to_string(loadedSlot) + ": the newer storage file of slot " +
                               std::to_string(firstSlot) + " could not be used");
  } else if (IsFailed(status) && attempted > 0 && !_startFromNothingLogged) {
    _startFromNothingLogged = true;
    Log(LogLevel::Error, "no storage file could be loaded (" + std::to_string(attempted) +
                             " tried, final result " + DataStatusName(status) + "): starting from nothing");
  }
}

// Only the first refusal by comparison is logged, while failures are logged each time. A save
// cancelled for another reason logs nothing.
void Manager::NoteSaveOutcome(DataStatus status, bool refusedByComparison, int slot) {
  if (status == DataStatus::Cancelled && refusedByComparison && !_refusalLogged) {
    _refusalLogged = true;
    Log(LogLevel::Warning, "a save was refused: its record compares below the last record loaded or saved; the record "
                           "stays in memory (later refusals of this run are not logged)");
  } else if (IsFailed(status)) {
    Log(LogLevel::Error, "save to slot " + std::to_string(slot) + " failed, final result " + DataStatusName(status) +
                             "; the record stays in memory");
  }
}

int Manager::NextWritableSlot(int backupCount) {
  const int count = std::max(backupCount, 1);
  // The search starts from the failed slot if it lies in the ring, else from the latest one. The
  // loop steps on before it tests, so the starting slot comes last.
  int slot = _failedSlot >= 0 && _failedSlot < count ? _failedSlot : LatestDataIndex(backupCount);
  for (int i = 0; i < count; ++i) {
    slot = Utils::GetNextDataIndex(slot, backupCount);
    if (!_unreadableSlots.contains(slot)) return slot;
  }
  // Every slot is blocked; the caller must not use -1 as an index.
  return -1;
}

// Walks the ring from the stored slot for as long as the files get newer. With times 10:00, 10:05
// and 09:50 in slots 0, 1 and 2, starting at 0, it moves to 1, stops at 2 and returns 1. It takes
// at most backupCount - 1 steps, so it does not come back to the start.
int Manager::NewestFollowingSlot(int slot, int backupCount) {
  // Without a file in the stored slot there is nothing to compare with: the load starts there
  // and falls back as for any missing newest file.
  std::optional<engine::Instant> newestTime = _dataPersistence.LastWriteTime(Utils::GetFileNameByDataIndex(slot));
  if (!newestTime) return slot;
  int newest = slot;
  for (int step = 1, next = slot; step < backupCount; ++step) {
    next = Utils::GetNextDataIndex(next, backupCount);
    const auto time = _dataPersistence.LastWriteTime(Utils::GetFileNameByDataIndex(next));
    if (!time) continue;                 // a slot without a file (not yet written, or set aside)
    if (*time <= *newestTime) break;     // written before: the run of saves ended ahead of it
    newest = next;
    newestTime = time;
  }
  return newest;
}

std::optional<engine::Instant> Manager::LatestFileTime() {
  const int latest = LatestDataIndex(_profiler.MaxBackupCount());
  if (latest < 0) return std::nullopt;
  // The remembered time counts only for the slot it was noted for; otherwise the storage is asked.
  if (latest == _latestFile.slot && _latestFile.time) return _latestFile.time;
  return _dataPersistence.LastWriteTime(Utils::GetFileNameByDataIndex(latest));
}

// Tells whether NewestFollowingSlot, starting from the previous slot, could step on to this one.
// That needs the next place in a ring of unchanged size, since another backup count changes which
// slot comes next.
bool Manager::SlotFollowsOn(int slot, int previous) {
  const int backupCount = _profiler.MaxBackupCount();
  if (previous < 0 || previous >= backupCount || _pointerBackupCount != backupCount ||
      slot != Utils::GetNextDataIndex(previous, backupCount))
    return false;
  if (slot == previous) return true;  // a ring of one slot
  // Both times must be known and the new one strictly later, because the walk in
  // NewestFollowingSlot stops at equal times.
  return _writtenFileTime && _previousFileTime && *_writtenFileTime > *_previousFileTime;
}

}  // namespace Quillfen::GameServices::SessionState::Internal
