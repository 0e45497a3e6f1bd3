// The sign-in developer sample in its scene, against the user-pool stand-in.
#include <gtest/gtest.h>

#include "auth_test_support.h"
#include "engine/storage/files.h"
#include "engine/support/guid.h"
#include "engine/support/log.h"
#include "game_services/auth/SignInSampleScene.h"
#include "game_services/auth/Test.h"
#include "publisher_bridge/QVPCore.h"

using SampleTest = Quillfen::GameServices::Sample::Test;

namespace {

class SignInSample : public auth_test::PoolFixture {
 protected:
  SignInSample() : assets_(auth_test::make_temp_folder("sample-assets")) {
    std::filesystem::create_directories(assets_ / "qvp" / "configurations");
    auto s = auth_test::test_identity_settings();
    engine::write_all_text(assets_ / "qvp" / "configurations" / "signInSample.json",
                           "{\"cognitoClientId\":\"" + s.client_id + "\",\"cognitoUserPoolId\":\"" + s.pool_id +
                               "\",\"cognitoEndpoint\":\"" + pool_->url() + "\"}");
    engine::Paths::set_streaming_assets_path(assets_);
    Wexmoor::QVPlugins::QVPCore::Reset();
    Quillfen::GameServices::Sample::register_sign_in_sample_scene();
  }
  ~SignInSample() override {
    // QVPCore is reset at both ends of a test, and the assets path is cleared before its folder is
    // deleted.
    Wexmoor::QVPlugins::QVPCore::Reset();
    engine::Paths::set_streaming_assets_path({});
    std::filesystem::remove_all(assets_);
  }

  // Steps until the line is logged.
  void step_until_logged(const engine::LogCapture& log, const std::string& line) {
    // The cap on steps ends the loop when the line never comes. Nothing is reported here, so the
    // caller checks the log itself.
    for (int i = 0; i < 100000 && !log.contains(line); ++i) step();
  }

  std::filesystem::path assets_;
};

TEST_F(SignInSample, CreatesItsUserAndSignsInAsItLogs) {
  engine::LogCapture log;
  engine_.load_scene(Quillfen::GameServices::Sample::kSignInSampleScene);
  step_until_logged(log, "UserNotFoundException: User does not exist.");
  // The first sign-in made the user name and password before the call; the pool knows no such user.
  std::string username = engine::Prefs::get_string("username");
  EXPECT_TRUE(engine::is_guid_text(username));
  EXPECT_TRUE(log.contains("UserNotFoundException: User does not exist."));

  // The component that the scene created is fetched so that its operations can be started one by
  // one, each driven to its end before the next.
  SampleTest* test = engine_.find("SignInSample")->get_component<SampleTest>();
  ASSERT_NE(test, nullptr);
  auto created = test->CreateAnonymousUser();
  drive(created);
  EXPECT_TRUE(pool_->has_user(username));
  EXPECT_TRUE(log.contains("UserConfirmed: True"));
  EXPECT_TRUE(log.contains("HttpStatus: OK"));

  log.clear();
  auto signed_in = test->AnonymousLogin();
  drive(signed_in);
  // Compares the whole log, not single lines, which is why it is cleared just before the login: an
  // extra line or another order fails.
  EXPECT_EQ(log.texts(), (std::vector<std::string>{"Auth Challenge name: ", "Bearer", "Expires in: 3600"}));

  log.clear();
  auto refresh = test->RefreshToken();
  drive(refresh);
  EXPECT_TRUE(log.contains("InvalidParameterException: Missing required parameter AuthFlow"));
  test->ProcessServerSideAuthentication("");
  test->ProcessServerSideAuthentication("a-code");
  // One matching line is enough, whichever of the two calls above logged it.
  EXPECT_TRUE(log.contains("~~~~ Failed to get authorization code"));

  // The password lives only in the protected store.
  std::string password = SampleTest::Password();
  // Saving first brings the file up to date with the preferences in memory, so the search covers
  // what this test stored.
  engine::Prefs::save();
  auto prefs = engine::read_all_text(engine::Prefs::file_path()).value_or("");
  EXPECT_EQ(prefs.find(password), std::string::npos);
  for (const auto& line : log.texts()) EXPECT_EQ(line.find(password), std::string::npos);
  for (const auto& line : pool_->journal()) EXPECT_EQ(line.find(password), std::string::npos);
}

}  // namespace
