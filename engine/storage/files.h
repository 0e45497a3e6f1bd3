#pragma once
// File operations for the game and its saved state.
//
// Every operation goes through the process-wide FileSystem (file_system()), so a test can put a
// failing or recording file system in its place. The free functions below carry names of their
// own (file_exists, ensure_directory, ...) so that unqualified calls with std::filesystem::path
// arguments never clash with the std::filesystem functions found through argument lookup.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/support/dates.h"

namespace engine {

// A file opened for writing. Closed by its destructor if close() was not called.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual bool write(std::span<const std::uint8_t> bytes) = 0;
  virtual bool flush() = 0;   // hand buffered bytes to the system
  virtual bool sync() = 0;    // wait until the bytes are on stable storage
  virtual bool close() = 0;
  // Sets the file's last write time (a later write moves it again). True only when the file now
  // carries exactly that time: a file system that keeps times of its own, or coarser ones,
  // answers false.
  virtual bool set_last_write_time(Instant /*at*/) { return false; }
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Creates or truncates the file; nullptr on failure.
  virtual std::unique_ptr<WritableFile> open_write(const std::filesystem::path& path) = 0;
  virtual std::optional<std::vector<std::uint8_t>> read(const std::filesystem::path& path) = 0;
  virtual bool exists(const std::filesystem::path& path) = 0;  // file or folder
  virtual bool is_file(const std::filesystem::path& path) = 0;
  virtual bool is_directory(const std::filesystem::path& path) = 0;
  // Creates the folder and any missing parents; true when the folder exists afterwards.
  virtual bool create_directories(const std::filesystem::path& path) = 0;
  // Removes a file (not a folder); true when it is gone afterwards, also when it never existed.
  virtual bool remove(const std::filesystem::path& path) = 0;
  // Renames, replacing an existing target in one step (both in the same file system).
  virtual bool rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Makes the folder's entries (names created, renamed, removed) durable.
  virtual bool sync_directory(const std::filesystem::path& folder) = 0;
  // Names of the regular files directly in the folder; nullopt when it cannot be read.
  virtual std::optional<std::vector<std::string>> list(const std::filesystem::path& folder) = 0;
  virtual std::optional<Instant> last_write_time(const std::filesystem::path& path) = 0;
  // The size of a regular file in bytes; nullopt when it cannot be known. The real file system
  // asks the system without reading the file; the default reads it.
  virtual std::optional<std::uintmax_t> file_size(const std::filesystem::path& path);

  // A description of this thread's last failure, for log lines.
  virtual std::string last_error() const { return {}; }
};

// The real file system (POSIX calls). Its methods can be overridden by a test double that fails
// some of them and forwards the rest.
class RealFileSystem : public FileSystem {
 public:
  std::unique_ptr<WritableFile> open_write(const std::filesystem::path& path) override;
  std::optional<std::vector<std::uint8_t>> read(const std::filesystem::path& path) override;
  bool exists(const std::filesystem::path& path) override;
  bool is_file(const std::filesystem::path& path) override;
  bool is_directory(const std::filesystem::path& path) override;
  bool create_directories(const std::filesystem::path& path) override;
  bool remove(const std::filesystem::path& path) override;
  bool rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool sync_directory(const std::filesystem::path& folder) override;
  std::optional<std::vector<std::string>> list(const std::filesystem::path& folder) override;
  std::optional<Instant> last_write_time(const std::filesystem::path& path) override;
  std::optional<std::uintmax_t> file_size(const std::filesystem::path& path) override;
  std::string last_error() const override;
};

// The current file system: the real one unless set_file_system put another in place.
FileSystem& file_system();
// nullptr restores the real one. The caller keeps ownership and keeps it alive while in place.
void set_file_system(FileSystem* fs);

// Puts a file system in place for its lifetime and then restores the previous one.
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem* fs);
  ~ScopedFileSystem();
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  FileSystem* previous_;
};

// Outcome of a write: ok, or not with a description for the log.
struct FileResult {
  bool ok = false;
  std::string error;
  // A durable write given a last write time: the file carries exactly that time.
  bool time_kept = false;
  explicit operator bool() const { return ok; }
};

bool file_exists(const std::filesystem::path& path);       // a regular file
bool directory_exists(const std::filesystem::path& path);  // a folder
bool path_exists(const std::filesystem::path& path);       // either
// Creates the folder with its missing parents; true when it exists afterwards.
bool ensure_directory(const std::filesystem::path& path);

// Full paths of the regular files directly in the folder whose names match the pattern, sorted by
// name. The pattern knows '*' (any run of characters, also none) and '?' (one character); every
// other character stands for itself. A missing or unreadable folder gives an empty list.
std::vector<std::filesystem::path> list_files(const std::filesystem::path& folder, std::string_view pattern);
bool matches_file_pattern(std::string_view name, std::string_view pattern);

// The size of a regular file (through the current file system); nullopt when it cannot be known.
std::optional<std::uintmax_t> file_size_of(const std::filesystem::path& path);

std::optional<std::vector<std::uint8_t>> read_all_bytes(const std::filesystem::path& path);
// The file as text; a leading UTF-8 byte-order mark is dropped.
std::optional<std::string> read_all_text(const std::filesystem::path& path);

// Plain writes: create or truncate, write, close. A failure part-way can leave a partial file;
// use write_file_atomic for anything that must survive.
FileResult write_all_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
FileResult write_all_text(const std::filesystem::path& path, std::string_view text);

// How a durable write counts a folder sync that fails after the rename: BestEffort logs a
// warning and still reports success (the new content is complete in place); Required reports the
// failure, for callers that must know the name itself is on stable storage.
enum class FolderSync { BestEffort, Required };

// Durable replacement of a file's content: deletes a temporary file "<path>.tmp" left by an
// earlier attempt, writes the parts one after another to that temporary file anew, flushes and
// syncs it, renames it over the target and syncs the folder. The target keeps its old content (or
// stays absent) unless the rename succeeded; the temporary file is removed on failure. The folder
// must exist. With lastWriteTime the file is given that time before it is synced; where the file
// system cannot keep it exactly, the file has the time of its writing and time_kept is false.
// A file written through write_file_atomic, with its temporary name and its folder, for a caller
// that writes the same file again and again.
struct AtomicFilePaths {
  std::filesystem::path target;
  std::filesystem::path temp;  // the target's name followed by ".tmp"
  std::filesystem::path folder;
  static AtomicFilePaths of(const std::filesystem::path& path);
};
FileResult write_file_atomic(const AtomicFilePaths& paths,
                             std::initializer_list<std::span<const std::uint8_t>> parts,
                             FolderSync folderSync = FolderSync::BestEffort,
                             std::optional<Instant> lastWriteTime = std::nullopt);
FileResult write_file_atomic(const std::filesystem::path& path,
                             std::initializer_list<std::span<const std::uint8_t>> parts,
                             FolderSync folderSync = FolderSync::BestEffort,
                             std::optional<Instant> lastWriteTime = std::nullopt);
FileResult write_file_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
FileResult write_file_atomic(const std::filesystem::path& path, std::string_view text);

// Removes a file; true when it is gone afterwards (also when it never existed).
bool delete_file(const std::filesystem::path& path);
// Renames a file. Without overwrite, refuses when the target exists; with it, replaces the target
// in one step. Both paths must be on the same file system.
bool move_file(const std::filesystem::path& from, const std::filesystem::path& to, bool overwrite = false);
std::optional<Instant> file_last_write_time(const std::filesystem::path& path);

// Joins a relative path that outside input names (a server, a configuration, the native layer)
// onto its base folder, or gives nullopt when it would leave that folder: an empty path, an
// absolute path, a drive or root name, a NUL byte, ".." steps that climb above the base, or a
// path that comes back to the base itself ("." or "a/..").
// Backslashes count as separators, so "..\\x" is refused as well. ".." inside the path that stays
// below the base ("a/../b") is allowed. The result is base joined with the normalized path. This
// is a check on the text only: symbolic links inside the base are not followed.
std::optional<std::filesystem::path> confine_path(const std::filesystem::path& base, std::string_view relative);

}  // namespace engine
