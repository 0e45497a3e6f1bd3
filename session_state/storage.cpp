/*
 * Turns record text into hashed, compressed bytes and keeps them in a ring of numbered files. On a
 * save, DataConverter compresses the text and hashes the compressed bytes, then DataPersistence
 * writes hash and payload as one file. On a load the order is reversed: the hash is checked while
 * the file is read, and only then is the payload decompressed. Each step reports through the
 * result context, which carries the slot index, while compression and decompression failures are
 * thrown instead. The two listing methods give the files by time or by ring position.
 */
#include "session_state/storage.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "engine/storage/files.h"
#include "engine/storage/paths.h"
#include "engine/support/digest.h"
#include "engine/support/gzip.h"
#include "engine/support/text.h"

namespace Quillfen::GameServices::SessionState::Internal {

namespace fs = std::filesystem;

const char* DataStatusName(DataStatus status) {
  switch (status) {
    case DataStatus::Success: return "Success";
    case DataStatus::Cancelled: return "Cancelled";
    case DataStatus::DataFailed: return "DataFailed";
    case DataStatus::FileFailed: return "FileFailed";
    case DataStatus::VerificationFailed: return "VerificationFailed";
    case DataStatus::Exception: return "Exception";
  }
  return "Unknown";
}

// Slot 2 gives, for example, "[2] write storage: {Success}, write succeed". The 24 spare
// characters cover the six of punctuation and the longest status name, VerificationFailed, with
// 18.
std::string StepLine(const std::string& prefix, DataStatus status, const std::string& message) {
  std::string line;
  line.reserve(prefix.size() + message.size() + 24);
  line += prefix;
  line += ": {";
  line += DataStatusName(status);
  line += "}, ";
  line += message;
  return line;
}

namespace Utils {

fs::path GetStorageDirectory() { return engine::Paths::persistent_data_path() / STORAGE_DIRECTORY; }

std::string GetFileNameByDataIndex(int index) { return STORAGE_FILE_PREFIX + std::to_string(index); }

// Reverses GetFileNameByDataIndex and returns -1 when the name doesn't hold a whole int after the
// prefix. Spaces around the number and one leading plus are accepted. A minus sign is read as
// well, so a suffix of "-3" gives -3, and a negative result isn't necessarily -1.
int GetDataIndexByFileName(std::string_view fileName) {
  const std::string_view prefix = STORAGE_FILE_PREFIX;
  if (fileName.substr(0, prefix.size()) != prefix) return -1;
  std::string_view rest = fileName.substr(prefix.size());
  auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && is_space(rest.back())) rest.remove_suffix(1);
  // from_chars doesn't take a plus sign, so it is removed by hand. The second test refuses "+-5",
  // which would otherwise read as -5.
  if (!rest.empty() && rest.front() == '+') {
    rest.remove_prefix(1);
    if (!rest.empty() && rest.front() == '-') return -1;
  }
  if (rest.empty()) return -1;
  int value = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  // Rejects a number too large for int as well as trailing characters, such as "7.tmp".
  if (ec != std::errc() || end != rest.data() + rest.size()) return -1;
  return value;
}

// Steps forward in the ring: with 3 backups, 0 goes to 1 and 2 wraps to 0. A count below 1 is
// treated as 1, which avoids a division by zero, and the sum is made in 64 bits so that INT_MAX +
// 1 doesn't overflow.
int GetNextDataIndex(int dataIndex, int backupCount) {
  const long long count = std::max(backupCount, 1);
  return static_cast<int>((static_cast<long long>(dataIndex) + 1) % count);
}

// Steps back in the ring. The backup count is added before 1 is taken off, so slot 0 doesn't go
// negative: with 3 backups, (0 + 3 - 1) % 3 = 2.
int GetPrevDataIndex(int dataIndex, int backupCount) {
  const long long count = std::max(backupCount, 1);
  return static_cast<int>((static_cast<long long>(dataIndex) + backupCount - 1) % count);
}

std::vector<std::uint8_t> ComputeHash(std::span<const std::uint8_t> data) {
  const engine::Sha256Digest digest = engine::sha256(data);
  return {digest.begin(), digest.end()};
}

// Two absent hashes count as equal; one absent and one present do not.
bool IsHashMatched(const std::optional<std::vector<std::uint8_t>>& hash,
                   const std::optional<std::vector<std::uint8_t>>& otherHash) {
  if (hash.has_value() != otherHash.has_value()) return false;
  return !hash.has_value() || *hash == *otherHash;
}

// Checks presence and hash length only. It doesn't recompute the hash, and an empty RawData
// passes; ReadStorageFile does the comparison.
bool IsStorageInfoValid(const StorageInfo* info) {
  return info != nullptr && info->RawData.has_value() && info->Hash.has_value() &&
         info->Hash->size() == static_cast<std::size_t>(HASH_BYTE_SIZE);
}

std::vector<std::uint8_t> CompressData(std::span<const std::uint8_t> originalData) {
  std::vector<std::uint8_t> out = engine::gzip_compress(originalData);
  // Even empty input compresses to a gzip header and trailer, so an empty result can only mean
  // failure.
  if (out.empty()) throw std::runtime_error("gzip compression failed");
  return out;
}

std::vector<std::uint8_t> DecompressData(std::span<const std::uint8_t> compressedData) {
  // The size limit bounds how much text a small file can expand to. Without a result this throws,
  // so callers must expect an exception as well as a status.
  auto out = engine::gzip_decompress(compressedData, MAX_PAYLOAD_TEXT_SIZE);
  if (!out) throw std::runtime_error("InvalidDataException: the payload is not a complete gzip stream");
  return std::move(*out);
}

// Fields are padded with zeros, so a four-digit year gives 15 characters and sorting the text also
// sorts by clock reading.
std::string ToTimestamp(const engine::DateTime& fileTime) {
  const engine::CivilTime c = engine::civil_time(fileTime.clock_reading());
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d_%02d%02d%02d", c.year, c.month, c.day, c.hour, c.minute,
                c.second);
  return buffer;
}

// The offset is the one the calendar clock reports; the file's own time plays no part in choosing
// it.
engine::DateTime ToLocalTime(engine::Instant at) {
  return engine::DateTime::at_offset(at, engine::CalendarClock::local_offset());
}

}  // namespace Utils

// ---- DataConverter ----------------------------------------------------------------------------

std::string DataConverter::Prefix(const IResultContext& context, const char* step) {
  return "[" + std::to_string(context.DataIndex()) + "] " + step;
}

// The log line gets the class name in front, while the context receives the bare step line.
// Without a logger the context is still updated.
void DataConverter::UpdateResult(IResultContext& context, DataStatus status, const std::string& prefix,
                                 const std::string& message) {
  std::string line = StepLine(prefix, status, message);
  if (Logger) Logger->Log(LogLevel::Debug, "DataConverter: " + line);
  context.UpdateResult(status, line);
}

// Last step of a conversion to storage. If compression throws, the exception leaves before any
// status is set and the storage keeps its earlier contents.
void DataConverter::FinishDataToStorage(IResultContext& context, const std::string& prefix, const std::string& text) {
  StorageInfo* storage = context.GetStorageInfo();
  if (storage == nullptr) return UpdateResult(context, DataStatus::DataFailed, prefix, "conversion failed");
  storage->RawData = Utils::CompressData(engine::as_bytes(text));
  // The hash covers the compressed bytes, not the text, so RawData must be filled first. This lets
  // a reader verify a file without decompressing it.
  storage->Hash = Utils::ComputeHash(*storage->RawData);
  if (Utils::IsStorageInfoValid(storage))
    UpdateResult(context, DataStatus::Success, prefix, "conversion succeed");
  else
    UpdateResult(context, DataStatus::DataFailed, prefix, "conversion failed");
}

// Gives the text back from storage, or none after reporting DataFailed. It relies on
// ReadStorageFile for the hash comparison, since only presence and length are tested here.
std::optional<std::string> DataConverter::StorageText(IResultContext& context, const std::string& prefix) {
  const StorageInfo* storage = context.GetStorageInfo();
  if (!Utils::IsStorageInfoValid(storage)) {
    UpdateResult(context, DataStatus::DataFailed, prefix, "storage info is invalid");
    return std::nullopt;
  }
  const std::vector<std::uint8_t> bytes = Utils::DecompressData(*storage->RawData);
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Bytes that are not UTF-8 read as the replacement character.
  std::string text = engine::utf8_valid(raw) ? std::string(raw) : engine::utf8_sanitize(raw);
  // Empty text is treated as a failure, so a payload that decompresses to nothing isn't passed on
  // as a record.
  if (text.empty()) {
    UpdateResult(context, DataStatus::DataFailed, prefix, "decompression failed");
    return std::nullopt;
  }
  return text;
}

// ---- DataPersistence --------------------------------------------------------------------------

namespace {

// Call it directly after the operation that failed: the detail is the file system's last error,
// which a later operation could replace.
std::string StorageError(engine::FileSystem& files, const std::string& what) {
  std::string detail = files.last_error();
  return detail.empty() ? what : what + " (" + detail + ")";
}

std::string Prefix(int dataIndex, const char* step) { return "[" + std::to_string(dataIndex) + "] " + step; }

}  // namespace

void DataPersistence::Log(LogLevel level, const std::string& message) {
  if (Logger) Logger->Log(level, "DataPersistence: " + message);
}

void DataPersistence::UpdateResult(IResultContext& context, DataStatus status, const std::string& prefix,
                                   const std::string& message) {
  std::string line = StepLine(prefix, status, message);
  Log(LogLevel::Debug, line);
  context.UpdateResult(status, line);
}

// Writes one slot file. Bad arguments are refused before the disk is touched, and each outcome,
// failures included, reaches the caller through the context because nothing is returned.
void DataPersistence::WriteStorageFile(IResultContext& context, const std::string& fileName,
                                       const StorageInfo* storage) {
  const std::string prefix = Prefix(context.DataIndex(), "write storage");
  if (fileName.empty()) return UpdateResult(context, DataStatus::FileFailed, prefix, "file name is empty");
  if (!Utils::IsStorageInfoValid(storage)) return UpdateResult(context, DataStatus::FileFailed, prefix, "data is invalid");

  engine::FileSystem& files = engine::file_system();
  auto fail = [&](const std::string& what) {
    UpdateResult(context, DataStatus::FileFailed, prefix, "exception: " + StorageError(files, what));
  };
  const fs::path folder = Utils::GetStorageDirectory();
  if (!files.is_directory(folder)) {
    if (!files.create_directories(folder)) return fail("could not create " + folder.string());
    // The new folder's own name must survive a power loss too.
    if (!files.sync_directory(folder.parent_path())) return fail("could not sync " + folder.parent_path().string());
  }
  // The hash goes first and the payload follows with no separator; ReadStorageFile splits the file
  // at HASH_BYTE_SIZE, so the two must change together. The error text comes from the result
  // itself, not from StorageError.
  const engine::FileResult written = engine::write_file_atomic(
      folder / fileName, {*storage->Hash, *storage->RawData}, engine::FolderSync::Required);
  if (!written) return UpdateResult(context, DataStatus::FileFailed, prefix, "exception: " + written.error);
  UpdateResult(context, DataStatus::Success, prefix, "write succeed");
}

// Fills the attempt piece by piece, so after a failure it still holds what was learned up to then.
// A hash mismatch, for example, leaves the time, both hashes and the payload in place, and the
// status must be checked before the payload is used.
void DataPersistence::ReadStorageFile(IResultContext& context, AttemptFileInfo* attempt) {
  const std::string prefix = Prefix(context.DataIndex(), "read storage");
  if (attempt == nullptr || attempt->FileName.empty())
    return UpdateResult(context, DataStatus::FileFailed, prefix, "file name is empty");
  engine::FileSystem& files = engine::file_system();
  const fs::path path = Utils::GetStorageDirectory() / attempt->FileName;
  if (!files.is_file(path))
    return UpdateResult(context, DataStatus::FileFailed, prefix, "file [" + attempt->FileName + "] not found");
  auto time = files.last_write_time(path);
  if (!time)
    return UpdateResult(context, DataStatus::FileFailed, prefix,
                        "exception: " + StorageError(files, "could not read the time of " + path.string()));
  attempt->FileTime = Utils::ToLocalTime(*time);
  auto bytes = files.read(path);
  if (!bytes)
    return UpdateResult(context, DataStatus::FileFailed, prefix,
                        "exception: " + StorageError(files, "could not read " + path.string()));
  const std::size_t hashSize = static_cast<std::size_t>(Utils::HASH_BYTE_SIZE);
  // Three cases by length: shorter than a hash is VerificationFailed, exactly a hash is FileFailed
  // because no payload follows, and anything longer goes on to the comparison.
  if (bytes->size() < hashSize)
    return UpdateResult(context, DataStatus::VerificationFailed, prefix,
                        "hash size [" + std::to_string(bytes->size()) + "] invalid");
  attempt->Storage.Hash.emplace(bytes->begin(), bytes->begin() + Utils::HASH_BYTE_SIZE);
  if (bytes->size() == hashSize) return UpdateResult(context, DataStatus::FileFailed, prefix, "no data in storage");
  // The hash has been copied out above, so its bytes can be cut off the front and the same buffer
  // moved on as the payload.
  bytes->erase(bytes->begin(), bytes->begin() + Utils::HASH_BYTE_SIZE);
  attempt->Storage.RawData = std::move(*bytes);
  attempt->ComputedHash = Utils::ComputeHash(*attempt->Storage.RawData);
  if (!Utils::IsHashMatched(attempt->ComputedHash, attempt->Storage.Hash))
    return UpdateResult(context, DataStatus::VerificationFailed, prefix, "hash mismatch");
  UpdateResult(context, DataStatus::Success, prefix, "read succeed");
}

// Lists the files newest first. A missing folder or a failed listing gives an empty list, and the
// difference shows only in the log.
std::vector<StorageFileInfo> DataPersistence::GetAllStorageFileInfosByTime() {
  const std::string prefix = "get all storage infos [by time]";
  std::vector<StorageFileInfo> out;
  engine::FileSystem& files = engine::file_system();
  const fs::path folder = Utils::GetStorageDirectory();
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
  // Sorting by name first makes the result independent of the listing's order: the stable sort
  // below keeps name order among files with equal times. It is text order, so a suffix of 10 comes
  // before 2.
  std::sort(names->begin(), names->end());
  for (const std::string& name : *names) {
    // The pattern checks only the prefix, so a listed name may still have no valid index.
    if (!engine::matches_file_pattern(name, std::string(Utils::STORAGE_FILE_PREFIX) + "*")) continue;
    StorageFileInfo info{name, folder / name, {}};
    // A file whose time can't be read stays in the list with a default time.
    info.LastWriteTime = files.last_write_time(info.Path).value_or(engine::Instant{});
    out.push_back(std::move(info));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const StorageFileInfo& a, const StorageFileInfo& b) { return a.LastWriteTime > b.LastWriteTime; });
  Log(LogLevel::Debug, prefix + ": find files: " + std::to_string(out.size()));
  return out;
}

// Walks back from the latest slot and lists the files that exist, skipping gaps. With latest 1 of
// 3 the order is 1, 0, 2.
std::vector<StorageFileInfo> DataPersistence::GetAllStorageFileInfosByIndex(int latestIndex, int backupCount) {
  const std::string prefix =
      "get all storage infos [by index {" + std::to_string(latestIndex) + "/" + std::to_string(backupCount) + "}]";
  std::vector<StorageFileInfo> out;
  engine::FileSystem& files = engine::file_system();
  const fs::path folder = Utils::GetStorageDirectory();
  std::vector<int> visited;
  int slot = latestIndex;
  // Stops at the first repeated slot rather than on return to the start, because a latest index
  // outside the ring isn't reached again: 5 with 3 backups visits 5, 1, 0, 2 and ends when 1 comes
  // up a second time.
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

// Removes the files that carry the storage prefix and leaves the folder and other files alone. A
// missing folder counts as nothing to do.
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
      // The first failure ends the run, so files later in name order remain while earlier ones are
      // already gone.
      return;
    }
  }
  // One sync after the last removal covers the whole batch.
  files.sync_directory(folder);
  Log(LogLevel::Error, "delete all storage files, succeed");
}

}  // namespace Quillfen::GameServices::SessionState::Internal
