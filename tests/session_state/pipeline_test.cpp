// The save and load pipeline: statuses and step lines, the ring, the fallback to older slots, the
// cache and the latest-slot pointer, and the analytics event of every load and failed save.
#include <gtest/gtest.h>

#include "engine/support/digest.h"
#include "session_state_test_support.h"

namespace session_state_test {
namespace {

using Lines = std::vector<std::string>;

// Runs saves and loads through SessionStatePlugin on real slot files and checks the result, the
// stored slot index, the logger's lines and the reporter's events. A save is validated, converted
// and then written to the slot after the stored one; a load tries the stored slot first and then
// the other files found in the folder. Restart or ResetForTests empties the process state, so what
// loads next comes from disk. Lines and events pile up, so tests clear them before a call they
// measure.
TEST_F(SessionStateTest, FirstRunLoadsNothingSendsNoEventAndTheFirstSaveWritesSlotZero) {
  Start();
  EXPECT_EQ(SessionStatePlugin::Load<TestRecord>(), nullptr);
  EXPECT_TRUE(reporter->events.empty());
  EXPECT_TRUE(logger->contains(LogLevel::Info, "final result: Success"));
  EXPECT_TRUE(logger->contains(LogLevel::Debug, "try to load data from all storage files, count: 0"));

  logger->lines.clear();
  EXPECT_TRUE(SaveLevel(1));
  EXPECT_TRUE(fs::is_regular_file(SlotPath(0)));
  EXPECT_EQ(StoredIndex(), 0);
  EXPECT_EQ(logger->texts(LogLevel::Info),
            Lines{"final result: Success, message:\n"
                  "[0] save validation: {Success}, no comparison data\n"
                  "[0] data to storage: {Success}, conversion succeed\n"
                  "[0] write storage: {Success}, write succeed\n"});
  EXPECT_EQ(logger->texts(LogLevel::Debug),
            (Lines{"DataValidator: [0] save validation: {Success}, no comparison data",
                   "DataConverter: [0] data to storage: {Success}, conversion succeed",
                   "DataPersistence: [0] write storage: {Success}, write succeed",
                   "DataCache: update cached data, index [0], valid: True"}));
  EXPECT_TRUE(reporter->events.empty());
}

TEST_F(SessionStateTest, TheRingCyclesAndWrapsForEachBackupCount) {
  Start();
  for (int count : {1, 2, 5, 20}) {
    SessionStatePlugin::Clear();
    fs::remove_all(StorageDir());
    UseBackupCount(count);
    std::vector<int> slots;
    // Two saves more than there are slots make the ring wrap: with a count of 2, levels 1 to 4 go
    // to slots 0, 1, 0, 1; with a count of 1 each save goes over slot 0.
    for (int level = 1; level <= count + 2; ++level) {
      ASSERT_TRUE(SaveLevel(level));
      slots.push_back(StoredIndex());
    }
    std::vector<int> expected;
    for (int i = 0; i < count + 2; ++i) expected.push_back(i % count);
    EXPECT_EQ(slots, expected) << count;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(StorageDir())) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, count) << count;
    // The newest record is what a fresh process loads.
    SessionStatePlugin::ResetForTests();
    Start();
    UseBackupCount(count);
    // After the wrap the newest record need not be in the highest slot: with 5 slots, level 7 is
    // the seventh save and lies in slot 6 % 5 = 1.
    EXPECT_EQ(LoadedLevel(), count + 2) << count;
  }
}

TEST_F(SessionStateTest, AProfileCountOutsideItsBoundsIsClamped) {
  Start();
  Profiler profiler;
  auto profile = std::make_shared<TemplateProfile>();
  profile->maxBackupCount = 0;
  profiler.SetProfile(profile);
  EXPECT_EQ(profiler.MaxBackupCount(), 1);
  // The profile is changed after SetProfile and the new count still comes back clamped, so the
  // bounds apply when the count is read, not when the profile is set.
  profile->maxBackupCount = 50;
  EXPECT_EQ(profiler.MaxBackupCount(), 20);
}

TEST_F(SessionStateTest, SavesAreComparedByLevelAgainstTheLastRecordLoadedOrSaved) {
  Start();
  ASSERT_TRUE(SaveLevel(5));
  logger->lines.clear();
  // Level 5 is in slot 0, so this save is aimed at slot 1 and the message starts with [1]. A
  // refusal by the comparison is a cancelled save: no file, no event, and the index stays at 0.
  EXPECT_FALSE(SaveLevel(4));
  EXPECT_EQ(logger->texts(LogLevel::Info),
            Lines{"final result: Cancelled, message:\n[1] save validation: {Cancelled}, comparison not passed, result [-1]\n"});
  EXPECT_TRUE(reporter->events.empty());
  EXPECT_EQ(StoredIndex(), 0);
  EXPECT_FALSE(fs::exists(SlotPath(1)));

  logger->lines.clear();
  EXPECT_TRUE(SaveLevel(5));  // equal counts as not behind
  EXPECT_EQ(logger->texts(LogLevel::Info).at(0).find("final result: Success, message:\n"
                                                      "[1] save validation: {Success}, comparison passed, result [0]\n"),
            0u);
  EXPECT_TRUE(SaveLevel(6));

  // A record without "level_no" counts as level 0.
  TestRecord noLevel;
  EXPECT_FALSE(SessionStatePlugin::Save<TestRecord>(TriggerDefs::OnCriticalProgress, noLevel, &CompareLevel));

  // The cached record is a copy: changing the caller's record afterwards changes nothing.
  TestRecord live = RecordAtLevel(10);
  ASSERT_TRUE(SessionStatePlugin::Save<TestRecord>(TriggerDefs::OnCriticalProgress, live, &CompareLevel));
  live.intDatas["level_no"] = 1;
  // Had the cache kept the caller's object, this would compare 1 with 1 and pass; the copy still
  // holds level 10.
  EXPECT_FALSE(SessionStatePlugin::Save<TestRecord>(TriggerDefs::OnCriticalProgress, live, &CompareLevel));
}

TEST_F(SessionStateTest, ASaveWithAComparisonAfterARestartLoadsFirst) {
  Start();
  ASSERT_TRUE(SaveLevel(5));
  Restart();
  // The restart emptied the cache, so the save has nothing to compare with until it loads level 5
  // from disk. Level 3 is then refused, and the one event is that of the load.
  EXPECT_FALSE(SaveLevel(3));
  EXPECT_EQ(reporter->names(), Lines{"session_state_load_success"});
  EXPECT_TRUE(SaveLevel(5));
  EXPECT_EQ(StoredIndex(), 1);
}

TEST_F(SessionStateTest, DisabledTriggersAndAbsentPayloadsAreRefused) {
  Start();
  TestRecord r = RecordAtLevel(1);
  for (const char* key : {"OnPeriodicSave", "", "oncriticalprogress", "NoSuchTrigger"}) {
    logger->lines.clear();
    EXPECT_FALSE(SessionStatePlugin::Save<TestRecord>(key, r));
    EXPECT_EQ(logger->texts(LogLevel::Info),
              Lines{"final result: Cancelled, message:\n[0] save validation: {Cancelled}, trigger [" + std::string(key) +
                    "] disabled\n"})
        << key;
    if (std::string(key).empty()) {
      EXPECT_TRUE(logger->contains(LogLevel::Error, "Profiler: trigger key is empty, consider as disabled"));
    }
  }
  EXPECT_TRUE(reporter->events.empty());
  EXPECT_FALSE(fs::exists(StorageDir()));

  // With an enabled trigger a null payload is a failed save and sends an event, unlike the
  // cancelled saves above.
  EXPECT_FALSE(SessionStatePlugin::Save<TestRecord>(TriggerDefs::OnCriticalProgress, nullptr));
  ASSERT_EQ(reporter->events.size(), 1u);
  EXPECT_EQ(reporter->events[0].name, "session_state_save_failed");
  EXPECT_EQ(reporter->events[0].keys(), Lines{"error_message"});
  EXPECT_EQ(reporter->events[0].at("error_message"),
            engine::Boxed("[0] save validation: {VerificationFailed}, data is null or default\n"));
}

TEST_F(SessionStateTest, WithoutAProfileEveryTriggerIsDisabledAndTheRingHasFiveSlots) {
  Start("no_such_profile");
  EXPECT_TRUE(logger->contains(LogLevel::Error, "Profiler: profile is null"));
  EXPECT_FALSE(SaveLevel(1));
  EXPECT_TRUE(logger->contains(LogLevel::Error, "Profiler: profile is not set, use default backup count: 5"));
  EXPECT_TRUE(logger->contains(LogLevel::Error, "Profiler: profile is not set, disable trigger: OnCriticalProgress"));
  EXPECT_FALSE(SessionStatePlugin::IsTriggerEnabled(TriggerDefs::OnCriticalProgress));
}

// Slot files written by saves at levels 1..n in a ring of five, the stored slot at the newest.
class RingTest : public SessionStateTest {
 protected:
  // Leaves level n in slot n - 1 with the stored index on it, for n up to 5: SaveLevels(3) fills
  // slots 0 to 2 and the index is 2. The restart makes the next load read from disk, and the ring
  // size is set again after it.
  void SaveLevels(int n) {
    Start();
    UseBackupCount(5);
    for (int level = 1; level <= n; ++level) ASSERT_TRUE(SaveLevel(level));
    Restart();
    UseBackupCount(5);
  }
  // Byte 40 lies past the 32-byte hash at the front of the file, so one bit of the payload changes
  // and the stored hash no longer fits it. A second call on the same slot would undo the change.
  void FlipPayloadByte(int slot) {
    auto bytes = ReadBytes(SlotPath(slot));
    bytes[40] ^= 0x20;
    WriteBytes(SlotPath(slot), bytes);
  }
};

TEST_F(RingTest, TheLatestSlotLoadsAtOnceWithItsEvent) {
  SaveLevels(3);
  const std::string timestamp = Utils::ToTimestamp(Utils::ToLocalTime(*engine::file_last_write_time(SlotPath(2))));
  auto info = SessionStatePlugin::Load<TestRecord>();
  ASSERT_TRUE(info && info->Data());
  EXPECT_EQ(*info->Data(), RecordAtLevel(3));
  EXPECT_EQ(info->DataString(), JsonDataSerializer().Serialize(RecordAtLevel(3)));
  ASSERT_EQ(reporter->events.size(), 1u);
  const SentEvent& e = reporter->events[0];
  EXPECT_EQ(e.name, "session_state_load_success");
  EXPECT_EQ(e.keys(), (Lines{"file_name", "file_timestamp", "progress_file_index"}));
  EXPECT_EQ(e.at("file_name"), engine::Boxed("storage_data.2"));
  EXPECT_EQ(e.at("file_timestamp"), engine::Boxed(timestamp));
  // This counts load attempts from 1 and is not the slot: slot 2 answered on the first try.
  EXPECT_EQ(e.at("progress_file_index"), engine::Boxed(1));
}

TEST_F(RingTest, ADamagedNewestFileFallsBackToTheNextOlderSlot) {
  SaveLevels(3);
  FlipPayloadByte(2);
  // Slot 2 fails on its hash, the folder listing then finds three files, slot 2 is skipped as
  // already tried, and slot 1 loads on the second attempt.
  EXPECT_EQ(LoadedLevel(), 2);
  ASSERT_EQ(reporter->events.size(), 1u);
  EXPECT_EQ(reporter->events[0].at("file_name"), engine::Boxed("storage_data.1"));
  EXPECT_EQ(reporter->events[0].at("progress_file_index"), engine::Boxed(2));
  EXPECT_TRUE(logger->contains(LogLevel::Debug, "try to load data from all storage files, count: 3"));
  EXPECT_TRUE(logger->contains(LogLevel::Debug, "load attempt [2]: index already attempted, skip"));
  // The loaded slot becomes the latest: the next save goes after it, over the damaged file.
  EXPECT_EQ(StoredIndex(), 1);
  EXPECT_TRUE(SaveLevel(4));
  EXPECT_EQ(StoredIndex(), 2);
  Restart();
  EXPECT_EQ(LoadedLevel(), 4);
}

TEST_F(RingTest, AMissingLatestAndAMismatchedOlderFileSendTheVerificationEvent) {
  SaveLevels(3);
  fs::remove(SlotPath(2));
  // Slot 1 is left as the one file, soon a damaged one, so the load tries the missing stored slot
  // 2, then slot 1, and has nothing more.
  fs::remove(SlotPath(0));
  FlipPayloadByte(1);
  const auto stored = ReadBytes(SlotPath(1));
  // A slot file is a 32-byte SHA-256 followed by the payload it covers. The flipped byte lies in
  // the payload, so the stored hash is still the one the save wrote and the computed one differs.
  const std::vector<std::uint8_t> payload(stored.begin() + 32, stored.end());
  const std::string storedHex = engine::to_hex_lower(std::span(stored.data(), 32));
  const std::string computedHex = engine::to_hex_lower(engine::sha256(payload));
  const std::string timestamp = Utils::ToTimestamp(Utils::ToLocalTime(*engine::file_last_write_time(SlotPath(1))));

  TestRecord mine = RecordAtLevel(9);
  auto info = SessionStatePlugin::Load<TestRecord>(&mine);
  ASSERT_TRUE(info && info->Data());
  EXPECT_EQ(*info->Data(), mine);  // the caller's record comes back
  EXPECT_FALSE(info->DataString().has_value());
  ASSERT_EQ(reporter->events.size(), 1u);
  const SentEvent& e = reporter->events[0];
  EXPECT_EQ(e.name, "Session_state_verification_failed");
  EXPECT_EQ(e.keys(), (Lines{"file_name", "file_timestamp", "failure_reason", "stored_hash", "computed_hash"}));
  EXPECT_EQ(e.at("file_name"), engine::Boxed("storage_data.1"));
  EXPECT_EQ(e.at("file_timestamp"), engine::Boxed(timestamp));
  // Slot 0 has no line: after the stored slot, only files that the folder listing finds are tried.
  EXPECT_EQ(e.at("failure_reason"), engine::Boxed("[2] read storage: {FileFailed}, file [storage_data.2] not found\n"
                                                  "[1] read storage: {VerificationFailed}, hash mismatch\n"));
  EXPECT_EQ(e.at("stored_hash"), engine::Boxed(storedHex));
  EXPECT_EQ(e.at("computed_hash"), engine::Boxed(computedHex));
  EXPECT_NE(storedHex, computedHex);
  // A failed load leaves the pointer where it was.
  EXPECT_EQ(StoredIndex(), 2);

  fs::remove(SlotPath(1));
  reporter->events.clear();
  SessionStatePlugin::Load<TestRecord>();
  ASSERT_EQ(reporter->events.size(), 1u);
  EXPECT_EQ(reporter->events[0].name, "session_state_load_failed");
  EXPECT_EQ(reporter->events[0].keys(), Lines{"total_files_found"});
  EXPECT_EQ(reporter->events[0].at("total_files_found"), engine::Boxed(0));
}

TEST_F(RingTest, LoadsWithACurrentRecordAcceptOnlyABetterStoredOne) {
  SaveLevels(3);
  TestRecord current = RecordAtLevel(2);
  auto info = SessionStatePlugin::Load<TestRecord>(&current, &CompareLevel);
  ASSERT_TRUE(info && info->Data());
  EXPECT_EQ(*info->Data(), RecordAtLevel(3));
  EXPECT_EQ(reporter->names(), Lines{"session_state_restore_from_storage"});

  // Equal is not better: every file is refused, the caller's record is kept and cached under the
  // last attempted slot.
  reporter->events.clear();
  logger->lines.clear();
  current = RecordAtLevel(3);
  // Slots 2, 1 and 0 hold levels 3, 2 and 1 against a current 3, which gives 0, -1 and -1. A save
  // accepts a result of 0, a load does not.
  info = SessionStatePlugin::Load<TestRecord>(&current, &CompareLevel);
  ASSERT_TRUE(info && info->Data());
  EXPECT_EQ(*info->Data(), current);
  EXPECT_EQ(reporter->names(), Lines{"session_state_restore_from_main"});
  ASSERT_TRUE(reporter->events[0].data);
  EXPECT_TRUE(reporter->events[0].data->empty());
  const std::string final = logger->texts(LogLevel::Info).at(0);
  EXPECT_EQ(final.find("final result: Cancelled, message:\n[2] read storage: {Success}, read succeed\n"
                       "[2] storage to data: {Success}, conversion succeed\n"
                       "[2] load validation: {Cancelled}, comparison not passed, result [0]\n"),
            0u)
      << final;
  EXPECT_NE(final.find("[0] load validation: {Cancelled}, comparison not passed, result [-1]\n"), std::string::npos);
  // Refusal by the comparison moves the index, unlike the failed load in the test above, which
  // leaves it; the next save would go to slot 1.
  EXPECT_EQ(StoredIndex(), 0);  // the ring walk ended at slot 0
}

TEST_F(RingTest, AStoredSlotOutsideTheRingNamesNoFile) {
  SaveLevels(2);
  // In a ring of five the valid slots are 0 to 4, so 5 is the first past the end. At the largest
  // int, adding 1 for the next slot would overflow.
  for (int stored : {7, 5, -2, 2147483647, -2147483647 - 1}) {
    engine::Prefs::set_int("session_state_data_index", stored);
    ASSERT_TRUE(engine::Prefs::save());
    Restart();
    UseBackupCount(5);
    logger->lines.clear();
    EXPECT_EQ(LoadedLevel(), 2) << stored;
    // Every file is found by the listing of the folder; no file name is made from the index.
    EXPECT_TRUE(logger->contains(LogLevel::Debug, "DataPersistence: get all storage infos [by time]: find files: 2"))
        << stored;
    for (const auto& [level, text] : logger->lines)
      EXPECT_EQ(text.find("storage_data." + std::to_string(stored)), std::string::npos) << text;
    EXPECT_EQ(StoredIndex(), 1);
  }
  // After a shrink of the ring the next save starts the ring again rather than writing slot 7.
  engine::Prefs::set_int("session_state_data_index", 7);
  ASSERT_TRUE(engine::Prefs::save());
  Restart();
  UseBackupCount(5);
  // Saved without a comparison, so no load runs first to correct the index. The save meets the 7
  // itself and goes to slot 0, where 7 + 1 would have named slot 8.
  EXPECT_TRUE(SessionStatePlugin::Save<TestRecord>(TriggerDefs::OnCriticalProgress, RecordAtLevel(3)));
  EXPECT_EQ(StoredIndex(), 0);
  EXPECT_FALSE(fs::exists(SlotPath(8)));
}

TEST_F(RingTest, ADamagedFileInTheTimeListingIsSkippedForTheNextNewest) {
  SaveLevels(3);
  engine::Prefs::delete_key("session_state_data_index");
  ASSERT_TRUE(engine::Prefs::save());
  const auto base = fs::file_time_type::clock::now();
  for (int slot = 0; slot < 3; ++slot) fs::last_write_time(SlotPath(slot), base - std::chrono::seconds(100 - slot));
  WriteBytes(StorageDir() / "storage_data.2.tmp", {9, 9});
  fs::last_write_time(StorageDir() / "storage_data.2.tmp", base);
  FlipPayloadByte(2);
  // Flipping the byte rewrote the file and gave it a new time, so the time is set again; slot 2
  // stays the newest slot at 50 seconds back, ahead of slot 1 at 99.
  fs::last_write_time(SlotPath(2), base - std::chrono::seconds(50));
  Restart();
  logger->lines.clear();
  EXPECT_EQ(LoadedLevel(), 2);
  EXPECT_TRUE(logger->contains(LogLevel::Debug, "load attempt [-1]: {DataFailed}, index invalid"));
  // Slot 2 is attempt 1 and slot 1 is attempt 2. The temporary file has the newest time of all, so
  // a 3 here would mean that the listing had taken it in.
  EXPECT_EQ(reporter->events.at(0).at("progress_file_index"), engine::Boxed(2));
}

// A serializer that fails on demand.
class FailingSerializer : public JsonDataSerializer {
 public:
  bool failWrite = false;
  bool emptyWrite = false;
  // The two flags cover two ways a conversion can fail: by throwing and by giving back empty text.
  // The throw is checked first, so failWrite must be off for emptyWrite to count.
  std::string SerializeTree(const engine::OrderedJson& data) override {
    if (failWrite) throw std::runtime_error("serializer broke");
    if (emptyWrite) return {};
    return JsonDataSerializer::SerializeTree(data);
  }
};

TEST_F(SessionStateTest, ConversionFailuresAreFailedSavesWithTheirEvent) {
  Start();
  auto serializer = std::make_shared<FailingSerializer>();
  SessionStatePlugin::SwitchDataSerializer(serializer);
  serializer->failWrite = true;
  EXPECT_FALSE(SessionStatePlugin::Save<TestRecord>(TriggerDefs::OnCriticalProgress, RecordAtLevel(1)));
  serializer->failWrite = false;
  serializer->emptyWrite = true;
  EXPECT_FALSE(SessionStatePlugin::Save<TestRecord>(TriggerDefs::OnCriticalProgress, RecordAtLevel(1)));
  ASSERT_EQ(reporter->names(), (Lines{"session_state_save_failed", "session_state_save_failed"}));
  EXPECT_EQ(reporter->events[0].at("error_message"),
            engine::Boxed("[0] save validation: {Success}, no comparison func\n"
                          "[0] data to storage: {DataFailed}, exception: serializer broke\n"));
  // This message starts at [0] like the one before: a save that fails in conversion does not use
  // up its slot.
  EXPECT_EQ(reporter->events[1].at("error_message"),
            engine::Boxed("[0] save validation: {Success}, no comparison func\n"
                          "[0] data to storage: {DataFailed}, serialization failed\n"));
  EXPECT_FALSE(fs::exists(StorageDir()));

  // An exception out of the comparison is caught by the step guard.
  serializer->emptyWrite = false;
  // A saved record is needed first, or the comparison would have nothing to run against and would
  // not throw.
  ASSERT_TRUE(SessionStatePlugin::Save<TestRecord>(TriggerDefs::OnCriticalProgress, RecordAtLevel(1)));
  reporter->events.clear();
  Comparison<TestRecord> throwing = [](const TestRecord&, const TestRecord&) -> int {
    throw std::logic_error("bad comparison");
  };
  EXPECT_FALSE(SessionStatePlugin::Save<TestRecord>(TriggerDefs::OnCriticalProgress, RecordAtLevel(2), throwing));
  ASSERT_EQ(reporter->events.size(), 1u);
  // The guard's line has no slot number in front, and the exception turns into a failed save with
  // its event instead of leaving Save.
  EXPECT_EQ(reporter->events[0].at("error_message"),
            engine::Boxed("save validation: {Exception}, exception: bad comparison\n"));
}

// Lines of a level the logger does not take are not handed to it; the outcome of each save, its
// failure event and the lines of the levels it takes stay the same.
TEST_F(SessionStateTest, LevelsTheLoggerDoesNotTakeChangeNothingButTheLinesItIsHanded) {
  struct Outcome {
    std::vector<bool> saved;
    Lines failures;
    std::vector<std::pair<LogLevel, std::string>> lines;
  };
  // Each run gets its own folder, logger and reporter and a reset plugin, so the two runs differ
  // in nothing but the levels the logger takes.
  auto run = [&](std::set<LogLevel> unlogged) {
    TempFolder folder;
    engine::Paths::set_persistent_data_path(folder.path());
    engine::Prefs::reset_for_tests();
    SessionStatePlugin::ResetForTests();
    logger = std::make_shared<RecordingLogger>();
    logger->unlogged = std::move(unlogged);
    reporter = std::make_shared<RecordingReporter>();
    Start();
    Outcome out;
    out.saved.push_back(SaveLevel(5));
    out.saved.push_back(SaveLevel(3));  // refused by the comparison
    auto serializer = std::make_shared<FailingSerializer>();
    serializer->failWrite = true;
    SessionStatePlugin::SwitchDataSerializer(serializer);
    out.saved.push_back(SaveLevel(6));
    serializer->failWrite = false;
    out.saved.push_back(SaveLevel(6));
    for (const SentEvent& e : reporter->events) out.failures.push_back(e.name + ": " + e.at("error_message").to_display_text());
    out.lines = logger->lines;
    return out;
  };
  const Outcome all = run({});
  const Outcome quiet = run({LogLevel::Debug, LogLevel::Info});
  EXPECT_EQ(all.saved, (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(quiet.saved, all.saved);
  // Of the two saves that return false, only the failed conversion sends an event; the refusal
  // sends none.
  ASSERT_EQ(all.failures.size(), 1u);
  EXPECT_EQ(quiet.failures, all.failures);
  std::vector<std::pair<LogLevel, std::string>> taken;
  for (const auto& line : all.lines)
    if (line.first == LogLevel::Warning || line.first == LogLevel::Error) taken.push_back(line);
  // The count keeps the comparison below from passing on two empty lists; the last check shows
  // that the silenced levels did have lines to lose.
  EXPECT_EQ(taken.size(), 2u);
  EXPECT_EQ(quiet.lines, taken);
  EXPECT_GT(all.lines.size(), taken.size());
}

TEST_F(SessionStateTest, AValuePayloadCountsAsGivenAndItsDefaultAsAbsent) {
  Start();
  EXPECT_FALSE(SessionStatePlugin::Save<int>(TriggerDefs::OnCriticalProgress, 0));
  EXPECT_EQ(reporter->events.at(0).at("error_message"),
            engine::Boxed("[0] save validation: {VerificationFailed}, data is null or default\n"));
  EXPECT_TRUE(SessionStatePlugin::Save<int>(TriggerDefs::OnCriticalProgress, 42));
  reporter->events.clear();
  auto info = SessionStatePlugin::Load<int>();
  ASSERT_TRUE(info && info->Data());
  EXPECT_EQ(*info->Data(), 42);
  // Load<int>() counts as given a current value even when called without one, so the event is a
  // restore and not session_state_load_success.
  EXPECT_EQ(reporter->names(), Lines{"session_state_restore_from_storage"});
  // A record of another type in the cache is none for this one.
  EXPECT_EQ(SessionStatePlugin::GetManager().Cache().GetDataInfo<TestRecord>(), nullptr);
  EXPECT_NE(SessionStatePlugin::GetManager().Cache().GetDataInfo<int>(), nullptr);
}

TEST_F(SessionStateTest, ClearingTheCacheKeepsAStoredSlotItNeverRead) {
  Start();
  engine::Prefs::set_int("session_state_data_index", 3);
  DataCache cache;
  // This cache is new and has not read the stored index yet, so the clear leaves the 3 in place.
  cache.ClearData();
  EXPECT_EQ(StoredIndex(), 3);
  EXPECT_TRUE(cache.IsDataNeverUpdated());
  // This read ties the cache to the stored slot, and the next clear then resets it to -1. Asked
  // before the first clear, it would let that clear wipe the 3, so the order of these calls
  // matters.
  EXPECT_EQ(cache.DataIndex(), 3);
  cache.ClearData();
  EXPECT_EQ(StoredIndex(), -1);
}

}  // namespace
}  // namespace session_state_test
