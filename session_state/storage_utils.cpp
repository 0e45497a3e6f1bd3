/*
 * Converts payloads to gzip data and back, makes and compares digests, names and locates the slot
 * files of the backup ring, and reports step outcomes. A slot index becomes a file name, and the
 * name becomes a path through a cache that each thread keeps for itself and renews when the
 * persistent-data folder changes. A step's outcome is built as one string that serves both the
 * Debug log and the result context. Failed compression or decompression throws, while a file name
 * without a readable index gives -1.
 */
#include "session_state/storage_utils.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "engine/storage/paths.h"
#include "engine/support/digest.h"
#include "engine/support/gzip.h"

namespace Quillfen::GameServices::SessionState::Internal {

namespace fs = std::filesystem;

namespace {
// The component's name followed by the step line.
std::string StepLine(std::string_view component, std::string_view prefix, DataStatus status,
                     std::string_view message) {
  const char* name = DataStatusName(status);
  std::string line;
  // The 24 covers the fixed punctuation (3 + 3 characters) and the longest status name,
  // VerificationFailed with 18, so the appends need no second allocation.
  line.reserve(component.size() + prefix.size() + message.size() + 24);
  line += component;
  line += prefix;
  line += ": {";
  line += name;
  line += "}, ";
  line += message;
  return line;
}
}  // namespace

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

std::string PrefixedLine(std::string_view component, std::string_view line) {
  std::string out;
  out.reserve(component.size() + line.size());
  out += component;
  out += line;
  return out;
}

std::string StepPrefix(int dataIndex, std::string_view step) {
  // A 32-bit int takes at most 11 characters (-2147483648), so to_chars has room and its error
  // code needs no check.
  char index[16];
  const auto end = std::to_chars(index, index + sizeof index, dataIndex).ptr;
  std::string prefix;
  prefix.reserve(static_cast<std::size_t>(end - index) + step.size() + 3);
  prefix += '[';
  prefix.append(index, end);
  prefix += "] ";
  prefix += step;
  return prefix;
}

void RecordStep(IResultContext& context, ILogger* logger, std::string_view component, std::string_view prefix,
                DataStatus status, std::string_view message) {
  if (!IsLogged(logger, LogLevel::Debug)) return context.UpdateStep(status, prefix, message);
  const std::string line = StepLine(component, prefix, status, message);
  logger->Log(LogLevel::Debug, line);
  // Cutting the component off the front gives the context its line without a second string. The
  // view points into the local line, so it is dead once this function returns.
  context.UpdateResult(status, std::string_view(line).substr(component.size()));
}

namespace Utils {

fs::path GetStorageDirectory() { return StorageDirectory(); }

namespace {
struct StoragePaths {
  std::uint64_t generation = 0;
  fs::path folder;
  // The slot files of a ring (a handful) and their temporary names: looked up by name.
  std::vector<std::pair<std::string, engine::AtomicFilePaths>> files;
};

StoragePaths& CurrentStoragePaths() {
  thread_local StoragePaths paths;
  const std::uint64_t generation = engine::Paths::persistent_data_generation();
  if (paths.generation != generation) {
    paths.folder = engine::Paths::persistent_data_path() / STORAGE_DIRECTORY;
    // The kept targets were built from the old folder; left in place, a known name would still
    // lead there.
    paths.files.clear();
    paths.generation = generation;
  }
  return paths;
}
}  // namespace

const fs::path& StorageDirectory() { return CurrentStoragePaths().folder; }

const engine::AtomicFilePaths& StorageFileTarget(const std::string& fileName) {
  StoragePaths& paths = CurrentStoragePaths();
  for (const auto& [name, target] : paths.files)
    if (name == fileName) return target;
  // Names other than slot names (listings of a folder someone filled) are not kept for ever.
  constexpr std::size_t kKept = 32;
  // Hits do not reorder the list, so the front is the name added longest ago. Erasing shifts the
  // elements and emplace_back may move them, which is why a returned reference lasts only until
  // the next call.
  if (paths.files.size() >= kKept) paths.files.erase(paths.files.begin());
  return paths.files.emplace_back(fileName, engine::AtomicFilePaths::of(paths.folder / fileName)).second;
}

const fs::path& StorageFilePath(const std::string& fileName) { return StorageFileTarget(fileName).target; }

std::string GetFileNameByDataIndex(int index) { return STORAGE_FILE_PREFIX + std::to_string(index); }

int GetDataIndexByFileName(std::string_view fileName) {
  const std::string_view prefix = STORAGE_FILE_PREFIX;
  if (fileName.substr(0, prefix.size()) != prefix) return -1;
  std::string_view rest = fileName.substr(prefix.size());
  auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && is_space(rest.back())) rest.remove_suffix(1);
  // from_chars takes a minus but no plus, so the plus is stripped here. A minus behind it has to
  // be refused by hand, or "+-3" would read as -3.
  if (!rest.empty() && rest.front() == '+') {
    rest.remove_prefix(1);
    if (!rest.empty() && rest.front() == '-') return -1;
  }
  if (rest.empty()) return -1;
  int value = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  // Trailing characters ("7a") and numbers too large for an int both end as -1.
  if (ec != std::errc() || end != rest.data() + rest.size()) return -1;
  return value;
}

// With 5 slots, 3 gives 4 and 4 gives 0. A count below 1 is taken as 1 so the remainder never
// divides by zero, and long long keeps the largest int from overflowing.
int GetNextDataIndex(int dataIndex, int backupCount) {
  const long long count = std::max(backupCount, 1);
  return static_cast<int>((static_cast<long long>(dataIndex) + 1) % count);
}

// Adding the count before stepping back keeps the remainder from going negative: with 5 slots,
// index 0 gives (0 + 5 - 1) % 5 = 4.
int GetPrevDataIndex(int dataIndex, int backupCount) {
  const long long count = std::max(backupCount, 1);
  return static_cast<int>((static_cast<long long>(dataIndex) + backupCount - 1) % count);
}

std::vector<std::uint8_t> ComputeHash(std::span<const std::uint8_t> data) {
  const engine::Sha256Digest digest = engine::sha256(data);
  return {digest.begin(), digest.end()};
}

// Two absent digests match; an absent one never matches a present one.
bool IsHashMatched(const std::optional<std::vector<std::uint8_t>>& hash,
                   const std::optional<std::vector<std::uint8_t>>& otherHash) {
  if (hash.has_value() != otherHash.has_value()) return false;
  return !hash.has_value() || *hash == *otherHash;
}

// Checks the form alone: the digest is not compared with the data, and a payload that is present
// but empty passes.
bool IsStorageInfoValid(const StorageInfo* info) {
  return info != nullptr && info->RawData.has_value() && info->Hash.has_value() &&
         info->Hash->size() == static_cast<std::size_t>(HASH_BYTE_SIZE);
}

std::vector<std::uint8_t> CompressData(std::span<const std::uint8_t> originalData) {
  std::vector<std::uint8_t> out = engine::gzip_compress(originalData);
  // Even empty input produces a gzip header and trailer, so an empty result means failure.
  if (out.empty()) throw std::runtime_error("gzip compression failed");
  return out;
}

std::vector<std::uint8_t> DecompressData(std::span<const std::uint8_t> compressedData) {
  auto out = engine::gzip_decompress(compressedData, MAX_PAYLOAD_TEXT_SIZE);
  if (!out) throw std::runtime_error("InvalidDataException: the payload is not a complete gzip stream");
  // Without the move the whole payload would be copied, since *out is an lvalue.
  return std::move(*out);
}

std::string ToTimestamp(const engine::DateTime& fileTime) {
  const engine::CivilTime c = engine::civil_time(fileTime.clock_reading());
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d_%02d%02d%02d", c.year, c.month, c.day, c.hour, c.minute,
                c.second);
  return buffer;
}

engine::DateTime ToLocalTime(engine::Instant at) {
  return engine::DateTime::at_offset(at, engine::CalendarClock::local_offset());
}

}  // namespace Utils

}  // namespace Quillfen::GameServices::SessionState::Internal
