/*
 * Checks the encrypted store at two levels: ProtectedStore with its files, and seal_protected with
 * open_protected on bytes in memory. The fixture points the engine's persistent data path at a
 * temporary folder, so the store file and the key file are created there. ProtectedStore is
 * reached through static calls and holds its contents between them, so reset_for_tests() stands
 * for a new run and makes the next read come from the files. The order is therefore Save(), any
 * damage to the files, the reset, and then the read.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "auth_test_support.h"
#include "engine/storage/files.h"
#include "engine/support/log.h"

using Quillfen::GameServices::Internal::Auth::ProtectedStore;
using Quillfen::GameServices::Internal::Auth::open_protected;
using Quillfen::GameServices::Internal::Auth::seal_protected;

namespace {

class ProtectedStoreTest : public ::testing::Test {
 protected:
  ProtectedStoreTest() : data_(auth_test::make_temp_folder("protected")) {
    engine::Paths::set_persistent_data_path(data_);
    ProtectedStore::reset_for_tests();
  }
  ~ProtectedStoreTest() override {
    // The reset comes before the path is cleared and the folder deleted, so no contents from this
    // test reach the next one.
    ProtectedStore::reset_for_tests();
    engine::Paths::set_persistent_data_path({});
    std::filesystem::remove_all(data_);
  }
  std::filesystem::path data_;
};

unsigned mode_of(const std::filesystem::path& p) {
  // Zeroed because the result of stat is not looked at: a missing file gives mode 0, which fails
  // the comparison with 0600.
  struct stat st {};
  ::stat(p.c_str(), &st);
  // Keeps the permission bits and drops the file type, so a regular file's 0100600 becomes 0600.
  return st.st_mode & 0777;
}

TEST_F(ProtectedStoreTest, KeepsSecretsEncryptedAcrossRuns) {
  ProtectedStore::SetString("qf_cognito_password", "hunter2-secret");
  ASSERT_TRUE(ProtectedStore::Save());
  auto bytes = engine::read_all_bytes(ProtectedStore::file_path());
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()).find("hunter2-secret"), std::string::npos);
  EXPECT_EQ(mode_of(ProtectedStore::key_path()), 0600u);
  EXPECT_EQ(mode_of(ProtectedStore::file_path()), 0600u);

  ProtectedStore::reset_for_tests();
  EXPECT_EQ(ProtectedStore::GetString("qf_cognito_password"), "hunter2-secret");
  ProtectedStore::DeleteKey("qf_cognito_password");
  ASSERT_TRUE(ProtectedStore::Save());
  ProtectedStore::reset_for_tests();
  EXPECT_FALSE(ProtectedStore::HasKey("qf_cognito_password"));
}

TEST_F(ProtectedStoreTest, TamperedOrForeignFileReadsAsEmptyWithALogLine) {
  ProtectedStore::SetString("qf_cognito_refresh_token", "token-value");
  ASSERT_TRUE(ProtectedStore::Save());
  auto good = *engine::read_all_bytes(ProtectedStore::file_path());
  auto key = *engine::read_all_bytes(ProtectedStore::key_path());

  struct Case {
    const char* name;
    std::function<void()> damage;
  } cases[] = {
      {"flipped byte", [&] { auto b = good; b.back() ^= 1; engine::write_all_bytes(ProtectedStore::file_path(), b); }},
      {"truncated", [&] { auto b = good; b.resize(20); engine::write_all_bytes(ProtectedStore::file_path(), b); }},
      {"other key", [&] { auto k = key; k[0] ^= 1; engine::write_all_bytes(ProtectedStore::key_path(), k); }},
  };
  for (const Case& c : cases) {
    // Both files are put back before each case, because one case damages the key and the others
    // the store; each then has a single fault.
    engine::write_all_bytes(ProtectedStore::file_path(), good);
    engine::write_all_bytes(ProtectedStore::key_path(), key);
    c.damage();
    ProtectedStore::reset_for_tests();
    // The capture starts after the reset, so the expected line has to come from the read below,
    // which loads the file.
    engine::LogCapture log;
    EXPECT_EQ(ProtectedStore::GetString("qf_cognito_refresh_token"), "") << c.name;
    EXPECT_TRUE(log.contains(
        "ProtectedStore: the stored secrets could not be read (damaged or tampered); starting empty"))
        << c.name;
  }
  // The next save replaces the damaged file with one that reads again.
  ProtectedStore::SetString("qf_cognito_refresh_token", "fresh");
  ASSERT_TRUE(ProtectedStore::Save());
  ProtectedStore::reset_for_tests();
  EXPECT_EQ(ProtectedStore::GetString("qf_cognito_refresh_token"), "fresh");
}

TEST(ProtectedSeal, OpensOnlyWithItsKeyAndUntouched) {
  std::vector<std::uint8_t> key(32, 7);
  auto sealed = seal_protected(key, "{\"a\":\"b\"}");
  EXPECT_EQ(open_protected(key, sealed), std::optional<std::string>("{\"a\":\"b\"}"));
  EXPECT_NE(seal_protected(key, "{\"a\":\"b\"}"), sealed);  // a fresh nonce each time
  sealed[0] ^= 1;  // the header is authenticated as well
  EXPECT_FALSE(open_protected(key, sealed));
}

}  // namespace
