// A preferences file far larger than any real one is refused before it is read, and kept aside
// under its damaged name like any file that could not be used.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/storage/files.h"
#include "engine/storage/paths.h"
#include "engine/storage/prefs.h"
#include "engine/support/log.h"
#include "tests/support/temp_folder.h"

TEST(PrefsLimits, AnOversizedFileIsRefusedUnreadAndKeptAside) {
  test_support::TempFolder tmp;
  engine::Paths::set_persistent_data_path(tmp.path());
  engine::Prefs::reset_for_tests();
  const auto file = engine::Prefs::file_path();
  ASSERT_TRUE(engine::write_all_text(file, R"({"format":1,"values":{}})").ok);
  std::filesystem::resize_file(file, std::uintmax_t{1} << 30);  // sparse: 1 GB, nothing to read
  engine::LogCapture log;
  EXPECT_EQ(engine::Prefs::get_int("session_state_data_index", -1), -1);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(std::filesystem::exists(file.string() + ".damaged"));
  bool refused = false;
  for (const std::string& line : log.texts()) refused |= line.find("bytes; starting with no stored preferences") != std::string::npos;
  EXPECT_TRUE(refused);
  engine::Prefs::reset_for_tests();
  engine::Paths::set_persistent_data_path({});
}
