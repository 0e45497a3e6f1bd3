#pragma once
// The slot files of the backup ring under "session_state/" in the persistent-data folder.
//
// A slot file is the 32-byte SHA-256 digest of the compressed payload followed by that payload:
// one gzip member whose content is the serializer's text in UTF-8. Files are written as
// "<name>.tmp", flushed and synced, renamed over the slot and the folder synced, so a slot holds
// either its old record or the new one, whole.
//
// A save gives its file a last write time later than that of the slot written before it, even
// when the clock stands still or steps back: within a run of saves that went slot after slot, a
// later file time means a newer record, and a load follows that order past a stored pointer that
// was not written again (see DataCache).
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/support/dates.h"
#include "session_state/data_context.h"
#include "session_state/storage_utils.h"

namespace Quillfen::GameServices::SessionState::Internal {

// A storage file found by a listing.
struct StorageFileInfo {
  std::string Name;
  std::filesystem::path Path;
  engine::Instant LastWriteTime{};
};

class DataPersistence {
 public:
  std::shared_ptr<ILogger> Logger;

  // laterThan: the last write time of the slot written before, when there is one. Gives the last
  // write time the new file carries, or none when the write failed or the file system did not
  // keep the time it was given.
  template <class T>
  std::optional<engine::Instant> WriteStorageFile(SaveContext<T>& context,
                                                  std::optional<engine::Instant> laterThan = std::nullopt) {
    return WriteStorageFile(context, context.FileName, context.GetStorageInfo(), laterThan);
  }
  template <class T>
  void ReadStorageFile(LoadContext<T>& context) {
    ReadStorageFile(context, context.CurrentAttempt());
  }

  std::optional<engine::Instant> WriteStorageFile(IResultContext& context, const std::string& fileName,
                                                  const StorageInfo* storage,
                                                  std::optional<engine::Instant> laterThan = std::nullopt);
  void ReadStorageFile(IResultContext& context, AttemptFileInfo* attempt);
  std::vector<StorageFileInfo> GetAllStorageFileInfosByTime();
  std::vector<StorageFileInfo> GetAllStorageFileInfosByIndex(int latestIndex, int backupCount);
  void DeleteAllStorageFiles();

  // A storage file that was read and is no record is kept under its name with this suffix, where
  // no later save writes over it (and no load takes it for a slot).
  static constexpr const char* DAMAGED_SUFFIX = ".damaged";
  // Renames the file to its damaged name (in asideName); false when it could not be moved.
  bool SetAside(const std::string& fileName, std::string& asideName);
  // The file's last write time; none when it is missing or its time cannot be read.
  std::optional<engine::Instant> LastWriteTime(const std::string& fileName);

 private:
  void Log(LogLevel level, const std::string& message);
  void UpdateResult(IResultContext& context, DataStatus status, const std::string& prefix, const std::string& message);
};

}  // namespace Quillfen::GameServices::SessionState::Internal
