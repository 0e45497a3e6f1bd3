#pragma once
// The bottom of the data layer: payload to stored form and back, and the slot files of the
// backup ring under "session_state/" in the persistent-data folder.
//
// A slot file is the 32-byte SHA-256 digest of the compressed payload followed by that payload:
// one gzip member whose content is the serializer's text in UTF-8. Files are written as
// "<name>.tmp", flushed and synced, renamed over the slot and the folder synced, so a slot holds
// either its old record or the new one, whole.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/support/dates.h"
#include "session_state/data_context.h"

namespace Quillfen::GameServices::SessionState::Internal {

// "{0}: {{{1}}}, {2}": step prefix, status name in braces, message.
std::string StepLine(const std::string& prefix, DataStatus status, const std::string& message);

namespace Utils {
inline constexpr const char* STORAGE_DIRECTORY = "session_state";
inline constexpr const char* STORAGE_FILE_PREFIX = "storage_data.";
inline constexpr int HASH_BYTE_SIZE = 32;
// A record never inflates beyond this; a stream that does is refused as damaged.
inline constexpr std::size_t MAX_PAYLOAD_TEXT_SIZE = std::size_t{64} * 1024 * 1024;

std::filesystem::path GetStorageDirectory();
std::string GetFileNameByDataIndex(int index);
// -1 unless the name is the prefix followed by a whole decimal number (sign and surrounding
// white space allowed).
int GetDataIndexByFileName(std::string_view fileName);
int GetNextDataIndex(int dataIndex, int backupCount);
int GetPrevDataIndex(int dataIndex, int backupCount);
std::vector<std::uint8_t> ComputeHash(std::span<const std::uint8_t> data);
bool IsHashMatched(const std::optional<std::vector<std::uint8_t>>& hash,
                   const std::optional<std::vector<std::uint8_t>>& otherHash);
bool IsStorageInfoValid(const StorageInfo* info);
std::vector<std::uint8_t> CompressData(std::span<const std::uint8_t> originalData);
// Throws std::runtime_error for anything but complete gzip data.
std::vector<std::uint8_t> DecompressData(std::span<const std::uint8_t> compressedData);
// "yyyyMMdd_HHmmss" of the clock reading.
std::string ToTimestamp(const engine::DateTime& fileTime);
// The clock reading of an instant in the local time zone.
engine::DateTime ToLocalTime(engine::Instant at);
}  // namespace Utils

class DataConverter {
 public:
  std::shared_ptr<IDataSerializer> Serializer;
  std::shared_ptr<ILogger> Logger;

  template <class T>
  std::string Serialize(const T& data) {
    if (!Serializer) return {};
    return Serializer->Serialize(data);
  }
  template <class T>
  std::optional<T> Deserialize(std::string_view dataString) {
    if (!Serializer) return std::nullopt;
    return Serializer->template Deserialize<T>(dataString);
  }

  template <class T>
  void DataToStorage(IDataContext<T>& context) {
    const std::string prefix = Prefix(context, "data to storage");
    try {
      DataInfo<T>* info = context.GetDataInfo();
      if (!IsDataInfoValid(info)) return UpdateResult(context, DataStatus::DataFailed, prefix, "data info is invalid");
      std::string text = Serialize(*info->Data());
      if (text.empty()) return UpdateResult(context, DataStatus::DataFailed, prefix, "serialization failed");
      info->SetDataString(std::move(text));
      FinishDataToStorage(context, prefix, *info->DataString());
    } catch (const std::exception& e) {
      UpdateResult(context, DataStatus::DataFailed, prefix, std::string("exception: ") + e.what());
    }
  }

  template <class T>
  void StorageToData(IDataContext<T>& context) {
    const std::string prefix = Prefix(context, "storage to data");
    try {
      std::optional<std::string> text = StorageText(context, prefix);
      if (!text) return;
      DataInfo<T>* info = context.GetDataInfo();
      if (info == nullptr) return UpdateResult(context, DataStatus::DataFailed, prefix, "storage info is invalid");
      info->SetDataString(*text);
      std::optional<T> payload = Deserialize<T>(*text);
      if (!IsDataValid(payload)) return UpdateResult(context, DataStatus::DataFailed, prefix, "deserialization failed");
      info->SetData(std::move(payload));
      UpdateResult(context, DataStatus::Success, prefix, "conversion succeed");
    } catch (const std::exception& e) {
      UpdateResult(context, DataStatus::DataFailed, prefix, std::string("exception: ") + e.what());
    }
  }

 private:
  static std::string Prefix(const IResultContext& context, const char* step);
  void FinishDataToStorage(IResultContext& context, const std::string& prefix, const std::string& text);
  // The decompressed text of the context's stored form, or none after recording the failure.
  std::optional<std::string> StorageText(IResultContext& context, const std::string& prefix);
  void UpdateResult(IResultContext& context, DataStatus status, const std::string& prefix, const std::string& message);
};

// A storage file found by a listing.
struct StorageFileInfo {
  std::string Name;
  std::filesystem::path Path;
  engine::Instant LastWriteTime{};
};

class DataPersistence {
 public:
  std::shared_ptr<ILogger> Logger;

  template <class T>
  void WriteStorageFile(SaveContext<T>& context) {
    WriteStorageFile(context, context.FileName, context.GetStorageInfo());
  }
  template <class T>
  void ReadStorageFile(LoadContext<T>& context) {
    ReadStorageFile(context, context.CurrentAttempt());
  }

  void WriteStorageFile(IResultContext& context, const std::string& fileName, const StorageInfo* storage);
  void ReadStorageFile(IResultContext& context, AttemptFileInfo* attempt);
  std::vector<StorageFileInfo> GetAllStorageFileInfosByTime();
  std::vector<StorageFileInfo> GetAllStorageFileInfosByIndex(int latestIndex, int backupCount);
  void DeleteAllStorageFiles();

 private:
  void Log(LogLevel level, const std::string& message);
  void UpdateResult(IResultContext& context, DataStatus status, const std::string& prefix, const std::string& message);
};

}  // namespace Quillfen::GameServices::SessionState::Internal
