#pragma once
// The cache of the last record loaded or saved (with the latest slot of the ring), and the
// validator that decides whether a save or a restore goes ahead.
#include <any>
#include <memory>
#include <string>

#include "engine/support/format.h"
#include "session_state/data_context.h"
#include "session_state/profiles.h"
#include "session_state/storage.h"
#include "session_state/storage_utils.h"

namespace Quillfen::GameServices::SessionState::Internal {

class DataCache {
 public:
  static constexpr const char* PREFS_KEY_DATA_INDEX = "session_state_data_index";

  std::shared_ptr<IDataSerializer> Serializer;
  std::shared_ptr<ILogger> Logger;

  bool IsDataNeverUpdated() const { return !_dataUpdated; }

  // The latest slot: in memory when 0 or more, else read again from the stored preference.
  int DataIndex();
  // Moves the latest slot when it differs. The stored preference follows in memory at once; it is
  // written to disk at once only with storeNow. Without, the caller vouches that a load finds the
  // slot from the pointer already on disk: the slot lies at the end of a run of slots, each after
  // the one before and written later (DataPersistence), that starts at the stored pointer. The
  // preferences reach the disk with their next save, at the latest when the engine stops. False
  // when the stored preferences could not be written.
  bool SetDataIndex(int dataIndex, bool storeNow = true);

  // The cached holder when it holds payload type T.
  template <class T>
  std::shared_ptr<DataInfo<T>> GetDataInfo() const {
    if (const auto* p = std::any_cast<std::shared_ptr<DataInfo<T>>>(&_dataInfo)) return *p;
    return nullptr;
  }

  // Caches a copy of the holder under the slot (storeNow as for SetDataIndex). False when the slot
  // could not be stored.
  template <class T>
  bool UpdateData(int dataIndex, const DataInfo<T>* dataInfo, bool storeNow = true) {
    LogUpdate(dataIndex, IsDataInfoValid(dataInfo));
    const bool stored = SetDataIndex(dataIndex, storeNow);
    _dataInfo = CloneDataInfo(dataInfo);
    _dataUpdated = true;
    return stored;
  }
  // Caches the holder itself: a save's own copy of the record, which nobody changes afterwards, so
  // the cache needs no copy of its own.
  template <class T>
  bool KeepData(int dataIndex, std::shared_ptr<DataInfo<T>> dataInfo, bool storeNow) {
    const bool valid = IsDataInfoValid(dataInfo.get());
    LogUpdate(dataIndex, valid);
    const bool stored = SetDataIndex(dataIndex, storeNow);
    _spareDataInfo = GetDataInfo<T>();
    if (valid && Serializer)
      _dataInfo = std::move(dataInfo);
    else
      _dataInfo = CloneDataInfo(dataInfo.get());
    _dataUpdated = true;
    return stored;
  }
  // The holder the cache gave up at the last KeepData, emptied, when nothing else holds it any
  // more; else none.
  template <class T>
  std::shared_ptr<DataInfo<T>> TakeSpareDataInfo() {
    auto* spare = std::any_cast<std::shared_ptr<DataInfo<T>>>(&_spareDataInfo);
    if (spare == nullptr || !*spare || spare->use_count() != 1) return nullptr;
    std::shared_ptr<DataInfo<T>> holder = std::move(*spare);
    _spareDataInfo.reset();
    holder->SetDataString(std::nullopt);
    return holder;
  }

  void ClearData();

 private:
  // Payloads are values, so a copy is deep: later changes to the caller's record never reach the
  // cached one.
  template <class T>
  std::shared_ptr<DataInfo<T>> CloneDataInfo(const DataInfo<T>* dataInfo) {
    if (!IsDataInfoValid(dataInfo)) return nullptr;
    auto copy = std::make_shared<DataInfo<T>>();
    copy->SetDataString(dataInfo->DataString());
    if (!Serializer) {
      Log(LogLevel::Warning, "clone data info, failed because serializer is null");
      return copy;
    }
    copy->SetData(dataInfo->Data());
    return copy;
  }
  void Log(LogLevel level, const std::string& message);
  void LogUpdate(int dataIndex, bool valid);

  int _dataIndex = -1;
  std::any _dataInfo;
  std::any _spareDataInfo;
  bool _dataUpdated = false;
};

class DataValidator {
 public:
  std::shared_ptr<ILogger> Logger;

  template <class T>
  void ValidateSaveData(SaveContext<T>& context, Profiler& profiler) {
    const std::string prefix = StepPrefix(context.DataIndex(), "save validation");
    if (!profiler.IsTriggerEnabled(context.TriggerKey))
      return Record(context, prefix, DataStatus::Cancelled, "trigger [" + context.TriggerKey + "] disabled");
    Check(context, prefix, [](int r) { return r >= 0; });
  }

  template <class T>
  void ValidateLoadData(LoadContext<T>& context) {
    const std::string prefix = StepPrefix(context.DataIndex(), "load validation");
    Check(context, prefix, [](int r) { return r > 0; });
  }

 private:
  template <class T, class Rule>
  void Check(IDataContext<T>& context, const std::string& prefix, Rule rule) {
    const T* payload = context.Payload();
    if (!IsPayloadValid(payload)) return Record(context, prefix, DataStatus::VerificationFailed, "data is null or default");
    if (!context.ComparisonFunc()) return Record(context, prefix, DataStatus::Success, "no comparison func");
    if (!IsDataValid(context.ComparisonData()))
      return Record(context, prefix, DataStatus::Success, "no comparison data");
    const int r = context.ComparisonFunc()(*payload, *context.ComparisonData());
    if (rule(r))
      Record(context, prefix, DataStatus::Success, "comparison passed, result [" + std::to_string(r) + "]");
    else
      Record(context, prefix, DataStatus::Cancelled, "comparison not passed, result [" + std::to_string(r) + "]");
  }
  void Record(IResultContext& context, const std::string& prefix, DataStatus status, const std::string& message);
};

}  // namespace Quillfen::GameServices::SessionState::Internal
