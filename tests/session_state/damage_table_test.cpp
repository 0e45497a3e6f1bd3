// The ring of five slots (levels 16 to 20, the pointer on slot 4) under every kind of damage a
// real data folder meets: what loads, what is logged, and that no readable record is ever
// written over by less progress. Device faults (unreadable files, a read-only folder, a full
// disk) come from a small file-system double over the real folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>

#include "engine/support/digest.h"
#include "engine/support/gzip.h"
#include "session_state_test_support.h"

namespace session_state_test {
namespace {

// Forwards to the real file system, failing what it is told to.
class FaultyFileSystem : public engine::RealFileSystem {
 public:
  std::set<std::string> unreadable;  // file names whose reads fail (no permission, I/O error)
  bool readOnlyFolder = false;       // nothing can be created or renamed
  std::size_t diskSpace = SIZE_MAX;  // bytes a write may still put on the disk

  std::optional<std::vector<std::uint8_t>> read(const fs::path& path) override {
    if (unreadable.contains(path.filename().string())) return std::nullopt;
    return RealFileSystem::read(path);
  }
  std::unique_ptr<engine::WritableFile> open_write(const fs::path& path) override {
    if (readOnlyFolder) return nullptr;
    auto inner = RealFileSystem::open_write(path);
    if (!inner) return nullptr;
    return std::make_unique<LimitedFile>(std::move(inner), diskSpace);
  }
  bool rename(const fs::path& from, const fs::path& to) override {
    return !readOnlyFolder && RealFileSystem::rename(from, to);
  }

 private:
  class LimitedFile : public engine::WritableFile {
   public:
    LimitedFile(std::unique_ptr<engine::WritableFile> inner, std::size_t& space) : inner_(std::move(inner)), space_(space) {}
    bool write(std::span<const std::uint8_t> bytes) override {
      if (bytes.size() > space_) return false;
      space_ -= bytes.size();
      return inner_->write(bytes);
    }
    bool flush() override { return inner_->flush(); }
    bool sync() override { return inner_->sync(); }
    bool close() override { return inner_->close(); }

   private:
    std::unique_ptr<engine::WritableFile> inner_;
    std::size_t& space_;
  };
};

// The level of a record file as outside tools see it: digest over the rest, gzip, JSON. -1 when
// it is no whole record.
int LevelInFile(const fs::path& path) {
  std::error_code ec;
  if (fs::file_size(path, ec) > (1u << 20) || ec) return -1;
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  if (bytes.size() <= 32) return -1;
  const std::span<const std::uint8_t> payload(bytes.data() + 32, bytes.size() - 32);
  const engine::Sha256Digest digest = engine::sha256(payload);
  if (!std::equal(digest.begin(), digest.end(), bytes.begin())) return -1;
  auto text = engine::gzip_decompress_text(payload, Utils::MAX_PAYLOAD_TEXT_SIZE);
  if (!text) return -1;
  auto json = engine::parse_json(*text);
  if (!json || !json->is_object() || !json->contains("intDatas")) return -1;
  const auto& ints = (*json)["intDatas"];
  return ints.contains("level_no") && ints["level_no"].is_number_integer() ? ints["level_no"].get<int>() : -1;
}

std::vector<std::uint8_t> StorageFileOf(std::string_view text) {
  std::vector<std::uint8_t> payload = engine::gzip_compress(text);
  const engine::Sha256Digest digest = engine::sha256(payload);
  std::vector<std::uint8_t> out(digest.size() + payload.size());
  std::copy(digest.begin(), digest.end(), out.begin());
  std::copy(payload.begin(), payload.end(), out.begin() + static_cast<std::ptrdiff_t>(digest.size()));
  return out;
}

struct DamageCase {
  const char* name;
  std::function<void(FaultyFileSystem&)> damage;
  int loaded;                      // level of the record loaded at the next start, -1 for none
  std::vector<std::string> logged;  // Warning/Error lines (starts of them) that must be logged
};

}  // namespace

class DamageTableTest : public SessionStateTest {
 protected:
  void SetUp() override {
    SessionStateTest::SetUp();
    MakeRing();
  }
  // A fresh folder with levels 16 to 20 in slots 0 to 4, each written a second after the last.
  void MakeRing() {
    SessionStatePlugin::ResetForTests();
    engine::Prefs::reset_for_tests();
    for (const auto& entry : fs::directory_iterator(folder_.path())) fs::remove_all(entry.path());
    Restart();
    UseBackupCount(5);
    for (int level = 16; level <= 20; ++level) ASSERT_TRUE(SaveLevel(level));
    ASSERT_EQ(StoredIndex(), 4);
    const auto base = fs::file_time_type::clock::now() - std::chrono::minutes(10);
    for (int slot = 0; slot < 5; ++slot) fs::last_write_time(SlotPath(slot), base + std::chrono::seconds(slot));
    engine::Prefs::flush_on_shutdown();  // the run that wrote the ring stopped cleanly
  }
  void Corrupt(int slot, const std::function<void(std::vector<std::uint8_t>&)>& change) {
    std::vector<std::uint8_t> bytes = ReadBytes(SlotPath(slot));
    change(bytes);
    WriteBytes(SlotPath(slot), bytes);
  }
  void SetPointer(int slot) {
    engine::Prefs::set_int("session_state_data_index", slot);
    ASSERT_TRUE(engine::Prefs::save());
  }
  // The best level each readable file of the folder holds, damaged copies set aside included.
  std::map<std::string, int> ReadableLevels() const {
    std::map<std::string, int> out;
    for (const auto& entry : fs::directory_iterator(StorageDir()))
      if (int level = LevelInFile(entry.path()); level >= 0) out[entry.path().filename().string()] = level;
    return out;
  }
  bool Logged(const std::string& start) const {
    for (const auto& [level, text] : logger->lines)
      if ((level == LogLevel::Warning || level == LogLevel::Error) && text.rfind(start, 0) == 0) return true;
    return false;
  }
  static int Best(const std::map<std::string, int>& levels) {
    int best = -1;
    for (const auto& [name, level] : levels) best = std::max(best, level);
    return best;
  }
};

TEST_F(DamageTableTest, EachDamageLoadsWhatIsLeftAndNeverWritesLessOverAReadableRecord) {
  auto flip = [](std::vector<std::uint8_t>& b) { b[b.size() / 2] ^= 0x40; };
  auto truncate = [](std::vector<std::uint8_t>& b) { b.resize(b.size() / 2); };
  auto zero = [](std::vector<std::uint8_t>& b) { std::fill(b.begin(), b.end(), 0); };
  const std::vector<DamageCase> cases = {
      {"flipped byte in the newest slot", [&](FaultyFileSystem&) { Corrupt(4, flip); }, 19,
       {"loaded the record of slot 3", "storage file storage_data.4 holds no record"}},
      {"truncated newest slot", [&](FaultyFileSystem&) { Corrupt(4, truncate); }, 19, {"loaded the record of slot 3"}},
      {"zeroed newest slot", [&](FaultyFileSystem&) { Corrupt(4, zero); }, 19, {"loaded the record of slot 3"}},
      {"newest two slots swapped",
       [&](FaultyFileSystem&) {
         const auto a = ReadBytes(SlotPath(3)), b = ReadBytes(SlotPath(4));
         WriteBytes(SlotPath(3), b);
         WriteBytes(SlotPath(4), a);
       },
       19, {}},
      {"unreadable newest slot", [&](FaultyFileSystem& f) { f.unreadable = {"storage_data.4"}; }, 19,
       {"storage file storage_data.4 could not be read"}},
      {"every slot unreadable",
       [&](FaultyFileSystem& f) {
         for (int s = 0; s < 5; ++s) f.unreadable.insert("storage_data." + std::to_string(s));
       },
       -1, {"no storage file could be loaded", "no storage slot may be written"}},
      {"every slot a layout this build rejects",
       [&](FaultyFileSystem&) {
         for (int s = 0; s < 5; ++s) WriteBytes(SlotPath(s), StorageFileOf(R"({"version":"one"})"));
       },
       -1, {"storage file storage_data.0 holds no record", "no storage file could be loaded"}},
      {"oversized newest slot (sparse, 3 GB)",
       [&](FaultyFileSystem&) { fs::resize_file(SlotPath(4), std::uintmax_t{3} << 30); }, 19,
       {"loaded the record of slot 3"}},
      {"gzip bomb with a valid digest in the newest slot",
       [&](FaultyFileSystem&) { WriteBytes(SlotPath(4), StorageFileOf(std::string(8u << 20, ' '))); }, 19,
       {"loaded the record of slot 3"}},
      {"slot pointer missing", [&](FaultyFileSystem&) { fs::remove(folder_.path() / "prefs.json"); }, 20, {}},
      {"slot pointer damaged",
       [&](FaultyFileSystem&) { WriteBytes(folder_.path() / "prefs.json", {'{', 'x'}); }, 20, {}},
      {"slot pointer one behind (a save stopped before it moved)", [&](FaultyFileSystem&) { SetPointer(3); }, 20, {}},
      // A run killed after saves that left the pointer on disk as it was.
      {"slot pointer three behind", [&](FaultyFileSystem&) { SetPointer(1); }, 20, {}},
      {"slot pointer three behind, a slot between missing",
       [&](FaultyFileSystem&) {
         SetPointer(1);
         fs::remove(SlotPath(3));
       },
       20, {}},
      {"read-only folder", [&](FaultyFileSystem& f) { f.readOnlyFolder = true; }, 20, {"save to slot 0 failed"}},
      {"full disk", [&](FaultyFileSystem& f) { f.diskSpace = 40; }, 20, {"save to slot 0 failed"}},
  };

  int checked = 0;
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    MakeRing();
    engine::Prefs::reset_for_tests();
    FaultyFileSystem files;
    c.damage(files);
    const std::map<std::string, int> before = ReadableLevels();
    {
      engine::ScopedFileSystem scoped(&files);
      Restart();
      UseBackupCount(5);
      EXPECT_EQ(LoadedLevel(), c.loaded);
      // The game then saves what it has: a fresh level-1 record when nothing loaded, else one
      // level more than it loaded.
      const int next = c.loaded < 0 ? 1 : c.loaded + 1;
      SaveLevel(next);
      SaveLevel(next);
      for (const std::string& line : c.logged) EXPECT_TRUE(Logged(line)) << line;
    }
    // Every readable record is still there (under its name or set aside), or was replaced by at
    // least as much progress.
    const std::map<std::string, int> after = ReadableLevels();
    for (const auto& [name, level] : before) {
      auto it = after.find(name);
      if (it == after.end()) it = after.find(name + ".damaged");
      const bool kept = it != after.end() && it->second >= level;
      EXPECT_TRUE(kept || Best(after) >= level) << name << " held level " << level;
      if (c.loaded >= 0) {
        EXPECT_GE(Best(after), c.loaded);
      }
    }
    ++checked;
  }
  std::printf("damage cases checked: %d\n", checked);
  EXPECT_EQ(checked, static_cast<int>(cases.size()));
}

TEST_F(DamageTableTest, ASlotThatCannotBeWrittenDoesNotBlockTheNextSaves) {
  FaultyFileSystem files;
  engine::ScopedFileSystem scoped(&files);
  files.diskSpace = 40;  // the next write (slot 0) fails part-way
  EXPECT_FALSE(SaveLevel(21));
  EXPECT_EQ(StoredIndex(), 4) << "the pointer moves only on success";
  files.diskSpace = SIZE_MAX;
  EXPECT_TRUE(SaveLevel(21));
  EXPECT_EQ(StoredIndex(), 1) << "the save after a failed one goes on to the next slot";
  EXPECT_EQ(LevelInFile(SlotPath(0)), 16) << "the failed slot keeps its old record";
}

TEST_F(DamageTableTest, TheFailedSaveEventNamesTheFileNotItsFolder) {
  FaultyFileSystem files;
  engine::ScopedFileSystem scoped(&files);
  files.diskSpace = 40;
  ASSERT_FALSE(SaveLevel(21));
  ASSERT_FALSE(reporter->events.empty());
  const std::string message = reporter->events.back().at("error_message").to_display_text();
  EXPECT_EQ(message.find(folder_.path().string()), std::string::npos) << message;
  EXPECT_NE(message.find("storage_data.0"), std::string::npos) << message;
}

}  // namespace session_state_test
