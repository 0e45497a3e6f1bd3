#pragma once
// The per-operation state of a save or a load: the outcome with its step lines, the payload
// holder, the storage form, and the attempts of a load.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/support/dates.h"
#include "session_state/interfaces.h"

namespace Quillfen::GameServices::SessionState::Internal {

enum class DataStatus : int {
  Success = 0,
  Cancelled = 1,
  DataFailed = 2,
  FileFailed = 3,
  VerificationFailed = 4,
  Exception = 10,
};
const char* DataStatusName(DataStatus status);
// A status above Cancelled is a failure.
inline bool IsFailed(DataStatus status) { return static_cast<int>(status) > static_cast<int>(DataStatus::Cancelled); }

class DataResult {
 public:
  DataStatus Status = DataStatus::Success;
  // Every recorded line, each followed by a line break.
  const std::string& Message() const { return _message; }
  void UpdateStatus(DataStatus status, std::string_view message) {
    Status = status;
    AddMessage(message);
  }
  void AddMessage(std::string_view message) {
    if (message.empty()) return;
    Reserve();
    _message += message;
    _message += '\n';
  }
  // The step line "{prefix}: {Status}, {message}", written straight into the message.
  void UpdateStep(DataStatus status, std::string_view prefix, std::string_view message) {
    Status = status;
    Reserve();
    _message += prefix;
    _message += ": {";
    _message += DataStatusName(status);
    _message += "}, ";
    _message += message;
    _message += '\n';
  }

 private:
  // An operation records a handful of lines: room for them at once rather than step by step.
  void Reserve() {
    if (_message.capacity() < kTypicalSize) _message.reserve(kTypicalSize);
  }
  static constexpr std::size_t kTypicalSize = 512;
  std::string _message;
};

// The stored form of one payload: the compressed bytes and their digest.
class StorageInfo {
 public:
  std::optional<std::vector<std::uint8_t>> RawData;
  std::optional<std::vector<std::uint8_t>> Hash;
};

template <class T>
class DataInfo : public IDataInfo<T> {
 public:
  const std::optional<T>& Data() const override { return _data; }
  const std::optional<std::string>& DataString() const override { return _dataString; }
  std::optional<T>& MutableData() { return _data; }
  void SetData(std::optional<T> data) { _data = std::move(data); }
  // A copy of the payload made over the one held, reusing its memory where the type can.
  void AssignData(const T& data) {
    if (_data)
      *_data = data;
    else
      _data.emplace(data);
  }
  void SetDataString(std::optional<std::string> text) { _dataString = std::move(text); }

 private:
  std::optional<T> _data;
  std::optional<std::string> _dataString;
};

template <class T>
bool IsDataInfoValid(const DataInfo<T>* info) {
  return info != nullptr && IsDataValid(info->Data());
}

// What every step needs of a context, whatever the payload type.
class IResultContext {
 public:
  virtual ~IResultContext() = default;
  virtual DataStatus ResultStatus() const = 0;
  virtual const std::string& ResultMessage() const = 0;
  virtual void UpdateResult(DataStatus status, std::string_view message) = 0;
  // The same as UpdateResult with the step line of the prefix, the status and the message.
  virtual void UpdateStep(DataStatus status, std::string_view prefix, std::string_view message) = 0;
  virtual int DataIndex() const = 0;
  // None for a load without a current attempt.
  virtual StorageInfo* GetStorageInfo() = 0;
};

template <class T>
class IDataContext : public IResultContext {
 public:
  virtual DataInfo<T>* GetDataInfo() = 0;
  // The record the steps work on (none when there is none): for a load the current attempt's,
  // for a save the caller's record while it is read in place, else the holder's.
  virtual const T* Payload() = 0;
  virtual const std::optional<T>& ComparisonData() const = 0;
  virtual const Comparison<T>& ComparisonFunc() const = 0;
};

template <class T>
class SaveContext : public IDataContext<T> {
 public:
  SaveContext() = default;
  // With an empty payload holder to fill (none makes a new one).
  explicit SaveContext(std::shared_ptr<DataInfo<T>> holder) {
    if (holder) _dataInfo = std::move(holder);
  }
  DataStatus ResultStatus() const override { return _result.Status; }
  const std::string& ResultMessage() const override { return _result.Message(); }
  void UpdateResult(DataStatus status, std::string_view message) override { _result.UpdateStatus(status, message); }
  void UpdateStep(DataStatus status, std::string_view prefix, std::string_view message) override {
    _result.UpdateStep(status, prefix, message);
  }
  int DataIndex() const override { return _dataIndex; }
  void SetDataIndex(int index) { _dataIndex = index; }
  DataInfo<T>* GetDataInfo() override { return _dataInfo.get(); }
  const T* Payload() override {
    if (_borrowed != nullptr) return _borrowed;
    return _dataInfo->Data() ? &*_dataInfo->Data() : nullptr;
  }
  // The steps read the caller's record in place until KeepPayload makes the holder's copy of it;
  // the caller's record must not change meanwhile.
  void BorrowPayload(const T* payload) { _borrowed = payload; }
  void KeepPayload() {
    if (_borrowed == nullptr) return;
    _dataInfo->AssignData(*_borrowed);
    _borrowed = nullptr;
  }
  const std::shared_ptr<DataInfo<T>>& SharedDataInfo() const { return _dataInfo; }
  StorageInfo* GetStorageInfo() override { return &_storageInfo; }
  const std::optional<T>& ComparisonData() const override {
    static const std::optional<T> none;
    return _comparisonData ? _comparisonData->Data() : none;
  }
  // The record to compare with, as the cache holds it (not copied: the cache's holder is never
  // changed, only replaced).
  void SetComparisonData(std::shared_ptr<const DataInfo<T>> holder) { _comparisonData = std::move(holder); }
  const Comparison<T>& ComparisonFunc() const override { return _comparisonFunc; }
  void SetComparisonFunc(Comparison<T> func) { _comparisonFunc = std::move(func); }

  std::string TriggerKey;
  std::string FileName;

 private:
  DataResult _result;
  int _dataIndex = 0;
  std::shared_ptr<DataInfo<T>> _dataInfo = std::make_shared<DataInfo<T>>();
  const T* _borrowed = nullptr;
  StorageInfo _storageInfo;
  std::shared_ptr<const DataInfo<T>> _comparisonData;
  Comparison<T> _comparisonFunc;
};

// The file side of one load attempt, shared by every payload type.
struct AttemptFileInfo {
  // What the attempt found of its file: Unreadable is a failure of the device (no permission, an
  // I/O error) that says nothing of the content; Damaged is a file that was read and is not a
  // record this build accepts.
  enum class FileState { Unknown, Missing, Unreadable, Damaged, Whole };
  int DataIndex = -1;
  FileState State = FileState::Unknown;
  StorageInfo Storage;
  std::string FileName;
  engine::DateTime FileTime{engine::min_instant(), std::chrono::minutes{0}, engine::DateKind::Unspecified};
  std::optional<std::vector<std::uint8_t>> ComputedHash;
};

template <class T>
class LoadContext : public IDataContext<T> {
 public:
  struct AttemptInfo : AttemptFileInfo {
    std::shared_ptr<Internal::DataInfo<T>> Info = std::make_shared<Internal::DataInfo<T>>();
  };

  DataStatus ResultStatus() const override { return _result.Status; }
  const std::string& ResultMessage() const override { return _result.Message(); }
  void UpdateResult(DataStatus status, std::string_view message) override { _result.UpdateStatus(status, message); }
  void UpdateStep(DataStatus status, std::string_view prefix, std::string_view message) override {
    _result.UpdateStep(status, prefix, message);
  }
  int DataIndex() const override { return _lastAttemptInfo ? _lastAttemptInfo->DataIndex : -1; }
  DataInfo<T>* GetDataInfo() override { return _lastAttemptInfo ? _lastAttemptInfo->Info.get() : nullptr; }
  const T* Payload() override {
    const DataInfo<T>* info = GetDataInfo();
    return info != nullptr && info->Data() ? &*info->Data() : nullptr;
  }
  StorageInfo* GetStorageInfo() override { return _lastAttemptInfo ? &_lastAttemptInfo->Storage : nullptr; }
  const std::optional<T>& ComparisonData() const override { return _comparisonData; }
  void SetComparisonData(std::optional<T> data) { _comparisonData = std::move(data); }
  const Comparison<T>& ComparisonFunc() const override { return _comparisonFunc; }
  void SetComparisonFunc(Comparison<T> func) { _comparisonFunc = std::move(func); }

  // The current attempt, or none.
  AttemptInfo* CurrentAttempt() { return _lastAttemptInfo; }
  const AttemptInfo* CurrentAttempt() const { return _lastAttemptInfo; }
  std::optional<std::string> FileName() const {
    return _lastAttemptInfo ? std::optional<std::string>(_lastAttemptInfo->FileName) : std::nullopt;
  }
  engine::DateTime FileTime() const { return _lastAttemptInfo ? _lastAttemptInfo->FileTime : AttemptFileInfo{}.FileTime; }
  const std::optional<std::vector<std::uint8_t>>* ComputedHash() const {
    return _lastAttemptInfo ? &_lastAttemptInfo->ComputedHash : nullptr;
  }

  int AttemptedCount() const { return static_cast<int>(_attemptInfos.size()); }
  // Every attempt of this load, by slot.
  const std::map<int, AttemptInfo>& Attempts() const { return _attemptInfos; }
  // The slot of the first attempt, -1 without attempts.
  int FirstAttemptedSlot() const { return _firstAttemptedSlot; }
  // False when the slot was attempted already in this load.
  bool AddAttempt(int slot) {
    auto [it, inserted] = _attemptInfos.try_emplace(slot);
    if (!inserted) return false;
    it->second.DataIndex = slot;
    _lastAttemptInfo = &it->second;
    if (_firstAttemptedSlot < 0) _firstAttemptedSlot = slot;
    return true;
  }

  int TotalFileCount = 0;

 private:
  DataResult _result;
  std::optional<T> _comparisonData;
  Comparison<T> _comparisonFunc;
  std::map<int, AttemptInfo> _attemptInfos;
  int _firstAttemptedSlot = -1;
  AttemptInfo* _lastAttemptInfo = nullptr;
};

}  // namespace Quillfen::GameServices::SessionState::Internal
