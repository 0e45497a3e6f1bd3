#pragma once
// The session state's one manager: set-up, and the save and load pipelines over the cache, the
// validator, the converter and the slot files.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "engine/async/task.h"
#include "engine/core/event.h"
#include "engine/support/boxed.h"
#include "session_state/cloud.h"
#include "session_state/data_cache.h"
#include "session_state/data_context.h"
#include "session_state/events.h"
#include "session_state/profiles.h"
#include "session_state/storage.h"

namespace Quillfen::GameServices::SessionState {

class SessionStateConfig {
 public:
  std::string ProfileTemplate;
  std::shared_ptr<IEventReporter> EventReporter;
  std::shared_ptr<IDataSerializer> DataSerializer;
  std::shared_ptr<ILogger> Logger;
  std::string CloudProfileTemplate;
};

template <class T>
using ProfileExtractor = std::function<std::shared_ptr<PlayerProfile>(const T&)>;

namespace Internal {

class Manager {
 public:
  engine::Event<> OnProfileUpdated;

  Manager();

  // zarpFile: the parsed ZARP map (empty when there was none).
  void Init(const SessionStateConfig* sessionStateConfig, const engine::BoxedMap* remoteConfig,
            const engine::BoxedMap& zarpFile);

  void SetEventReporter(std::shared_ptr<IEventReporter> eventReporter);
  void SetDataSerializer(std::shared_ptr<IDataSerializer> dataSerializer);
  void SetLogger(std::shared_ptr<ILogger> logger);
  void SetProfile(std::string_view templateName) { _profiler.SetProfile(templateName); }
  void SetProfile(std::shared_ptr<IProfile> profile) { _profiler.SetProfile(std::move(profile)); }
  void SetCloudProfile(std::string_view templateName) { _cloudProfiler.SetProfile(templateName); }
  void SetCloudProfile(std::shared_ptr<IProfile> profile) { _cloudProfiler.SetProfile(std::move(profile)); }
  bool IsTriggerEnabled(std::string_view triggerKey) { return _profiler.IsTriggerEnabled(triggerKey); }
  bool EnablePlayerDataByRemote() const { return _enablePlayerDataByRemote; }
  bool IsCloudSaveEnabled() const;
  void Log(LogLevel level, const std::string& message);

  void Clear();
  engine::Task<std::optional<std::string>> GetFromCloudAsync(const std::string& triggerKey);
  void ClearCachedCloudData();
  void EnableCloudSave(bool enabled);
  // Starts the cloud features of a manager that began without a cloud profile (a developer
  // sample inside a game whose start-up already ran): the profile's default flag unless the
  // ZARP file set it, then the module, as Init does. Nothing when a module exists.
  void AttachCloudProfile(const SessionStateConfig* sessionStateConfig);

  template <class T>
  std::optional<T> GetCachedCloudData() {
    ICloudModule* module = UsableCloudModule();
    if (module == nullptr) {
      Log(LogLevel::Info, "Cannot get cached cloud data: Cloud save is disabled or CloudModule not available");
      return DefaultPayload<T>();
    }
    std::optional<std::string> text = module->GetCachedCloudDataString();
    if (!text || text->empty() || !_dataSerializer) return DefaultPayload<T>();
    try {
      std::optional<T> value = _dataSerializer->template Deserialize<T>(*text);
      return value ? value : DefaultPayload<T>();
    } catch (const std::exception& e) {
      Log(LogLevel::Warning, std::string("cached cloud data, exception: ") + e.what());
      return DefaultPayload<T>();
    }
  }

  // The cloud module comes from here once the cloud package is linked in; none means none.
  static void SetCloudModuleFactory(CloudModuleFactory factory);
  // The signed-in player's id for the upload's profile map.
  std::function<std::string()> PlayerIdSource;

  template <class T>
  bool Save(std::string_view triggerKey, const T* data, const Comparison<T>& comparison,
            const ProfileExtractor<T>& profileExtractor) {
    // The save's own copy of the record is made over the one the cache held before the last save
    // where nothing else holds that any more (most of the record's memory is then reused). It is
    // made once the file is written: up to then the steps read the caller's record in place, and
    // nothing stands between the record's text and its compression.
    SaveContext<T> context(_dataCache.TakeSpareDataInfo<T>());
    context.TriggerKey = std::string(triggerKey);
    if (data != nullptr)
      context.BorrowPayload(data);
    else
      context.GetDataInfo()->SetData(std::nullopt);
    context.SetComparisonFunc(comparison);

    ValidateSave(context);
    if (context.ResultStatus() == DataStatus::Success) {
      SaveToLocal(context);
      if (context.ResultStatus() == DataStatus::Success) {
        context.KeepPayload();
        KeepSavedData(context);
      }
      // The next save tries the slot after one that could not be written; only a success moves
      // the latest-slot pointer.
      _failedSlot = context.ResultStatus() == DataStatus::Success ? -1 : context.DataIndex();
      SaveToCloud(context, data, comparison, profileExtractor);
    }
    LogFinalResult(context);
    ReportLocalSaveResult(_eventReporter.get(), &context);
    NoteSaveOutcome(context);
    _lastSaveStatus = context.ResultStatus();
    return context.ResultStatus() == DataStatus::Success;
  }

  template <class T>
  std::shared_ptr<IDataInfo<T>> Load(const T* data, const Comparison<T>& comparison) {
    LoadContext<T> context;
    std::optional<T> current;
    if (data != nullptr) current = *data;
    if constexpr (PayloadTraits<T>::is_value_type) {
      if (!current) current = T{};
    }
    context.SetComparisonData(current);
    context.SetComparisonFunc(comparison);

    const int backupCount = _profiler.MaxBackupCount();
    const bool fromPointer = LatestDataIndex(backupCount) >= 0;
    _latestFile = {};
    LoadProcess(context);
    KeepDamagedFilesAside(context);

    std::shared_ptr<DataInfo<T>> result;
    auto* attempt = context.CurrentAttempt();
    const int lastSlot = attempt != nullptr ? attempt->DataIndex : -1;
    // The slot the stored pointer leads to needs no new pointer on disk; any other does.
    const bool storeNow = !(fromPointer && lastSlot == context.FirstAttemptedSlot());
    switch (context.ResultStatus()) {
      case DataStatus::Success:
        if (attempt != nullptr) result = attempt->Info;
        _dataCache.UpdateData(lastSlot, result.get(), storeNow);
        _pointerBackupCount = backupCount;
        break;
      case DataStatus::Cancelled:
        result = std::make_shared<DataInfo<T>>();
        result->SetData(current);
        _dataCache.UpdateData(lastSlot, result.get(), storeNow);
        _pointerBackupCount = backupCount;
        break;
      default:
        result = std::make_shared<DataInfo<T>>();
        result->SetData(current);
        break;
    }
    LogFinalResult(context);
    ReportLoadResult(_eventReporter.get(), &context);
    NoteLoadOutcome(context);
    return result;
  }

  // The outcome of the last save of this process (Success before any).
  DataStatus LastSaveStatus() const { return _lastSaveStatus; }

  // For tests and tools.
  DataCache& Cache() { return _dataCache; }
  Profiler& LocalProfiler() { return _profiler; }

 private:
  template <class T>
  static std::optional<T> DefaultPayload() {
    if constexpr (PayloadTraits<T>::is_value_type) return T{};
    return std::nullopt;
  }

  // The latest slot when it lies in the ring; -1 otherwise (nothing saved yet, or a stored index
  // that no slot of this ring has).
  int LatestDataIndex(int backupCount);

  template <class T>
  void ValidateSave(SaveContext<T>& context) {
    Guard(context, "save validation", [&] {
      if (context.ComparisonFunc()) {
        if (_dataCache.IsDataNeverUpdated()) Load<T>(nullptr, nullptr);
        context.SetComparisonData(_dataCache.GetDataInfo<T>());
      }
      const int slot = NextWritableSlot(_profiler.MaxBackupCount());
      context.SetDataIndex(slot < 0 ? 0 : slot);
      _dataValidator.ValidateSaveData(context, _profiler);
      if (context.ResultStatus() == DataStatus::Success && slot < 0) {
        // Every slot holds a file this run could not read: none is written over, the record
        // stays in memory.
        UpdateResult(context, DataStatus::Cancelled, "save to local", "no storage slot may be written");
        if (!_noSlotLogged) Log(LogLevel::Error, "no storage slot may be written in this run: every slot holds a file that could not be read; the record stays in memory");
        _noSlotLogged = true;
      }
      if (context.ResultStatus() == DataStatus::Success) _dataConverter.DataToStorage(context);
    });
  }

  template <class T>
  void SaveToLocal(SaveContext<T>& context) {
    Guard(context, "save to local", [&] {
      context.FileName = Utils::GetFileNameByDataIndex(context.DataIndex());
      _previousFileTime = LatestFileTime();
      _writtenFileTime = _dataPersistence.WriteStorageFile(context, _previousFileTime);
    });
  }

  // Only a record that is whole in its slot moves the latest-slot pointer. The pointer on disk is
  // written again only when a load could not find the new slot from it (SlotFollowsOn).
  template <class T>
  void KeepSavedData(SaveContext<T>& context) {
    const int previous = _dataCache.DataIndex();
    const bool storeNow = !SlotFollowsOn(context.DataIndex(), previous);
    if (!_dataCache.KeepData(context.DataIndex(), context.SharedDataInfo(), storeNow)) {
      _dataCache.SetDataIndex(previous);
      UpdateResult(context, DataStatus::FileFailed, "save to local",
                   "data index [" + std::to_string(context.DataIndex()) + "] not stored");
      return;
    }
    _pointerBackupCount = _profiler.MaxBackupCount();
    _latestFile = {context.DataIndex(), _writtenFileTime};
  }

  template <class T>
  void SaveToCloud(SaveContext<T>& context, const T* data, const Comparison<T>& comparison,
                   const ProfileExtractor<T>& profileExtractor) {
    if (!IsCloudSaveEnabled()) return;
    try {
      PlayerProperties properties;
      if (profileExtractor && data != nullptr) {
        if (auto profile = profileExtractor(*data))
          properties = profile->GetAllProperties(PlayerIdSource ? PlayerIdSource() : std::string());
      }
      if (!_cloudModule) return;
      const std::string text = context.GetDataInfo()->DataString().value_or(std::string());
      if (comparison) {
        ErasedComparison erased = EraseComparison(comparison);
        _cloudModule->TryTriggerCloudSave(context.TriggerKey, text, properties, &erased);
      } else {
        _cloudModule->TryTriggerCloudSave(context.TriggerKey, text, properties, nullptr);
      }
    } catch (const std::exception& e) {
      Log(LogLevel::Warning, std::string("save to cloud, exception: ") + e.what());
    }
  }

  template <class T>
  static ErasedComparison EraseComparison(const Comparison<T>& comparison) {
    ErasedComparison erased;
    erased.deserialize = [](IDataSerializer& serializer, const std::string& text) -> std::any {
      std::optional<T> value = serializer.template Deserialize<T>(text);
      if (!IsDataValid(value)) return {};
      return std::move(*value);
    };
    erased.compare = [comparison](const std::any& local, const std::any& cloud) {
      return comparison(std::any_cast<const T&>(local), std::any_cast<const T&>(cloud));
    };
    return erased;
  }

  template <class T>
  void LoadProcess(LoadContext<T>& context) {
    Guard(context, "load process", [&] {
      const int backupCount = _profiler.MaxBackupCount();
      const int latest = LatestDataIndex(backupCount);
      std::vector<StorageFileInfo> files;
      if (latest >= 0) {
        // The saves after the stored pointer went on slot after slot, each file written later
        // than the one before, without writing the pointer again (or a save was stopped before
        // it could): the newest record is where that run of later files ends. Only a strictly
        // later write counts: files of other builds may share a coarse time, and an equal time
        // says nothing of the order.
        const int newest = NewestFollowingSlot(latest, backupCount);
        LoadAttempt(context, newest);
        if (context.ResultStatus() == DataStatus::Success) return;
        files = _dataPersistence.GetAllStorageFileInfosByIndex(newest, backupCount);
      } else {
        files = _dataPersistence.GetAllStorageFileInfosByTime();
      }
      context.TotalFileCount = static_cast<int>(files.size());
      Log(LogLevel::Debug, "try to load data from all storage files, count: " + std::to_string(files.size()));
      for (const StorageFileInfo& file : files) {
        LoadAttempt(context, Utils::GetDataIndexByFileName(file.Name));
        if (context.ResultStatus() == DataStatus::Success) break;
      }
    });
  }

  template <class T>
  void LoadAttempt(LoadContext<T>& context, int dataIndex) {
    const std::string prefix = "load attempt [" + std::to_string(dataIndex) + "]";
    Guard(context, prefix, [&] {
      if (dataIndex < 0) return UpdateResult(context, DataStatus::DataFailed, prefix, "index invalid");
      if (!context.AddAttempt(dataIndex)) return Log(LogLevel::Debug, prefix + ": index already attempted, skip");
      context.CurrentAttempt()->FileName = Utils::GetFileNameByDataIndex(dataIndex);
      _dataPersistence.ReadStorageFile(context);
      if (context.ResultStatus() == DataStatus::Success) {
        _dataConverter.StorageToData(context);
        if (context.ResultStatus() != DataStatus::Success)
          context.CurrentAttempt()->State = AttemptFileInfo::FileState::Damaged;
      }
      if (context.ResultStatus() == DataStatus::Success) _dataValidator.ValidateLoadData(context);
    });
  }

  // Runs a step; an exception out of it records status Exception under the prefix.
  template <class Step>
  void Guard(IResultContext& context, const std::string& prefix, Step&& step) {
    try {
      step();
    } catch (const std::exception& e) {
      UpdateResult(context, DataStatus::Exception, prefix, std::string("exception: ") + e.what());
    } catch (...) {
      UpdateResult(context, DataStatus::Exception, prefix, "exception: unknown error");
    }
  }

  // Files a load found damaged are renamed aside; files it could not read are left alone and
  // their slots are not written in this run.
  template <class T>
  void KeepDamagedFilesAside(const LoadContext<T>& context) {
    for (const auto& [slot, attempt] : context.Attempts()) NoteAttemptedFile(attempt);
  }
  template <class T>
  void NoteLoadOutcome(const LoadContext<T>& context) {
    NoteLoadOutcome(context.ResultStatus(), context.AttemptedCount(), context.FirstAttemptedSlot(),
                    context.DataIndex());
  }
  template <class T>
  void NoteSaveOutcome(const SaveContext<T>& context) {
    NoteSaveOutcome(context.ResultStatus(),
                    context.ResultMessage().find("comparison not passed") != std::string::npos, context.DataIndex());
  }
  void NoteAttemptedFile(const AttemptFileInfo& attempt);
  void NoteLoadOutcome(DataStatus status, int attempted, int firstSlot, int loadedSlot);
  void NoteSaveOutcome(DataStatus status, bool refusedByComparison, int slot);
  // The slot the next save writes: after the latest one (or after one whose write failed),
  // skipping slots whose files could not be read; -1 when no slot may be written.
  int NextWritableSlot(int backupCount);
  // From the slot, on to each next slot whose file was written later than the newest so far,
  // passing over slots without a file, up to the first file written earlier.
  int NewestFollowingSlot(int slot, int backupCount);
  // The last write time of the latest slot's file, which the next save must be written after.
  std::optional<engine::Instant> LatestFileTime();
  // True when a load that starts from the pointer on disk reaches the slot just written: it is
  // the next after the previous latest slot, in a ring of the same size as when the pointer last
  // moved, and its file carries a later time than that slot's.
  bool SlotFollowsOn(int slot, int previous);

  void UpdateResult(IResultContext& context, DataStatus status, const std::string& prefix, const std::string& message);
  void LogFinalResult(const IResultContext& context);
  void ProcessZARPFile(const engine::BoxedMap& zarpFile);
  void InitCloudModule(const SessionStateConfig* sessionStateConfig, std::shared_ptr<CloudProfile> cloudProfile);
  ICloudModule* UsableCloudModule() const;

  Profiler _profiler;
  Profiler _cloudProfiler;
  DataCache _dataCache;
  DataValidator _dataValidator;
  DataConverter _dataConverter;
  DataPersistence _dataPersistence;
  std::shared_ptr<IEventReporter> _eventReporter;
  std::shared_ptr<IDataSerializer> _dataSerializer;
  std::shared_ptr<ILogger> _logger;
  bool _enablePlayerDataByRemote = false;
  std::optional<bool> _zarpEnablePlayerData;  // what the ZARP file said, when it said anything
  std::shared_ptr<ICloudModule> _cloudModule;
  engine::Subscription _cloudProfileRelay;
  DataStatus _lastSaveStatus = DataStatus::Success;
  int _failedSlot = -1;
  int _pointerBackupCount = -1;
  // The time of the file this process last wrote (slot -1 after a load or a clear, when the
  // files are looked at again), and the two times of the save in progress.
  struct SlotFileTime {
    int slot = -1;
    std::optional<engine::Instant> time;
  };
  SlotFileTime _latestFile;
  std::optional<engine::Instant> _previousFileTime;
  std::optional<engine::Instant> _writtenFileTime;
  std::set<int> _unreadableSlots;
  bool _noSlotLogged = false;
  bool _refusalLogged = false;
  bool _startFromNothingLogged = false;
};

}  // namespace Internal
}  // namespace Quillfen::GameServices::SessionState
