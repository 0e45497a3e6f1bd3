/*
 * Routes file access through one replaceable FileSystem: the free functions ask file_system() for
 * the current one, which is the POSIX implementation unless another has been set. The POSIX calls
 * leave the text of a failure in a per-thread string, and failed() joins it to the FileResult
 * handed to the caller. The atomic write builds the new content in a temporary file beside the
 * target, syncs it, renames it over the target and then syncs the folder; that order keeps a
 * half-written target from being seen.
 */
#include "engine/storage/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "engine/support/log.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// One per thread, so threads do not overwrite each other's message. A success does not clear it:
// it is meaningful only straight after a failed call.
thread_local std::string t_last_error;

// Returns false so that a caller can record the error and return in one statement. The error
// number comes in as an argument, taken before building the text can disturb errno.
bool fail(const char* what, const fs::path& path, int err) {
  t_last_error = std::string(what) + " " + path.string() + ": " + std::strerror(err);
  return false;
}

// Owns the descriptor from construction on; fd_ is -1 once closed, and the operations then fail
// with EBADF.
class PosixWritableFile : public WritableFile {
 public:
  PosixWritableFile(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
  ~PosixWritableFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  bool write(std::span<const std::uint8_t> bytes) override {
    if (fd_ < 0) return fail("write", path_, EBADF);
    std::size_t done = 0;
    // write() may take fewer bytes than asked: if 6 of 10 go through, the next turn starts at
    // offset 6 with 4 left. A signal before anything was written just repeats the call.
    while (done < bytes.size()) {
      ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail("write", path_, errno);
      }
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Bytes go straight to the kernel and nothing is buffered here, so an open file has nothing to
  // flush. Reaching stable storage is the work of sync().
  bool flush() override { return fd_ >= 0 ? true : fail("flush", path_, EBADF); }

  bool sync() override {
    if (fd_ < 0) return fail("sync", path_, EBADF);
    while (::fsync(fd_) != 0) {
      if (errno != EINTR) return fail("sync", path_, errno);
    }
    return true;
  }

  bool set_last_write_time(Instant at) override {
    if (fd_ < 0) return fail("set the time of", path_, EBADF);
    const auto ticks = at.time_since_epoch().count();
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // the access time stays
    times[1].tv_sec = static_cast<time_t>(ticks / 10'000'000);
    times[1].tv_nsec = static_cast<long>(ticks % 10'000'000) * 100;
    // Division truncates toward zero, so a time before the epoch leaves a negative remainder,
    // which futimens() refuses. One tick before it gives 0 s and -100 ns, turned here into -1 s
    // and 999'999'900 ns.
    if (times[1].tv_nsec < 0) {
      times[1].tv_sec -= 1;
      times[1].tv_nsec += 1'000'000'000;
    }
    if (::futimens(fd_, times) != 0) return fail("set the time of", path_, errno);
    struct stat st{};
    // A file system may store times more coarsely than asked. Reading the time back makes true
    // mean that exactly this time was kept.
    return ::fstat(fd_, &st) == 0 && st.st_mtim.tv_sec == times[1].tv_sec && st.st_mtim.tv_nsec == times[1].tv_nsec;
  }

  bool close() override {
    if (fd_ < 0) return fail("close", path_, EBADF);
    int fd = fd_;
    // Cleared before the call, so that neither a second close() nor the destructor closes a number
    // the system may have handed out again. For the same reason an interrupted close is not
    // repeated but counts as done.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return fail("close", path_, errno);
    return true;
  }

 private:
  int fd_;
  fs::path path_;
};

RealFileSystem& real_file_system() {
  // Never deleted, so it can still be used while other static objects are being destroyed at exit.
  static RealFileSystem* real = new RealFileSystem();
  return *real;
}

// Null stands for the real file system.
std::atomic<FileSystem*> g_current{nullptr};

}  // namespace

std::unique_ptr<WritableFile> RealFileSystem::open_write(const fs::path& path) {
  // An existing file is emptied as soon as it is opened, before the first write. Missing parent
  // folders are not created.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    fail("open", path, errno);
    return nullptr;
  }
  return std::make_unique<PosixWritableFile>(fd, path);
}

std::optional<std::vector<std::uint8_t>> RealFileSystem::read(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    fail("open", path, errno);
    return std::nullopt;
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    fail("read", path, S_ISDIR(st.st_mode) ? EISDIR : errno);
    ::close(fd);
    return std::nullopt;
  }
  std::vector<std::uint8_t> out;
  // The size is only a hint for the storage: the loop reads until the end of the file, so one that
  // grows or shrinks meanwhile is still read to its actual end.
  out.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buffer[64 * 1024];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("read", path, errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  ::close(fd);
  return out;
}

bool RealFileSystem::exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool RealFileSystem::is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool RealFileSystem::is_directory(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool RealFileSystem::create_directories(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  // What counts is that a folder is there afterwards, so one that existed before is a success.
  // ENOTDIR stands in when no error was reported and yet there is no folder.
  if (fs::is_directory(path)) return true;
  return fail("create folder", path, ec ? ec.value() : ENOTDIR);
}

bool RealFileSystem::remove(const fs::path& path) {
  // A file that is already gone counts as removed; write_file_atomic() relies on this when it
  // clears a temporary file that usually does not exist.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  return fail("remove", path, errno);
}

bool RealFileSystem::rename(const fs::path& from, const fs::path& to) {
  // POSIX rename replaces an existing target in one step: a reader finds either the old file or
  // the new one. Both paths must be on the same file system.
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  return fail("rename", from, errno);
}

bool RealFileSystem::sync_directory(const fs::path& folder) {
  // A bare file name such as "save.dat" has an empty parent path, which means the current folder.
  const fs::path target = folder.empty() ? fs::path(".") : folder;
  int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail("open folder", target, errno);
  int rc;
  while ((rc = ::fsync(fd)) != 0 && errno == EINTR) {
  }
  // Saved first, because close() may change errno.
  int err = errno;
  ::close(fd);
  if (rc != 0) return fail("sync folder", target, err);
  return true;
}

std::optional<std::vector<std::string>> RealFileSystem::list(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    fail("list", folder, ec.value());
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    if (it->is_regular_file(type_ec)) names.push_back(it->path().filename().string());
  }
  // Catches an error from the last increment however the loop ended, so a partial listing is never
  // returned as a complete one.
  if (ec) {
    fail("list", folder, ec.value());
    return std::nullopt;
  }
  return names;
}

std::optional<Instant> RealFileSystem::last_write_time(const fs::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    fail("stat", path, errno);
    return std::nullopt;
  }
  // Whole 100 ns ticks, finer digits dropped: 999'999'900 ns becomes 9'999'999 ticks, so a time
  // written by set_last_write_time() comes back unchanged.
  return Instant{std::chrono::seconds{st.st_mtim.tv_sec}} + Ticks{st.st_mtim.tv_nsec / 100};
}

std::optional<std::uintmax_t> FileSystem::file_size(const fs::path& path) {
  // A file system that knows no cheaper way reads the file.
  auto bytes = read(path);
  if (!bytes) return std::nullopt;
  return static_cast<std::uintmax_t>(bytes->size());
}

std::optional<std::uintmax_t> RealFileSystem::file_size(const fs::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    fail("stat", path, errno);
    return std::nullopt;
  }
  // Refused as read() refuses it, so asking for the size of a folder fails in both
  // implementations.
  if (!S_ISREG(st.st_mode)) {
    fail("stat", path, EISDIR);
    return std::nullopt;
  }
  return static_cast<std::uintmax_t>(st.st_size);
}

std::optional<std::uintmax_t> file_size_of(const fs::path& path) { return file_system().file_size(path); }

std::string RealFileSystem::last_error() const { return t_last_error; }

FileSystem& file_system() {
  FileSystem* current = g_current.load();
  return current != nullptr ? *current : real_file_system();
}

// Takes no ownership: the object must outlive its time as the current one. The change applies to
// every thread; null brings back the real file system.
void set_file_system(FileSystem* fs) { g_current.store(fs); }

// Remembers the current one before replacing it. Nested scopes must end in reverse order, or an
// outer one would put back the wrong file system.
ScopedFileSystem::ScopedFileSystem(FileSystem* fs) : previous_(g_current.load()) { set_file_system(fs); }
ScopedFileSystem::~ScopedFileSystem() { set_file_system(previous_); }

bool file_exists(const fs::path& path) { return file_system().is_file(path); }
bool directory_exists(const fs::path& path) { return file_system().is_directory(path); }
bool path_exists(const fs::path& path) { return file_system().exists(path); }
bool ensure_directory(const fs::path& path) { return file_system().create_directories(path); }

bool matches_file_pattern(std::string_view name, std::string_view pattern) {
  // Greedy wildcard match with backtracking to the last '*'.
  std::size_t n = 0, p = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      // Mismatch after a '*': let that star take one more character and try again from there. With
      // "*ab" on "aab" the first try fails at the second 'a'; mark moves to 1 and "ab" then
      // matches. Going back to the last star is enough, as an earlier one taking more could not
      // help.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<fs::path> list_files(const fs::path& folder, std::string_view pattern) {
  std::vector<fs::path> out;
  auto names = file_system().list(folder);
  // A folder that cannot be listed gives the same empty result as one without matches.
  if (!names) return out;
  // The file system lists in no fixed order. Sorting is by character, so "a10" comes before "a2".
  std::sort(names->begin(), names->end());
  for (const auto& name : *names)
    if (matches_file_pattern(name, pattern)) out.push_back(folder / name);
  return out;
}

std::optional<std::vector<std::uint8_t>> read_all_bytes(const fs::path& path) { return file_system().read(path); }

std::optional<std::string> read_all_text(const fs::path& path) {
  auto bytes = file_system().read(path);
  if (!bytes) return std::nullopt;
  std::size_t start = 0;
  // Skips a UTF-8 byte order mark, so that it does not end up as the first character of the text.
  // The bytes are otherwise passed on unchecked.
  if (bytes->size() >= 3 && (*bytes)[0] == 0xEF && (*bytes)[1] == 0xBB && (*bytes)[2] == 0xBF) start = 3;
  return std::string(bytes->begin() + static_cast<std::ptrdiff_t>(start), bytes->end());
}

namespace {

// A view of the same memory, not a copy: the text must outlive its use.
std::span<const std::uint8_t> text_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Call this before anything else is done with the file system, since a later failure would replace
// the message it reads.
FileResult failed(FileSystem& fsys, std::string what) {
  std::string detail = fsys.last_error();
  return {false, detail.empty() ? what : what + " (" + detail + ")"};
}

}  // namespace

// Writes into the target itself: the old content is gone once it is open, a failure can leave part
// of the new, and nothing is synced. Use write_file_atomic() where the old content must survive a
// failure.
FileResult write_all_bytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
  FileSystem& fsys = file_system();
  auto file = fsys.open_write(path);
  if (!file) return failed(fsys, "could not open " + path.string() + " for writing");
  if (!file->write(bytes) || !file->flush()) {
    file->close();
    return failed(fsys, "could not write " + path.string());
  }
  if (!file->close()) return failed(fsys, "could not close " + path.string());
  return {true, {}};
}

FileResult write_all_text(const fs::path& path, std::string_view text) {
  return write_all_bytes(path, text_bytes(text));
}

AtomicFilePaths AtomicFilePaths::of(const fs::path& path) {
  fs::path temp = path;
  // Appended, not put in place of the extension: "save/slot.dat" gives "save/slot.dat.tmp", so
  // "slot.dat" and "slot.bak" do not share a temporary file. Staying in the same folder lets the
  // rename work in one step.
  temp += ".tmp";
  return {path, std::move(temp), path.parent_path()};
}

FileResult write_file_atomic(const fs::path& path, std::initializer_list<std::span<const std::uint8_t>> parts,
                             FolderSync folderSync, std::optional<Instant> lastWriteTime) {
  return write_file_atomic(AtomicFilePaths::of(path), parts, folderSync, lastWriteTime);
}

FileResult write_file_atomic(const AtomicFilePaths& paths, std::initializer_list<std::span<const std::uint8_t>> parts,
                             FolderSync folderSync, std::optional<Instant> lastWriteTime) {
  FileSystem& fsys = file_system();
  const fs::path& path = paths.target;
  const fs::path& folder = paths.folder;
  const fs::path& temp = paths.temp;
  // Everything up to the rename touches only the temporary file: the target keeps its old content
  // until the new one is complete on stable storage.
  if (!fsys.remove(temp)) return failed(fsys, "could not delete " + temp.string());
  auto file = fsys.open_write(temp);
  if (!file) return failed(fsys, "could not create " + temp.string());
  // Null while all is well, otherwise the word for the step that failed, which also goes into the
  // message.
  const char* step = nullptr;
  // The parts follow one another in the file, so a caller need not join a header and a body in
  // memory first.
  for (std::span<const std::uint8_t> part : parts) {
    if (!file->write(part)) {
      step = "write";
      break;
    }
  }
  // After the last write (which would move it again), before the sync that makes it stable.
  const bool time_kept = step == nullptr && lastWriteTime && file->set_last_write_time(*lastWriteTime);
  if (step == nullptr) {
    if (!file->flush())
      step = "flush";
    else if (!file->sync())
      step = "sync";
  }
  if (step != nullptr) {
    // The result is made before the clean-up, whose own failures could replace the error being
    // reported.
    FileResult r = failed(fsys, std::string("could not ") + step + " " + temp.string());
    file->close();
    file.reset();
    fsys.remove(temp);
    return r;
  }
  if (!file->close()) {
    FileResult r = failed(fsys, "could not close " + temp.string());
    file.reset();
    fsys.remove(temp);
    return r;
  }
  file.reset();
  if (!fsys.rename(temp, path)) {
    FileResult r = failed(fsys, "could not rename " + temp.string() + " to " + path.string());
    fsys.remove(temp);
    return r;
  }
  if (!fsys.sync_directory(folder)) {
    // The rename has already happened, so even when this reports failure the target holds the new
    // content; what is uncertain is whether the new name would outlast a power loss.
    if (folderSync == FolderSync::Required) return failed(fsys, "could not sync " + folder.string());
    log::warning("write_file_atomic: " + path.string() + " is written but its folder could not be synced (" +
                 fsys.last_error() + ")");
  }
  // A time that could not be set does not fail the write; the caller learns of it only from
  // time_kept.
  return {true, {}, time_kept};
}

FileResult write_file_atomic(const fs::path& path, std::span<const std::uint8_t> bytes) {
  return write_file_atomic(path, {bytes});
}

FileResult write_file_atomic(const fs::path& path, std::string_view text) {
  return write_file_atomic(path, {text_bytes(text)});
}

bool delete_file(const fs::path& path) { return file_system().remove(path); }

bool move_file(const fs::path& from, const fs::path& to, bool overwrite) {
  FileSystem& fsys = file_system();
  // These two checks refuse without recording an error. Without overwrite a folder at the
  // destination blocks the move as well, since exists() is asked and not is_file().
  if (!fsys.is_file(from)) return false;
  if (!overwrite && fsys.exists(to)) return false;
  return fsys.rename(from, to);
}

std::optional<Instant> file_last_write_time(const fs::path& path) { return file_system().last_write_time(path); }

std::optional<fs::path> confine_path(const fs::path& base, std::string_view relative) {
  if (relative.empty()) return std::nullopt;
  if (relative.find('\0') != std::string_view::npos) return std::nullopt;
  std::string text(relative);
  // Backslashes become separators before any check, so that "a\..\..\b" is taken apart like
  // "a/../../b".
  std::replace(text.begin(), text.end(), '\\', '/');
  // Joining an absolute path to base would discard base altogether.
  if (text.front() == '/') return std::nullopt;
  // A drive name ("C:") would make the path absolute elsewhere; refuse it here too.
  if (text.size() >= 2 && text[1] == ':' &&
      ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')))
    return std::nullopt;
  fs::path rel(text);
  if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) return std::nullopt;
  int depth = 0;
  fs::path normal;
  for (const auto& part : rel) {
    const std::string s = part.string();
    if (s.empty() || s == ".") continue;
    if (s == "..") {
      // Checked at each step, not just at the end: "a/../b" counts 1, 0, 1 and gives "b", while
      // "../a" falls to -1 at once and is refused.
      if (--depth < 0) return std::nullopt;
      normal = normal.parent_path();
      continue;
    }
    ++depth;
    normal /= part;
  }
  // Paths such as "." or "a/.." come down to base itself, which is not accepted as a result.
  if (depth == 0 || normal.empty()) return std::nullopt;
  return base / normal;
}

}  // namespace engine
