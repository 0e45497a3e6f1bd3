// The game's record through a real session state writing real files in a temporary folder.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>
#include <string>

#include "engine/core/engine.h"
#include "engine/storage/files.h"
#include "engine/storage/paths.h"
#include "engine/storage/prefs.h"
#include "engine/support/json.h"
#include "engine/support/log.h"
#include "foundation/storage/StorageManager.h"
#include "foundation/storage/StoragePrefs.h"
#include "session_state/profiles.h"
#include "session_state/session_state_plugin.h"
#include "session_state/sinks.h"
#include "tests/support/temp_folder.h"

namespace {

using Game::StoragePrefs;
using Game::Storage::StorageData;
using Game::Storage::StorageManager;
namespace SS = Quillfen::GameServices::SessionState;

// Counts the record files the session state puts in place.
class CountingFileSystem : public engine::RealFileSystem {
 public:
  int record_writes = 0;
  bool fail_record_writes = false;  // a passing fault: record files cannot be opened for writing
  std::unique_ptr<engine::WritableFile> open_write(const std::filesystem::path& path) override {
    // A null file is how a failed open is reported. Other files still open, so the fault hits the
    // record and leaves the rest of the session state's writes working.
    if (fail_record_writes && path.filename().string().rfind("storage_data.", 0) == 0) return nullptr;
    return engine::RealFileSystem::open_write(path);
  }
  bool rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    // Counted when a file is renamed onto a record name, which is the step that puts it in place;
    // opening a file for writing does not count. The count goes up before the outcome of the
    // rename is known.
    if (to.filename().string().rfind("storage_data.", 0) == 0) ++record_writes;
    return engine::RealFileSystem::rename(from, to);
  }
};

// One run of the game: an engine, the session state started as the start-up scene starts it.
class GameRun {
 public:
  // The folder and the resets come first, so that the engine and the session state start from what
  // is on disk and not from values a previous run left in static state. `files_` takes the address
  // of `counter`, which is declared before it and so is built earlier and destroyed later.
  explicit GameRun(const std::filesystem::path& folder) : files_(&counter) {
    engine::Paths::set_persistent_data_path(folder);
    engine::Prefs::reset_for_tests();
    SS::SessionStatePlugin::ResetForTests();
    SS::register_session_state_content();
    engine_ = std::make_unique<engine::Engine>();
    SS::SessionStateConfig config;
    config.ProfileTemplate = SS::ProfileDefs::Production;
    config.DataSerializer = std::make_shared<JsonDataSerializer>();
    SS::SessionStatePlugin::Init(&config, nullptr, "");
  }
  ~GameRun() { end(); }
  void end() {
    // Makes a second call harmless, as when a test ends the run itself and the destructor follows.
    if (!engine_) return;
    // Shutdown destroys the storage manager, which saves once more, so the session state has to be
    // still in place here and is reset last.
    engine_->shutdown();
    engine_.reset();
    SS::SessionStatePlugin::ResetForTests();
  }
  engine::Engine& engine() { return *engine_; }
  CountingFileSystem counter;

 private:
  engine::ScopedFileSystem files_;
  std::unique_ptr<engine::Engine> engine_;
};

class StorageTest : public ::testing::Test {
 protected:
  // Runs after the test body, when its GameRun objects are gone, and clears the static preferences
  // and path so that the next test does not inherit them.
  void TearDown() override {
    engine::Prefs::reset_for_tests();
    engine::Paths::set_persistent_data_path({});
  }
  // Shared by all the runs within one test: what one GameRun saves, the next one loads, which is
  // how the tests imitate a restart of the game.
  test_support::TempFolder folder;
};

}  // namespace

TEST_F(StorageTest, FirstRunUpgradesSavesAtOnceAndTheReadMissStoresItsValue) {
  GameRun run(folder.path());
  engine::LogCapture log;
  // The key is in neither the record nor the engine's preferences, so the default 5 is returned
  // and also stored in the record.
  EXPECT_EQ(StoragePrefs::GetInt("x", 5), 5);
  EXPECT_TRUE(log.contains("StorageManager: Upgraded data to version 1"));
  EXPECT_EQ(run.counter.record_writes, 1) << "saved at once";
  EXPECT_EQ(StorageManager::Instance().Data().version, 1);
  EXPECT_EQ(*StorageManager::Instance().Data().intDatas.find("x"), 5);
  run.engine().step();
  EXPECT_EQ(run.counter.record_writes, 2) << "the miss marked the record dirty";
  // The key now exists, so the read below gives 2 and ignores its default of 5.
  StoragePrefs::SetInt("x", 2);
  EXPECT_EQ(StoragePrefs::GetInt("x", 5), 2);
}

TEST_F(StorageTest, UpgradeCopiesOnlyTheListedKeysTheEnginePreferencesHold) {
  {
    // An older build kept its values in the engine's stored preferences only.
    engine::Paths::set_persistent_data_path(folder.path());
    engine::Prefs::reset_for_tests();
    engine::Prefs::set_int("level_no", 12);
    engine::Prefs::set_int("currency", 340);
    engine::Prefs::set_float("mystery_box_progress", 3.0f);
    engine::Prefs::set_int("not_listed", 7);
    // Has to reach the disk, because the GameRun below resets the preferences held in memory
    // before it starts.
    ASSERT_TRUE(engine::Prefs::save());
  }
  {
    GameRun run(folder.path());
    StorageData& data = StorageManager::Instance().Data();
    EXPECT_EQ(*data.intDatas.find("level_no"), 12);
    EXPECT_EQ(*data.intDatas.find("currency"), 340);
    EXPECT_FALSE(data.intDatas.contains("not_listed"));
    EXPECT_FALSE(data.intDatas.contains("knife1")) << "absent from the preferences: untouched";
    ASSERT_TRUE(data.floatDatas.contains("mystery_box_progress"));
    EXPECT_EQ(*data.floatDatas.find("mystery_box_progress"), 3.0f);
    EXPECT_TRUE(data.intDatas.contains("mystery_box_progress")) << "in both lists, each with its own read";
    EXPECT_EQ(run.counter.record_writes, 1);
    run.engine().step();
    EXPECT_EQ(run.counter.record_writes, 2) << "copies marked the record dirty";
    // Later reads of unlisted keys fall back to the engine's value.
    EXPECT_EQ(StoragePrefs::GetInt("not_listed", 0), 7);
  }
  {
    GameRun run(folder.path());
    engine::LogCapture log;
    EXPECT_EQ(StoragePrefs::GetInt("level_no", 1), 12);
    EXPECT_FALSE(log.contains("StorageManager: Upgraded data to version 1")) << "a version-1 record is used as it is";
    // A read that finds its key changes nothing, so loading and reading a current record costs no
    // save.
    EXPECT_EQ(run.counter.record_writes, 0);
  }
}

TEST_F(StorageTest, WritesWithinOneFrameMakeOneSaveAtTheNextFrame) {
  GameRun run(folder.path());
  StoragePrefs::SetInt("a", 1);
  // Writes out what the start-up and the first set left pending, so that `before` counts from a
  // clean record.
  run.engine().step();
  int before = run.counter.record_writes;
  StoragePrefs::SetInt("a", 2);
  StoragePrefs::SetInt("b", 3);
  StoragePrefs::SetFloat("c", 0.5f);
  // The setters change the record in memory and mark it dirty; the save waits for the next frame,
  // so three sets cost one write.
  EXPECT_EQ(run.counter.record_writes, before);
  run.engine().step();
  EXPECT_EQ(run.counter.record_writes, before + 1);
  run.engine().run_frames(3);
  EXPECT_EQ(run.counter.record_writes, before + 1) << "nothing changed since";
}

TEST_F(StorageTest, ALowerLevelIsNotSavedAndTheNextRunLoadsTheHigherOne) {
  {
    GameRun run(folder.path());
    StoragePrefs::SetInt("level_no", 20);
    run.engine().step();
  }
  {
    GameRun run(folder.path());
    EXPECT_EQ(StoragePrefs::GetInt("level_no", 1), 20);
    int before = run.counter.record_writes;
    // The 3 stays in memory. Ending this run saves once more, and that save has to be refused as
    // well for the third run to find 20.
    StoragePrefs::SetInt("level_no", 3);
    run.engine().step();
    EXPECT_EQ(run.counter.record_writes, before) << "the comparison refuses a lower level";
  }
  {
    GameRun run(folder.path());
    EXPECT_EQ(StoragePrefs::GetInt("level_no", 1), 20);
  }
}

TEST_F(StorageTest, TheManagersDestructionSavesOnceMore) {
  GameRun run(folder.path());
  StoragePrefs::SetInt("level_no", 4);
  // Leaves the record clean, so the extra write counted below can come from the shutdown alone.
  run.engine().step();
  int before = run.counter.record_writes;
  run.engine().shutdown();
  EXPECT_EQ(run.counter.record_writes, before + 1) << "saved although nothing changed";
}

TEST(StorageComparison, ByLevelNumberWithAMissingKeyCountingAsZero) {
  StorageData none, one, twenty;
  one.intDatas.set("level_no", 1);
  twenty.intDatas.set("level_no", 20);
  const auto& cmp = StorageManager::DataComparison();
  // `none` has no level_no and counts as 0, and 0 against 1 gives a negative result: the record
  // with the lower level sorts first.
  EXPECT_LT(cmp(none, one), 0);
  EXPECT_EQ(cmp(none, none), 0);
  EXPECT_GT(cmp(twenty, one), 0);
  EXPECT_LT(cmp(one, twenty), 0);
  EXPECT_EQ(&cmp, &StorageManager::DataComparison()) << "made once and reused";
}

// A copy over a record of the same keys only assigns values; over other keys (fewer, more, the
// same ones in another order, one renamed) it must leave an index that finds every key where the
// copy holds it.
TEST(StorageRecord, ACopyOverAnotherRecordFindsEveryKeyOfTheCopy) {
  using Keys = std::vector<std::pair<std::string, int>>;
  const Keys source = {{"level_no", 4}, {"currency", 90}, {"knifeNewStoreKnife1", 1}};
  const std::vector<Keys> targets = {
      {},
      {{"level_no", 3}, {"currency", 80}, {"knifeNewStoreKnife1", 0}},
      {{"currency", 80}, {"level_no", 3}, {"knifeNewStoreKnife1", 0}},
      {{"level_no", 3}, {"coins", 80}, {"knifeNewStoreKnife1", 0}},
      {{"level_no", 3}},
      {{"level_no", 3}, {"currency", 80}, {"knifeNewStoreKnife1", 0}, {"extra", 7}},
  };
  StorageData from;
  for (const auto& [k, v] : source) from.intDatas.set(k, v);
  for (const Keys& keys : targets) {
    StorageData to;
    for (const auto& [k, v] : keys) to.intDatas.set(k, v);
    // The case under test. The second target has the same keys in the same order, so its values
    // can be assigned in place; the others need their keys and index rebuilt.
    to = from;
    EXPECT_EQ(to, from) << keys.size() << " keys before";
    for (const auto& [k, v] : source) {
      ASSERT_NE(to.intDatas.find(k), nullptr) << k;
      EXPECT_EQ(*to.intDatas.find(k), v) << k;
    }
    // "coins" comes from the target with a renamed key and "extra" from the one with a fourth key;
    // neither may outlive the copy.
    EXPECT_EQ(to.intDatas.find("coins"), nullptr);
    EXPECT_EQ(to.intDatas.find("extra"), nullptr);
    // A stale index could take "extra" for a key that is still there and write to a wrong place.
    // With a right one the size goes from 3 to 4.
    to.intDatas.set("extra", 1);
    EXPECT_EQ(to.intDatas.size(), source.size() + 1) << "a new key after the copy is added, not lost";
    EXPECT_EQ(from.intDatas.find("extra"), nullptr) << "the copy is deep";
  }
}

TEST(StorageRecord, JsonMembersInDeclarationOrderAndBadShapesRejected) {
  StorageData d;
  d.version = 1;
  d.intDatas.set("level_no", 3);
  d.intDatas.set("currency", 10);
  d.floatDatas.set("mystery_box_progress", 0.1f);
  d.stringDatas.set("name", "x");
  engine::OrderedJson j = d;
  // The float 0.1f has to print as 0.1, the shortest text that reads back to the same float, and
  // not as its widened double 0.10000000149011612.
  EXPECT_EQ(j.dump(), R"({"version":1,"intDatas":{"level_no":3,"currency":10},"floatDatas":{"mystery_box_progress":0.1},"stringDatas":{"name":"x"}})");
  EXPECT_EQ(j.get<StorageData>(), d);
  // A string for a number, a fraction for an int, 4294967296, which is 2^32 and would wrap to 0 in
  // a 32-bit int, and arrays where objects belong. Each must throw instead of being converted.
  for (const char* bad : {R"({"version":"1"})", R"({"intDatas":{"a":1.5}})", R"({"intDatas":{"a":4294967296}})",
                          R"({"floatDatas":[1]})", R"([1,2])"}) {
    EXPECT_ANY_THROW(engine::OrderedJson::parse(bad).get<StorageData>()) << bad;
  }
}

TEST_F(StorageTest, AFailedSaveKeepsTheRecordDirtyAndIsTriedAgainAFewSecondsLater) {
  {
    GameRun run(folder.path());
    StoragePrefs::SetInt("currency", 100);
    // Saves 100 first, so the failure below concerns the 777 alone.
    run.engine().step();
    run.counter.fail_record_writes = true;
    StoragePrefs::SetInt("currency", 777);
    run.engine().step();
    EXPECT_TRUE(StorageManager::Instance().IsDirty()) << "a failed save is not a done one";
    const int writes = run.counter.record_writes;
    run.engine().step();
    EXPECT_EQ(run.counter.record_writes, writes) << "not tried again in the very next frame";
    run.counter.fail_record_writes = false;
    // The retry goes by real time and not by a number of frames, so the loop steps until the flag
    // clears, with half a second to spare beyond the retry delay.
    const double until = engine::Time::realtime() + StorageManager::kSaveRetrySeconds + 0.5;
    while (StorageManager::Instance().IsDirty() && engine::Time::realtime() < until) run.engine().step();
    EXPECT_FALSE(StorageManager::Instance().IsDirty());
    EXPECT_EQ(run.counter.record_writes, writes + 1);
  }
  GameRun run(folder.path());
  // The default is 0, so 777 can come only from the record on disk.
  EXPECT_EQ(StoragePrefs::GetInt("currency", 0), 777);
}

TEST_F(StorageTest, ASaveRefusedByTheLevelComparisonClearsTheFlagAndWarnsOnce) {
  GameRun run(folder.path());
  StoragePrefs::SetInt("level_no", 20);
  run.engine().step();
  engine::LogCapture log;
  // 3 is below the saved 20, so the save is refused. The flag must still clear, or the same
  // refused save would be tried again and again.
  StoragePrefs::SetInt("level_no", 3);
  run.engine().step();
  EXPECT_FALSE(StorageManager::Instance().IsDirty());
  // Also below 20 and refused again, but the warning has already been given, so the count stays at
  // 1.
  StoragePrefs::SetInt("level_no", 4);
  run.engine().step();
  int warnings = 0;
  for (const std::string& line : log.texts())
    if (line.find("[SessionState] [Warning] a save was refused") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 1);
}

TEST_F(StorageTest, CountersOutOfRangeInARecordTakeTheirDefaultsAndTheRestIsKept) {
  engine::LogCapture log;
  auto json = engine::parse_ordered_json(
      R"({"version":1,"intDatas":{"level_no":2147483647,"level_noOverall":-4,"currency":900,"soap_no":7},)"
      R"("floatDatas":{"big":1e300,"mystery_box_progress":2.5},"stringDatas":{}})");
  ASSERT_TRUE(json);
  StorageData data;
  // Unlike a value of the wrong type, which throws, a whole number outside a counter's range is
  // replaced: 2147483647 and -4 both become 1. The 1e300 is far above the largest float, about
  // 3.4e38, so its key is dropped. The other entries load as they are.
  from_json(*json, data);
  EXPECT_EQ(*data.intDatas.find("level_no"), 1);
  EXPECT_EQ(*data.intDatas.find("level_noOverall"), 1);
  EXPECT_EQ(*data.intDatas.find("currency"), 900);
  EXPECT_EQ(*data.intDatas.find("soap_no"), 7);
  EXPECT_FALSE(data.floatDatas.contains("big")) << "beyond float range: never cast";
  EXPECT_EQ(*data.floatDatas.find("mystery_box_progress"), 2.5f);
  EXPECT_TRUE(log.contains("StorageManager: the stored counter \"level_no\" = 2147483647 is out of range; using 1"));
}

TEST_F(StorageTest, ACounterTheEnginePreferencesHoldOutOfRangeTakesItsDefault) {
  engine::Paths::set_persistent_data_path(folder.path());
  engine::Prefs::reset_for_tests();
  engine::Prefs::set_int("level_noOverall", 2147483647);
  engine::Prefs::set_int("currency", 340);
  ASSERT_TRUE(engine::Prefs::save());
  // Finds no record in the folder, so the start is a first run and the upgrade copies the listed
  // keys from the preferences saved above.
  GameRun run(folder.path());
  EXPECT_EQ(StoragePrefs::GetInt("level_noOverall", 1), 1) << "copied by the upgrade through the read-miss path";
  // 340 is within range and is copied as it is; the default of 25 would show that the copy was
  // lost.
  EXPECT_EQ(StoragePrefs::GetInt("currency", 25), 340);
}
