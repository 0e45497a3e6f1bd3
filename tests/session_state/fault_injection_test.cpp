// Saves under a file layer that fails, or stops for good, at each step in turn. Whatever step a
// save is cut off at, the ring then loads the last record or the new one, never nothing, never an
// older backup and never garbage; a step that fails on the record's file is a failed save that
// keeps the latest-slot pointer.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "session_state_test_support.h"

namespace session_state_test {
namespace {

// An in-memory file system that tells apart what a power loss keeps: file bytes survive only
// once synced, folder entries only once their folder is synced.
class MemoryFileSystem : public engine::FileSystem {
 public:
  struct Inode {
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> synced;
    std::int64_t time = 0;
    std::optional<engine::Instant> setTime;  // a time the writer gave the file
  };
  using Entries = std::map<fs::path, std::shared_ptr<Inode>>;

  enum class Mode { None, FailOnce, Stop };
  Mode mode = Mode::None;
  int trigger = -1;  // the mutating step that fails or stops
  int steps = 0;     // mutating steps so far
  bool stopped = false;
  std::vector<std::string> journal;  // "<step> <path>" of every mutating step

  // What the disk holds after a power loss now. With entriesReachedDisk, every folder change
  // made so far reached the disk (as journaled metadata may); without, only synced ones did.
  // File contents are what was synced, in both.
  MemoryFileSystem CrashImage(bool entriesReachedDisk) const {
    MemoryFileSystem image;
    image.dirs_ = dirs_;
    const Entries& source = entriesReachedDisk ? live_ : durable_;
    for (const auto& [path, inode] : source) {
      auto copy = std::make_shared<Inode>();
      copy->data = copy->synced = inode->synced;
      copy->time = inode->time;
      copy->setTime = inode->setTime;
      image.live_[path] = copy;
      image.durable_[path] = copy;
    }
    image.clock_ = clock_;
    return image;
  }
  MemoryFileSystem Copy() const { return CrashImage(true); }

  std::unique_ptr<engine::WritableFile> open_write(const fs::path& path) override {
    if (!Step("open", path)) return nullptr;
    auto& inode = live_[path];
    if (!inode) inode = std::make_shared<Inode>();
    inode->data.clear();
    inode->time = ++clock_;
    inode->setTime.reset();
    return std::make_unique<File>(this, inode, path);
  }
  std::optional<std::vector<std::uint8_t>> read(const fs::path& path) override {
    auto it = live_.find(path);
    if (it == live_.end()) return std::nullopt;
    return it->second->data;
  }
  bool exists(const fs::path& path) override { return is_file(path) || is_directory(path); }
  bool is_file(const fs::path& path) override { return live_.count(path) != 0; }
  bool is_directory(const fs::path& path) override { return dirs_.count(path) != 0; }
  bool create_directories(const fs::path& path) override {
    if (is_directory(path)) return true;
    if (!Step("mkdir", path)) return false;
    for (fs::path p = path; !p.empty() && p != p.root_path(); p = p.parent_path()) dirs_.insert(p);
    return true;
  }
  bool remove(const fs::path& path) override {
    if (!live_.count(path)) return true;
    if (!Step("remove", path)) return false;
    live_.erase(path);
    return true;
  }
  bool rename(const fs::path& from, const fs::path& to) override {
    if (!Step("rename", from)) return false;
    auto it = live_.find(from);
    if (it == live_.end()) return false;
    live_[to] = it->second;
    live_.erase(from);
    return true;
  }
  bool sync_directory(const fs::path& folder) override {
    if (!Step("syncdir", folder)) return false;
    for (auto it = durable_.begin(); it != durable_.end();)
      it = it->first.parent_path() == folder && !live_.count(it->first) ? durable_.erase(it) : std::next(it);
    for (const auto& [path, inode] : live_)
      if (path.parent_path() == folder) durable_[path] = inode;
    return true;
  }
  std::optional<std::vector<std::string>> list(const fs::path& folder) override {
    if (!is_directory(folder)) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& [path, inode] : live_)
      if (path.parent_path() == folder) names.push_back(path.filename().string());
    return names;
  }
  std::optional<engine::Instant> last_write_time(const fs::path& path) override {
    auto it = live_.find(path);
    if (it == live_.end()) return std::nullopt;
    if (it->second->setTime) return it->second->setTime;
    return engine::Instant{} + std::chrono::hours(24 * 365 * 50) + std::chrono::seconds(it->second->time);
  }
  std::string last_error() const override { return "injected failure"; }

 private:
  class File : public engine::WritableFile {
   public:
    File(MemoryFileSystem* owner, std::shared_ptr<Inode> inode, fs::path path)
        : owner_(owner), inode_(std::move(inode)), path_(std::move(path)) {}
    bool write(std::span<const std::uint8_t> bytes) override {
      if (!owner_->Step("write", path_)) {
        // A failing write may still leave part of the bytes behind.
        if (!owner_->stopped) inode_->data.insert(inode_->data.end(), bytes.begin(), bytes.begin() + bytes.size() / 2);
        return false;
      }
      inode_->data.insert(inode_->data.end(), bytes.begin(), bytes.end());
      return true;
    }
    bool flush() override { return owner_->Step("flush", path_); }
    bool sync() override {
      if (!owner_->Step("sync", path_)) return false;
      inode_->synced = inode_->data;
      return true;
    }
    bool close() override { return owner_->Step("close", path_); }
    bool set_last_write_time(engine::Instant at) override {
      inode_->setTime = at;
      return true;
    }

   private:
    MemoryFileSystem* owner_;
    std::shared_ptr<Inode> inode_;
    fs::path path_;
  };

  bool Step(const char* what, const fs::path& path) {
    if (stopped) return false;
    const int step = steps++;
    journal.push_back(std::string(what) + " " + path.string());
    if (step == trigger && mode == Mode::FailOnce) return false;
    if (step == trigger && mode == Mode::Stop) {
      stopped = true;
      return false;
    }
    return true;
  }

  Entries live_;
  Entries durable_;
  std::set<fs::path> dirs_;
  std::int64_t clock_ = 0;
};

class FaultInjectionTest : public SessionStateTest {
 protected:
  const fs::path kData = "/memory/data";

  void SetUp() override {
    SessionStateTest::SetUp();
    engine::Paths::set_persistent_data_path(kData);
    // The ring of two: the save of level 3 goes over the slot that holds level 1, so a cut-off
    // save that lost both would show as level 1.
    engine::ScopedFileSystem scoped(&baseline_);
    baseline_.create_directories(kData);
    StartFresh();
    for (int level = 1; level <= 2; ++level) ASSERT_TRUE(SaveLevel(level));
  }
  void TearDown() override {
    engine::set_file_system(nullptr);
    SessionStateTest::TearDown();
  }

  // A new process on the file system in place.
  void StartFresh() {
    SessionStatePlugin::ResetForTests();
    engine::Prefs::reset_for_tests();
    reporter->events.clear();
    logger->lines.clear();
    Start();
    UseBackupCount(2);
  }
  int LevelAfterRestart(MemoryFileSystem& files) {
    engine::ScopedFileSystem scoped(&files);
    StartFresh();
    return LoadedLevel();
  }

  // Runs the game's start (a load) and the save of level 3 with the step `trigger` of the save
  // failing or stopping. Gives the save's result; `files` is left as the save left it.
  bool SaveLevel3(MemoryFileSystem& files, MemoryFileSystem::Mode mode, int trigger) {
    engine::ScopedFileSystem scoped(&files);
    StartFresh();
    EXPECT_EQ(LoadedLevel(), 2);
    files.steps = 0;
    files.journal.clear();
    files.mode = mode;
    files.trigger = trigger;
    return SaveLevel(3);
  }

  MemoryFileSystem baseline_;
};

TEST_F(FaultInjectionTest, ACompletedSaveSurvivesAPowerLossAtOnce) {
  MemoryFileSystem files = baseline_.Copy();
  ASSERT_TRUE(SaveLevel3(files, MemoryFileSystem::Mode::None, -1));
  for (bool entries : {false, true}) {
    MemoryFileSystem image = files.CrashImage(entries);
    EXPECT_EQ(LevelAfterRestart(image), 3) << entries;
  }
}

// A save in the ring's order writes its slot file alone: two syncs (the file, its folder), one
// rename, and the stored pointer is left as it was. A run killed then still loads the new record.
TEST_F(FaultInjectionTest, ASaveInTheRingsOrderWritesItsSlotFileAlone) {
  MemoryFileSystem files = baseline_.Copy();
  ASSERT_TRUE(SaveLevel3(files, MemoryFileSystem::Mode::None, -1));
  int syncs = 0, renames = 0;
  for (const std::string& step : files.journal) {
    EXPECT_EQ(step.find("prefs.json"), std::string::npos) << step;
    syncs += step.rfind("sync", 0) == 0;
    renames += step.rfind("rename", 0) == 0;
  }
  EXPECT_EQ(syncs, 2);
  EXPECT_EQ(renames, 1);
  engine::ScopedFileSystem scoped(&files);
  RestartAfterKill();
  UseBackupCount(2);
  EXPECT_EQ(LoadedLevel(), 3);
}

TEST_F(FaultInjectionTest, ASaveStoppedAtAnyStepLeavesTheLastRecordOrTheNewOne) {
  MemoryFileSystem probe = baseline_.Copy();
  ASSERT_TRUE(SaveLevel3(probe, MemoryFileSystem::Mode::None, -1));
  const std::vector<std::string> journal = probe.journal;
  ASSERT_GE(journal.size(), 8u);

  for (int step = 0; step < static_cast<int>(journal.size()); ++step) {
    MemoryFileSystem files = baseline_.Copy();
    SaveLevel3(files, MemoryFileSystem::Mode::Stop, step);
    for (bool entries : {false, true}) {
      MemoryFileSystem image = files.CrashImage(entries);
      const int level = LevelAfterRestart(image);
      EXPECT_TRUE(level == 2 || level == 3) << "stopped at " << journal[step] << ", entries on disk " << entries
                                            << ": loaded " << level;
    }
  }
}

TEST_F(FaultInjectionTest, AFailingStepOfTheRecordFileIsAFailedSaveThatKeepsThePointer) {
  MemoryFileSystem probe = baseline_.Copy();
  ASSERT_TRUE(SaveLevel3(probe, MemoryFileSystem::Mode::None, -1));
  const std::vector<std::string> journal = probe.journal;
  const std::string storage = (kData / "session_state").string();
  std::set<std::string> failedKinds;

  for (int step = 0; step < static_cast<int>(journal.size()); ++step) {
    MemoryFileSystem files = baseline_.Copy();
    const bool saved = SaveLevel3(files, MemoryFileSystem::Mode::FailOnce, step);
    const std::string& what = journal[step];
    const bool recordStep = what.find(storage) != std::string::npos;
    if (recordStep) {
      EXPECT_FALSE(saved) << what;
      failedKinds.insert(what.substr(0, what.find(' ')));
    }
    {
      engine::ScopedFileSystem scoped(&files);
      if (!saved) {
        // The pointer stays on the last good slot, the save failed loudly, and the next save
        // in the same process goes on to the slot after the one that failed (a slot that can
        // never be written must not block every later save).
        EXPECT_EQ(StoredIndex(), 1) << what;
        ASSERT_FALSE(reporter->events.empty()) << what;
        EXPECT_EQ(reporter->events.back().name, "session_state_save_failed") << what;
        files.mode = MemoryFileSystem::Mode::None;
        EXPECT_TRUE(SaveLevel(3)) << what;
        EXPECT_EQ(StoredIndex(), 1) << what;
      } else {
        EXPECT_EQ(StoredIndex(), 0) << what;
      }
    }
    EXPECT_EQ(LevelAfterRestart(files), 3) << what;
  }
  // Every kind of step of the record's write was failed once.
  EXPECT_EQ(failedKinds, (std::set<std::string>{"open", "write", "flush", "sync", "close", "rename", "syncdir"}));
}

TEST_F(FaultInjectionTest, AFailedRenameLeavesTheOldSlotAndNoTemporaryFile) {
  MemoryFileSystem probe = baseline_.Copy();
  ASSERT_TRUE(SaveLevel3(probe, MemoryFileSystem::Mode::None, -1));
  int renameStep = -1;
  for (int i = 0; i < static_cast<int>(probe.journal.size()); ++i)
    if (probe.journal[i].rfind("rename " + (kData / "session_state").string(), 0) == 0) renameStep = i;
  ASSERT_GE(renameStep, 0);

  MemoryFileSystem files = baseline_.Copy();
  const auto before = files.read(kData / "session_state" / "storage_data.0");
  EXPECT_FALSE(SaveLevel3(files, MemoryFileSystem::Mode::FailOnce, renameStep));
  EXPECT_EQ(files.read(kData / "session_state" / "storage_data.0"), before);
  EXPECT_FALSE(files.is_file(kData / "session_state" / "storage_data.0.tmp"));
  engine::ScopedFileSystem scoped(&files);
  ASSERT_FALSE(reporter->events.empty());
  const std::string message = *reporter->events.back().at("error_message").as_text();
  EXPECT_EQ(message.find("[0] save validation: {Success}, comparison passed, result [1]\n"
                         "[0] data to storage: {Success}, conversion succeed\n"
                         "[0] write storage: {FileFailed}, exception: could not rename "),
            0u)
      << message;
}

}  // namespace
}  // namespace session_state_test
