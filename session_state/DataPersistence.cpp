/*
 * Writes, reads, lists, sets aside and deletes the slot files through the engine's shared file
 * system. Writing and reading record their outcome in the caller's context, while the listings and
 * the deletion only log. A write places digest and payload in one file and gives it a time later
 * than the one passed in; a read splits the file in the same order and recomputes the digest
 * before calling the record whole. The two listings order files differently, one by file time and
 * one by position in the ring.
 */
#include "session_state/DataPersistence.h"

#include <algorithm>
#include <chrono>

#include "engine/storage/files.h"

namespace Quillfen::GameServices::SessionState::Internal {

namespace fs = std::filesystem;

namespace {

// Adds the file system's last error in brackets when there is one: "could not read a" with the
// error "denied" becomes "could not read a (denied)". Call it before any further file operation,
// so that the detail belongs to the failure being reported.
std::string StorageError(engine::FileSystem& files, const std::string& what) {
  std::string detail = files.last_error();
  return detail.empty() ? what : what + " (" + detail + ")";
}

}  // namespace

void DataPersistence::Log(LogLevel level, const std::string& message) {
  if (IsLogged(Logger.get(), level)) Logger->Log(level, PrefixedLine("DataPersistence: ", message));
}

void DataPersistence::UpdateResult(IResultContext& context, DataStatus status, const std::string& prefix,
                                   const std::string& message) {
  RecordStep(context, Logger.get(), "DataPersistence: ", prefix, status, message);
}

std::optional<engine::Instant> DataPersistence::WriteStorageFile(IResultContext& context, const std::string& fileName,
                                                                 const StorageInfo* storage,
                                                                 std::optional<engine::Instant> laterThan) {
  const std::string prefix = StepPrefix(context.DataIndex(), "write storage");
  std::optional<engine::Instant> none;
  if (fileName.empty()) {
    UpdateResult(context, DataStatus::FileFailed, prefix, "file name is empty");
    return none;
  }
  if (!Utils::IsStorageInfoValid(storage)) {
    UpdateResult(context, DataStatus::FileFailed, prefix, "data is invalid");
    return none;
  }

  engine::FileSystem& files = engine::file_system();
  // Returns the empty optional, so a failing step can record its error and leave the method in one
  // statement.
  auto fail = [&](const std::string& what) {
    UpdateResult(context, DataStatus::FileFailed, prefix, "exception: " + StorageError(files, what));
    return none;
  };
  const fs::path& folder = Utils::StorageDirectory();
  if (!files.is_directory(folder)) {
    if (!files.create_directories(folder)) return fail("could not create " + folder.string());
    // The new folder's own name must survive a power loss too.
    if (!files.sync_directory(folder.parent_path())) return fail("could not sync " + folder.parent_path().string());
  }
  engine::Instant time = std::chrono::time_point_cast<engine::Ticks>(std::chrono::system_clock::now());
  // Keeps times strictly rising from one save to the next. With laterThan at tick 500, a clock at
  // 498 or 500 gives the file 501, while a clock at 503 is used as it is.
  if (laterThan && time <= *laterThan) time = *laterThan + engine::Ticks{1};
  // The digest goes first and the payload second; ReadStorageFile relies on this order when it
  // splits the file.
  const engine::FileResult written = engine::write_file_atomic(
      Utils::StorageFileTarget(fileName), {*storage->Hash, *storage->RawData}, engine::FolderSync::Required, time);
  if (!written) {
    UpdateResult(context, DataStatus::FileFailed, prefix, "exception: " + written.error);
    return none;
  }
  UpdateResult(context, DataStatus::Success, prefix, "write succeed");
  // None does not by itself mean a failed write: Success is already recorded at this point, and
  // the record is in place even if its time was not kept. Callers should take the outcome from the
  // context.
  return written.time_kept ? std::optional<engine::Instant>(time) : none;
}

// Sorts the file into a state as it goes, so the caller can tell a slot that is absent from one
// that could not be read and from one whose content is bad. The state starts to change only once
// the file name is known to be usable, and it becomes Whole only after the digest matches.
void DataPersistence::ReadStorageFile(IResultContext& context, AttemptFileInfo* attempt) {
  using FileState = AttemptFileInfo::FileState;
  const std::string prefix = StepPrefix(context.DataIndex(), "read storage");
  if (attempt == nullptr || attempt->FileName.empty())
    return UpdateResult(context, DataStatus::FileFailed, prefix, "file name is empty");
  engine::FileSystem& files = engine::file_system();
  const fs::path path = Utils::StorageFilePath(attempt->FileName);
  if (!files.is_file(path)) {
    attempt->State = FileState::Missing;
    return UpdateResult(context, DataStatus::FileFailed, prefix, "file [" + attempt->FileName + "] not found");
  }
  // From here on a failure of the device leaves the file as it was, unknown; a failure of the
  // content marks it damaged.
  attempt->State = FileState::Unreadable;
  auto time = files.last_write_time(path);
  if (!time)
    return UpdateResult(context, DataStatus::FileFailed, prefix,
                        "exception: " + StorageError(files, "could not read the time of " + attempt->FileName));
  attempt->FileTime = Utils::ToLocalTime(*time);
  // A file that cannot hold a record is refused before a byte of it is read.
  const auto size = files.file_size(path);
  if (!size)
    return UpdateResult(context, DataStatus::FileFailed, prefix,
                        "exception: " + StorageError(files, "could not read the size of " + attempt->FileName));
  // Serves both size checks, the size reported before reading and the count of bytes actually
  // read. It sets Damaged itself because the first check runs while the state is still Unreadable.
  auto oversized = [&](std::uintmax_t bytes) {
    attempt->State = FileState::Damaged;
    UpdateResult(context, DataStatus::FileFailed, prefix,
                 "file size [" + std::to_string(bytes) + "] over the limit [" +
                     std::to_string(Utils::MAX_STORAGE_FILE_SIZE) + "]");
  };
  if (*size > Utils::MAX_STORAGE_FILE_SIZE) return oversized(*size);
  auto bytes = files.read(path);
  if (!bytes)
    return UpdateResult(context, DataStatus::FileFailed, prefix,
                        "exception: " + StorageError(files, "could not read " + attempt->FileName));
  // The bytes are in memory now, so whatever fails below is down to the content. Damaged is set in
  // advance, and the early returns that follow simply leave it in place.
  attempt->State = FileState::Damaged;
  if (bytes->size() > Utils::MAX_STORAGE_FILE_SIZE) return oversized(bytes->size());  // it grew meanwhile
  const std::size_t hashSize = static_cast<std::size_t>(Utils::HASH_BYTE_SIZE);
  // With a 32-byte digest, a file of 20 bytes ends here as VerificationFailed. One of exactly 32
  // bytes has a digest but no payload and ends below as FileFailed, so 33 bytes is the shortest
  // file that gets as far as the digest comparison.
  if (bytes->size() < hashSize)
    return UpdateResult(context, DataStatus::VerificationFailed, prefix,
                        "hash size [" + std::to_string(bytes->size()) + "] invalid");
  attempt->Storage.Hash.emplace(bytes->begin(), bytes->begin() + Utils::HASH_BYTE_SIZE);
  if (bytes->size() == hashSize) return UpdateResult(context, DataStatus::FileFailed, prefix, "no data in storage");
  // Cutting the digest off the front leaves the payload alone in the buffer, which can then be
  // moved into the attempt instead of copied. The stored digest must be taken out before this.
  bytes->erase(bytes->begin(), bytes->begin() + Utils::HASH_BYTE_SIZE);
  attempt->Storage.RawData = std::move(*bytes);
  attempt->ComputedHash = Utils::ComputeHash(*attempt->Storage.RawData);
  // On a mismatch the attempt keeps both digests and the payload, next to the Damaged state.
  if (!Utils::IsHashMatched(attempt->ComputedHash, attempt->Storage.Hash))
    return UpdateResult(context, DataStatus::VerificationFailed, prefix, "hash mismatch");
  attempt->State = FileState::Whole;
  UpdateResult(context, DataStatus::Success, prefix, "read succeed");
}

bool DataPersistence::SetAside(const std::string& fileName, std::string& asideName) {
  engine::FileSystem& files = engine::file_system();
  const fs::path folder = Utils::GetStorageDirectory();
  // The name is filled in before the rename, so the caller has it even when the result is false.
  asideName = fileName + DAMAGED_SUFFIX;
  if (!files.rename(folder / fileName, folder / asideName)) return false;
  // The return value speaks only for the rename; the outcome of this sync is not passed on.
  files.sync_directory(folder);
  return true;
}

std::optional<engine::Instant> DataPersistence::LastWriteTime(const std::string& fileName) {
  engine::FileSystem& files = engine::file_system();
  const fs::path& path = Utils::StorageFilePath(fileName);
  if (!files.is_file(path)) return std::nullopt;
  return files.last_write_time(path);
}

std::vector<StorageFileInfo> DataPersistence::GetAllStorageFileInfosByTime() {
  const std::string prefix = "get all storage infos [by time]";
  std::vector<StorageFileInfo> out;
  engine::FileSystem& files = engine::file_system();
  const fs::path& folder = Utils::StorageDirectory();
  if (!files.is_directory(folder)) {
    Log(LogLevel::Debug, prefix + ": no storage directory");
    return out;
  }
  auto names = files.list(folder);
  if (!names) {
    Log(LogLevel::Error, prefix + ": exception: " + StorageError(files, "could not list " + folder.string()));
    Log(LogLevel::Debug, prefix + ": find files: 0");
    return out;
  }
  // Sorting by name first gives the stable sort below a fixed order for equal times. Files a, b
  // and c with times 5, 9 and 5 come out as b, a, c, whatever order the folder was listed in.
  std::sort(names->begin(), names->end());
  for (const std::string& name : *names) {
    // A name is accepted by its prefix alone, so the result is not limited to the slots of the
    // current ring.
    if (!engine::matches_file_pattern(name, std::string(Utils::STORAGE_FILE_PREFIX) + "*")) continue;
    StorageFileInfo info{name, folder / name, {}};
    // A file whose time cannot be read stays in the list with the default time, the clock's epoch,
    // which puts it behind files with later times.
    info.LastWriteTime = files.last_write_time(info.Path).value_or(engine::Instant{});
    out.push_back(std::move(info));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const StorageFileInfo& a, const StorageFileInfo& b) { return a.LastWriteTime > b.LastWriteTime; });
  Log(LogLevel::Debug, prefix + ": find files: " + std::to_string(out.size()));
  return out;
}

// Walks the ring backwards from the latest slot and lists the files that exist, in ring order and
// without regard to their times. An empty slot is skipped but does not end the walk.
std::vector<StorageFileInfo> DataPersistence::GetAllStorageFileInfosByIndex(int latestIndex, int backupCount) {
  const std::string prefix =
      "get all storage infos [by index {" + std::to_string(latestIndex) + "/" + std::to_string(backupCount) + "}]";
  std::vector<StorageFileInfo> out;
  engine::FileSystem& files = engine::file_system();
  const fs::path folder = Utils::GetStorageDirectory();
  std::vector<int> visited;
  int slot = latestIndex;
  // The walk ends at the first slot seen before, so each slot is looked at once. If the previous
  // slots from 2 run 1, 0 and then 2 again, the files are listed as 2, 1, 0.
  while (std::find(visited.begin(), visited.end(), slot) == visited.end()) {
    visited.push_back(slot);
    const std::string name = Utils::GetFileNameByDataIndex(slot);
    const fs::path path = folder / name;
    if (files.is_file(path)) out.push_back({name, path, files.last_write_time(path).value_or(engine::Instant{})});
    slot = Utils::GetPrevDataIndex(slot, backupCount);
  }
  Log(LogLevel::Debug, prefix + ": find files: " + std::to_string(out.size()));
  return out;
}

// Deletes in name order and stops at the first file that cannot be removed, so the names after it
// stay on disk. A missing folder counts as nothing to do and is not logged.
void DataPersistence::DeleteAllStorageFiles() {
  engine::FileSystem& files = engine::file_system();
  const fs::path folder = Utils::GetStorageDirectory();
  if (!files.is_directory(folder)) return;
  auto names = files.list(folder);
  if (!names) {
    Log(LogLevel::Error,
        "delete all storage files, exception: " + StorageError(files, "could not list " + folder.string()));
    return;
  }
  std::sort(names->begin(), names->end());
  for (const std::string& name : *names) {
    if (!engine::matches_file_pattern(name, std::string(Utils::STORAGE_FILE_PREFIX) + "*")) continue;
    if (!files.remove(folder / name)) {
      Log(LogLevel::Error, "delete all storage files, exception: " +
                               StorageError(files, "could not delete " + (folder / name).string()));
      return;
    }
  }
  // One sync after the loop covers all the removals.
  files.sync_directory(folder);
  Log(LogLevel::Error, "delete all storage files, succeed");
}

}  // namespace Quillfen::GameServices::SessionState::Internal
