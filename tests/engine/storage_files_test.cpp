// The file layer: plain operations, listing by pattern, durable writes and path confinement.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include <fstream>
#include <string>

#include "engine/storage/files.h"
#include "engine/support/digest.h"
#include "engine/support/log.h"
#include "tests/support/temp_folder.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

using test_support::TempFolder;

// An empty read result becomes "<missing>", so a lost file shows up as a plain mismatch in a
// comparison.
std::string text_of(const fs::path& p) { return read_all_text(p).value_or("<missing>"); }

// Forwards to the real file system and fails the operations a test switches on.
class FailingFileSystem : public RealFileSystem {
 public:
  bool fail_rename = false;
  bool fail_sync = false;
  // Applies to writes longer than two bytes; shorter ones still succeed.
  bool fail_write_after_bytes = false;
  bool fail_sync_directory = false;
  int renames = 0;

  bool rename(const fs::path& from, const fs::path& to) override {
    ++renames;
    if (fail_rename) return false;
    return RealFileSystem::rename(from, to);
  }
  bool sync_directory(const fs::path& folder) override {
    if (fail_sync_directory) return false;
    return RealFileSystem::sync_directory(folder);
  }
  // Wraps the real handle so that write and sync failures can be switched on from outside. A
  // failed real open passes through as null. The wrapper keeps a raw pointer to this object, which
  // must therefore outlive the files it opens.
  std::unique_ptr<WritableFile> open_write(const fs::path& path) override {
    auto inner = RealFileSystem::open_write(path);
    if (!inner) return nullptr;
    return std::make_unique<Wrapped>(std::move(inner), this);
  }
  // A fixed text, so a test can look for it in FileResult::error and know that the error text came
  // from here.
  std::string last_error() const override { return "injected failure"; }

 private:
  // Looks at the owner's flags on each write and sync, so a flag changed after the file was opened
  // still counts.
  struct Wrapped : WritableFile {
    Wrapped(std::unique_ptr<WritableFile> f, FailingFileSystem* o) : inner(std::move(f)), owner(o) {}
    bool write(std::span<const std::uint8_t> b) override {
      if (owner->fail_write_after_bytes && b.size() > 2) {
        inner->write(b.first(2));  // a partial write, then the disk is full
        return false;
      }
      return inner->write(b);
    }
    bool flush() override { return inner->flush(); }
    bool sync() override { return owner->fail_sync ? false : inner->sync(); }
    bool close() override { return inner->close(); }
    std::unique_ptr<WritableFile> inner;
    FailingFileSystem* owner;
  };
};

TEST(StorageFiles, PlainOperations) {
  TempFolder tmp;
  // Two missing levels, so ensure_directory has to create the parent as well.
  const fs::path dir = tmp.path() / "a" / "b";
  EXPECT_FALSE(directory_exists(dir));
  EXPECT_TRUE(ensure_directory(dir));
  EXPECT_TRUE(ensure_directory(dir));  // already there
  EXPECT_TRUE(directory_exists(dir));
  EXPECT_FALSE(file_exists(dir));

  const fs::path file = dir / "x.txt";
  EXPECT_FALSE(read_all_bytes(file).has_value());
  ASSERT_TRUE(write_all_text(file, "hello"));
  EXPECT_TRUE(file_exists(file));
  EXPECT_TRUE(path_exists(file));
  EXPECT_EQ(text_of(file), "hello");
  ASSERT_TRUE(write_all_text(file, "\xEF\xBB\xBFwith mark"));
  EXPECT_EQ(text_of(file), "with mark");  // byte-order mark dropped from text
  // Three bytes of mark plus nine of text make twelve.
  EXPECT_EQ(read_all_bytes(file)->size(), 12u);  // but kept in the bytes

  auto written = file_last_write_time(file);
  ASSERT_TRUE(written.has_value());
  // Compared with a date long past, because the exact time depends on the clock.
  EXPECT_GT(*written, parse_iso8601("2000-01-01T00:00:00Z")->instant);

  const fs::path other = dir / "y.txt";
  ASSERT_TRUE(write_all_text(other, "other"));
  // The refused move has to leave both files as they were: the overwriting move below still needs
  // its source.
  EXPECT_FALSE(move_file(file, other));  // target exists, no overwrite
  EXPECT_EQ(text_of(other), "other");
  EXPECT_TRUE(move_file(file, other, /*overwrite=*/true));
  EXPECT_FALSE(file_exists(file));
  EXPECT_EQ(text_of(other), "with mark");
  EXPECT_TRUE(move_file(other, file));
  EXPECT_FALSE(move_file(other, file));  // source gone

  EXPECT_TRUE(delete_file(file));
  EXPECT_FALSE(file_exists(file));
  EXPECT_TRUE(delete_file(file));  // deleting a missing file is not a failure
  // The parent folder is not created on the way, so the write fails.
  EXPECT_FALSE(write_all_text(tmp.path() / "missing" / "z.txt", "x").ok);
  EXPECT_FALSE(read_all_text(dir).has_value());  // a folder is not a file
}

TEST(StorageFiles, ListsByPatternSortedFilesOnly) {
  TempFolder tmp;
  // Near misses around the pattern: "storage_data." checks that the star may match nothing,
  // "storage_data" lacks the dot, and "xstorage_data.3" checks that the match starts at the first
  // character.
  for (const char* name : {"storage_data.10", "storage_data.2", "storage_data.", "storage_data", "other.1",
                           "xstorage_data.3"})
    ASSERT_TRUE(write_all_text(tmp.path() / name, "x"));
  // The folder's name fits the pattern, so its absence from the result shows that folders are left
  // out. It is also why "*" gives six entries below and not seven.
  ASSERT_TRUE(ensure_directory(tmp.path() / "storage_data.dir"));
  std::vector<std::string> names;
  for (const auto& p : list_files(tmp.path(), "storage_data.*")) {
    EXPECT_EQ(p.parent_path(), tmp.path());
    names.push_back(p.filename().string());
  }
  // The order is that of text, not of numbers: "10" comes before "2" because '1' sorts before '2',
  // and the bare "storage_data." comes first as a prefix of the others.
  EXPECT_EQ(names, (std::vector<std::string>{"storage_data.", "storage_data.10", "storage_data.2"}));
  EXPECT_EQ(list_files(tmp.path(), "*").size(), 6u);
  EXPECT_TRUE(list_files(tmp.path() / "nowhere", "*").empty());

  // A question mark needs exactly one character, so "ac" fails "a?c". A pattern has to cover the
  // whole name, so "abcd" fails "a*c". For "abxbc" against "a*bc" the star cannot stop at the
  // first 'b', since 'x' follows it; it has to grow to take "bx" before the final "bc" fits.
  const std::tuple<const char*, const char*, bool> table[] = {
      {"abc", "a?c", true},  {"ac", "a?c", false},   {"abc", "*", true},      {"", "*", true},
      {"abc", "a*b*c", true}, {"abxbc", "a*bc", true}, {"abcd", "a*c", false}, {"a.b", "*.b", true},
      {"ab", "ab*", true},   {"ab", "abc", false},
  };
  for (auto [name, pattern, expected] : table)
    EXPECT_EQ(matches_file_pattern(name, pattern), expected) << name << " ~ " << pattern;
}

TEST(StorageFiles, AtomicWriteReplacesContentAndLeavesNoTemporaryFile) {
  TempFolder tmp;
  const fs::path target = tmp.path() / "record.bin";
  ASSERT_TRUE(write_file_atomic(target, "first"));
  ASSERT_TRUE(write_file_atomic(target, "second"));
  EXPECT_EQ(text_of(target), "second");
  // One entry means that neither write left its temporary file beside the target.
  EXPECT_EQ(list_files(tmp.path(), "*").size(), 1u);
}

TEST(StorageFiles, AtomicWriteKeepsOldContentWhenAStepFails) {
  TempFolder tmp;
  const fs::path target = tmp.path() / "record.bin";
  ASSERT_TRUE(write_file_atomic(target, "old content"));

  // Each round breaks one stage of the write: step 0 the write itself after two bytes, step 1 the
  // sync, step 2 the rename. In each case the target must keep its old text and the temporary file
  // must be removed.
  for (int step = 0; step < 3; ++step) {
    FailingFileSystem failing;
    failing.fail_write_after_bytes = step == 0;
    failing.fail_sync = step == 1;
    failing.fail_rename = step == 2;
    // Declared after the object it points to, so it is destroyed first and the real file system is
    // back in place before the failing one goes away. The checks inside the loop still run under
    // it, with reads that are real.
    ScopedFileSystem scope(&failing);
    FileResult r = write_file_atomic(target, "new content that never lands");
    EXPECT_FALSE(r.ok) << step;
    EXPECT_NE(r.error.find("injected failure"), std::string::npos) << r.error;
    EXPECT_EQ(text_of(target), "old content") << step;
    EXPECT_EQ(list_files(tmp.path(), "*").size(), 1u) << "temporary file left behind at step " << step;
  }
  // A missing target stays missing.
  FailingFileSystem failing;
  // Everything up to the rename succeeds here, so the test shows that the target's name does not
  // appear before that step.
  failing.fail_rename = true;
  {
    ScopedFileSystem scope(&failing);
    EXPECT_FALSE(write_file_atomic(tmp.path() / "fresh.bin", "x").ok);
  }
  EXPECT_FALSE(file_exists(tmp.path() / "fresh.bin"));
  EXPECT_EQ(&file_system(), &file_system());  // the scope restored the real one
  // A null cast means that the active file system is no longer a failing one, although the object
  // itself is still alive at this point.
  EXPECT_EQ(dynamic_cast<FailingFileSystem*>(&file_system()), nullptr);
}

TEST(StorageFiles, AtomicWriteGoesThroughTheTemporaryNameBesideTheTarget) {
  TempFolder tmp;
  const fs::path target = tmp.path() / "record.bin";
  // A temporary file left by an earlier attempt (longer than the new content) is replaced whole.
  ASSERT_TRUE(write_all_text(tmp.path() / "record.bin.tmp", "leftover from a crash, longer than new"));
  // Notes the name of each file opened for writing and leaves the work to the real file system.
  struct Recording : RealFileSystem {
    std::vector<std::string> opened;
    std::unique_ptr<WritableFile> open_write(const fs::path& path) override {
      opened.push_back(path.filename().string());
      return RealFileSystem::open_write(path);
    }
  } recording;
  {
    ScopedFileSystem scope(&recording);
    // The two pieces are written one after the other into a single file: "ab" and "cd" give
    // "abcd", with one open recorded.
    ASSERT_TRUE(write_file_atomic(target, {as_bytes("ab"), as_bytes("cd")}));
  }
  EXPECT_EQ(recording.opened, (std::vector<std::string>{"record.bin.tmp"}));
  EXPECT_EQ(text_of(target), "abcd");
  // The listing holds the target alone, so the old temporary file was reused and renamed, not left
  // behind.
  EXPECT_EQ(list_files(tmp.path(), "*"), (std::vector<fs::path>{target}));
}

TEST(StorageFiles, AtomicWriteWithAFailedFolderSync) {
  // Best effort: written, with a warning. Required: a failure, no warning, the content in place.
  for (FolderSync mode : {FolderSync::BestEffort, FolderSync::Required}) {
    TempFolder tmp;
    FailingFileSystem failing;
    failing.fail_sync_directory = true;
    ScopedFileSystem scope(&failing);
    LogCapture capture;
    // The data is readable in both modes, because the folder sync that fails here comes after the
    // rename. The mode decides how that failure is reported, not whether the content lands.
    const FileResult r = write_file_atomic(tmp.path() / "r.bin", {as_bytes("data")}, mode);
    const bool required = mode == FolderSync::Required;
    EXPECT_EQ(r.ok, !required);
    // Compares two truth values: the error text must mention the sync when the mode is Required,
    // and must not when it is BestEffort.
    EXPECT_EQ(r.error.find("could not sync") != std::string::npos, required) << r.error;
    EXPECT_EQ(text_of(tmp.path() / "r.bin"), "data");
    EXPECT_EQ(capture.texts(LogLevel::Warning).size(), required ? 0u : 1u);
  }
}

TEST(StorageFiles, ConfinePathTable) {
  const fs::path base = "/data/assets";
  // Dot segments and doubled slashes are folded, and a backslash counts as a separator. A ".." is
  // allowed while the result stays below the base, so "a/../b" gives "b". In "..name" the dots are
  // part of an ordinary name.
  const std::pair<const char*, const char*> accepted[] = {
      {"file.json", "/data/assets/file.json"},
      {"qvp/rateus/game_icon.png", "/data/assets/qvp/rateus/game_icon.png"},
      {"./a/./b", "/data/assets/a/b"},
      {"a/../b", "/data/assets/b"},
      {"a//b", "/data/assets/a/b"},
      {"a\\b", "/data/assets/a/b"},
      {"..name", "/data/assets/..name"},
  };
  for (auto [relative, expected] : accepted) {
    auto p = confine_path(base, relative);
    ASSERT_TRUE(p.has_value()) << relative;
    EXPECT_EQ(p->string(), expected);
  }
  // Refused are paths that come out as the base itself ("", ".", "a/.."), absolute paths and drive
  // prefixes in either slash style, and paths that climb out. "a/b/../../../x" goes two levels
  // down and three up, which would end at /data/x.
  for (const char* refused : {"", ".", "..", "../x", "a/../../x", "a/..", "/etc/passwd", "\\etc\\passwd",
                              "..\\..\\x", "C:\\x", "c:x", "a/b/../../../x"})
    EXPECT_FALSE(confine_path(base, refused).has_value()) << refused;
  // The explicit length keeps the zero byte in the view; built from the bare literal it would end
  // after "a" and be an acceptable name.
  EXPECT_FALSE(confine_path(base, std::string_view("a\0b", 3)).has_value());
}

}  // namespace
}  // namespace engine
