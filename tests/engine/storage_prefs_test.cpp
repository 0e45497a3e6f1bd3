// Stored preferences: typed values, persistence across a reload, damaged files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include <cmath>
#include <limits>

#include "engine/storage/files.h"
#include "engine/storage/paths.h"
#include "engine/storage/prefs.h"
#include "engine/support/json.h"
#include "engine/support/log.h"
#include "tests/support/temp_folder.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

using test_support::TempFolder;

// Prefs and Paths hold state shared by the whole process, so each test gets its own folder and
// empties the values in memory before and after it runs.
class StoragePrefs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept so that TearDown can put back the path that other tests in the process rely on.
    previous_ = Paths::persistent_data_path();
    data_ = tmp_.path() / "data";  // not created yet: save() makes it
    Paths::set_persistent_data_path(data_);
    // A reset drops the values in memory without reading the disk. Loading waits for the first
    // access, so a test can still put a file in place after SetUp.
    Prefs::reset_for_tests();
  }
  void TearDown() override {
    Prefs::reset_for_tests();
    Paths::set_persistent_data_path(previous_);
  }
  // Stands in for a restart: unsaved changes are gone and the next access reads the file again.
  void reload() { Prefs::reset_for_tests(); }
  void write_file(std::string_view text) {
    // Needed because SetUp leaves the folder missing, and write_all_text does not create it.
    ASSERT_TRUE(ensure_directory(data_));
    ASSERT_TRUE(write_all_text(data_ / "prefs.json", text));
  }

  TempFolder tmp_;
  fs::path data_;
  fs::path previous_;
};

TEST_F(StoragePrefs, ValuesSurviveSaveAndReload) {
  EXPECT_FALSE(Prefs::has_key("level_no"));
  EXPECT_EQ(Prefs::get_int("level_no", 3), 3);
  Prefs::set_int("level_no", 12);
  Prefs::set_int("min", std::numeric_limits<int>::min());
  Prefs::set_float("volume", 0.1f);
  // JSON has no number for infinity, so this value checks that the stored form can still bring it
  // back.
  Prefs::set_float("odd", std::numeric_limits<float>::infinity());
  Prefs::set_string("username", "player \"one\" é");
  Prefs::set_string("empty", "");
  EXPECT_EQ(Prefs::file_path(), data_ / "prefs.json");
  ASSERT_TRUE(Prefs::save());
  reload();
  EXPECT_EQ(Prefs::get_int("level_no"), 12);
  EXPECT_EQ(Prefs::get_int("min"), std::numeric_limits<int>::min());
  EXPECT_EQ(Prefs::get_float("volume"), 0.1f);
  EXPECT_EQ(Prefs::get_float("odd"), std::numeric_limits<float>::infinity());
  EXPECT_EQ(Prefs::get_string("username"), "player \"one\" é");
  EXPECT_TRUE(Prefs::has_key("empty"));
  // An empty string is a stored value, not a missing one, so the default is not used.
  EXPECT_EQ(Prefs::get_string("empty", "default"), "");
  // The float is stored with its own digits.
  EXPECT_NE(read_all_text(Prefs::file_path())->find("0.1"), std::string::npos);
  // Widened to double, 0.1f would print as 0.10000000149..., so finding those digits would mean
  // that the float had been converted before writing.
  EXPECT_EQ(read_all_text(Prefs::file_path())->find("0.10000000149"), std::string::npos);
}

TEST_F(StoragePrefs, UnsavedChangesAreLostOnReloadButShutdownFlushes) {
  Prefs::set_int("a", 1);
  reload();
  EXPECT_FALSE(Prefs::has_key("a"));
  Prefs::set_int("b", 2);
  // Writes the pending change without a call to save().
  Prefs::flush_on_shutdown();
  reload();
  EXPECT_EQ(Prefs::get_int("b"), 2);
}

TEST_F(StoragePrefs, TypeMismatchReadsGiveTheDefault) {
  Prefs::set_float("f", 2.5f);
  Prefs::set_int("i", 7);
  Prefs::set_string("s", "9");
  // Reads do not convert: 2.5 is not cut to 2, the int 7 is not widened to a float, and the text
  // "9" is not parsed.
  EXPECT_EQ(Prefs::get_int("f", -1), -1);
  EXPECT_EQ(Prefs::get_string("f", "d"), "d");
  EXPECT_EQ(Prefs::get_float("i", -1.0f), -1.0f);
  EXPECT_EQ(Prefs::get_int("s", -1), -1);
  EXPECT_EQ(Prefs::get_float("f"), 2.5f);
  Prefs::set_int("f", 4);  // a set replaces the type
  EXPECT_EQ(Prefs::get_int("f"), 4);
  EXPECT_EQ(Prefs::get_float("f", -1.0f), -1.0f);
  ASSERT_TRUE(Prefs::save());
  reload();
  EXPECT_EQ(Prefs::get_int("f"), 4);
  EXPECT_EQ(Prefs::get_float("i", -1.0f), -1.0f);  // still an int after the reload
}

TEST_F(StoragePrefs, DeleteKeyAndDeleteAll) {
  Prefs::set_int("a", 1);
  Prefs::set_int("b", 2);
  Prefs::delete_key("a");
  // Deleting a key that was not set has no effect.
  Prefs::delete_key("never");
  EXPECT_FALSE(Prefs::has_key("a"));
  ASSERT_TRUE(Prefs::save());
  reload();
  EXPECT_FALSE(Prefs::has_key("a"));
  EXPECT_TRUE(Prefs::has_key("b"));
  Prefs::delete_all();
  ASSERT_TRUE(Prefs::save());
  reload();
  EXPECT_FALSE(Prefs::has_key("b"));
}

TEST_F(StoragePrefs, DamagedFileIsLoggedKeptAsideAndStartsEmpty) {
  // Four kinds of damage: JSON cut short, a root that is not an object, bytes that are not JSON,
  // and well-formed JSON with a format number that is not accepted.
  for (std::string_view damaged : {std::string_view("{\"format\":1,\"values\":{\"a\""), std::string_view("[1,2]"),
                                   std::string_view("\x1f\x8b garbage"), std::string_view("{\"format\":99,\"values\":{}}")}) {
    write_file(damaged);
    reload();
    // The capture has to exist before has_key, because that first access loads the file and logs
    // the error.
    LogCapture capture;
    EXPECT_FALSE(Prefs::has_key("a"));
    EXPECT_FALSE(capture.texts(LogLevel::Error).empty()) << damaged;
    // The copy holds the damaged bytes unchanged. Each round expects its own text here, so a later
    // copy replaces an earlier one.
    EXPECT_EQ(read_all_text(data_ / "prefs.json.damaged").value_or(""), damaged);
    Prefs::set_int("a", 5);  // and it goes on working
    ASSERT_TRUE(Prefs::save());
    reload();
    EXPECT_EQ(Prefs::get_int("a"), 5);
  }
}

TEST_F(StoragePrefs, DamagedEntriesAreSkippedOthersKept) {
  // Five entries are bad in different ways: 99999999999 does not fit an int, 1e300 does not fit a
  // float, "wrong" holds text under an int type, "unknown" names a type that is not supported, and
  // "bare" is not an object.
  write_file(R"({"format":1,"values":{
      "good":{"type":"int","value":3},
      "huge":{"type":"int","value":99999999999},
      "wrong":{"type":"int","value":"x"},
      "f":{"type":"float","value":1e300},
      "unknown":{"type":"bool","value":true},
      "bare":5,
      "s":{"type":"string","value":"ok"}}})");
  LogCapture capture;
  EXPECT_EQ(Prefs::get_int("good"), 3);
  EXPECT_EQ(Prefs::get_string("s"), "ok");
  for (const char* key : {"huge", "wrong", "f", "unknown", "bare"}) EXPECT_FALSE(Prefs::has_key(key)) << key;
  // One message covers all five skipped entries.
  EXPECT_EQ(capture.texts(LogLevel::Error).size(), 1u);
}

TEST_F(StoragePrefs, FailedSaveReportsAndRetriesLater) {
  // The persistent folder's place is taken by a file, so nothing can be written there.
  ASSERT_TRUE(write_all_text(data_, "in the way"));
  Prefs::set_int("a", 1);
  LogCapture capture;
  EXPECT_FALSE(Prefs::save());
  EXPECT_FALSE(capture.texts(LogLevel::Error).empty());
  // With the file out of the way, the next save can create the folder.
  ASSERT_TRUE(delete_file(data_));
  EXPECT_TRUE(Prefs::save());  // still dirty, so the next save writes
  reload();
  EXPECT_EQ(Prefs::get_int("a"), 1);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Reads fail; everything else is real.
class UnreadableFileSystem : public RealFileSystem {
 public:
  // The file still exists for the other operations, so it looks present but cannot be read, which
  // is a different case from a first start with no file.
  std::optional<std::vector<std::uint8_t>> read(const std::filesystem::path&) override { return std::nullopt; }
};

TEST_F(StoragePrefs, UnreadableFileIsNeverWrittenOver) {
  write_file(R"({"format":1,"values":{"level_no":{"type":"int","value":40}}})");
  reload();
  {
    UnreadableFileSystem unreadable;
    ScopedFileSystem scope(&unreadable);
    LogCapture capture;
    EXPECT_EQ(Prefs::get_int("level_no", -1), -1);
    EXPECT_FALSE(capture.texts(LogLevel::Error).empty());
    Prefs::set_int("coins", 1);
    // The new file holds "coins" without the old "level_no", so saving straight over the old one
    // would lose the 40 for good.
    ASSERT_TRUE(Prefs::save());
  }
  // The record that could not be read survives beside the new file.
  auto kept = parse_json(read_all_text(data_ / "prefs.json.damaged").value_or(""));
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ((*kept)["values"]["level_no"]["value"], 40);
}

}  // namespace
}  // namespace engine
