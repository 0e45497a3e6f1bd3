#pragma once
// The storage helpers shared by the converter and the persistence: slot names of the backup
// ring, digests, compression and the step line of a result.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/files.h"
#include "engine/support/dates.h"
#include "session_state/data_context.h"

namespace Quillfen::GameServices::SessionState::Internal {

// The line with its component's name in front, built in one string.
std::string PrefixedLine(std::string_view component, std::string_view line);
// "[{index}] {step}": the prefix of a step's line.
std::string StepPrefix(int dataIndex, std::string_view step);
// Records a step's outcome in the context as its step line "{0}: {{{1}}}, {2}" (step prefix, status
// name in braces, message), and logs that line at Debug with the
// component's name in front ("DataConverter: ", or nothing for the manager's own steps). When
// the logger does not take Debug lines the line is only written into the context.
void RecordStep(IResultContext& context, ILogger* logger, std::string_view component, std::string_view prefix,
                DataStatus status, std::string_view message);

namespace Utils {
inline constexpr const char* STORAGE_DIRECTORY = "session_state";
inline constexpr const char* STORAGE_FILE_PREFIX = "storage_data.";
inline constexpr int HASH_BYTE_SIZE = 32;
// A record's text never exceeds this (the game's record is about 2 KB): a save of a larger text
// is refused, and a stream that inflates beyond it is refused as damaged, so a small "bomb" with
// a valid digest cannot fill memory.
inline constexpr std::size_t MAX_PAYLOAD_TEXT_SIZE = std::size_t{256} * 1024;
// A slot file larger than this cannot hold a record and is refused without being read.
inline constexpr std::uintmax_t MAX_STORAGE_FILE_SIZE = HASH_BYTE_SIZE + MAX_PAYLOAD_TEXT_SIZE + 1024;

std::filesystem::path GetStorageDirectory();
// The same folder and the path of a file in it, kept per thread while the persistent-data
// folder stays where it is (a save builds no path of its own). A file path stays valid until the
// next call on the same thread.
const std::filesystem::path& StorageDirectory();
const std::filesystem::path& StorageFilePath(const std::string& fileName);
const engine::AtomicFilePaths& StorageFileTarget(const std::string& fileName);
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

}  // namespace Quillfen::GameServices::SessionState::Internal
