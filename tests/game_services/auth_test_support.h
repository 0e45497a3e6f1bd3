#pragma once
// Shared pieces of the sign-in tests: a temporary data folder, an engine on the virtual clock,
// the user-pool stand-in on loopback, and a driver that steps the engine until a task is done.
// While a pool call is on the wire and not held by the stand-in, the driver waits for the call
// instead of stepping, so the virtual clock only moves while nothing real is pending.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/async/task.h"
#include "engine/core/engine.h"
#include "engine/storage/paths.h"
#include "engine/storage/prefs.h"
#include "engine/support/crypto_random.h"
#include "engine/support/json.h"
#include "game_services/auth/pool_transport.h"
#include "game_services/auth/protected_store.h"
#include "stand_ins/userpool/user_pool_server.h"

namespace auth_test {

inline std::filesystem::path make_temp_folder(const std::string& tag) {
  auto dir = std::filesystem::temp_directory_path() / ("frothwick-" + tag + "-" + engine::new_crypto_guid());
  std::filesystem::create_directories(dir);
  return dir;
}

inline stand_ins::IdentitySettings test_identity_settings() {
  stand_ins::IdentitySettings s;
  s.signing_key = "test-signing-key";
  s.pool_id = "us-east-1_TestPool1";
  s.client_id = "testclient0123456789abcde";
  s.platform_accounts = {{"platform-player-1", "server-code-1", ""}, {"platform-player-2", "server-code-2", ""}};
  return s;
}

// The configuration section the sign-in reads, pointing at a game server and a pool.
inline engine::OrderedJson sign_in_section(const std::string& gameServicesUrl, const stand_ins::IdentitySettings& s,
                                           const std::string& poolUrl, bool optInByDefault) {
  return {{"gameServicesUrl", gameServicesUrl},
          {"cognitoClientId", s.client_id},
          {"cognitoUserPoolId", s.pool_id},
          {"cognitoEndpoint", poolUrl},
          {"optInByDefault", optInByDefault}};
}

class PoolFixture : public ::testing::Test {
 protected:
  PoolFixture() : data_(make_temp_folder("auth")) {
    engine::Paths::set_persistent_data_path(data_);
    engine::Prefs::reset_for_tests();
    Quillfen::GameServices::Internal::Auth::ProtectedStore::reset_for_tests();
    // The threaded transport keeps the virtual clock free while the pool holds a reply, so the
    // time limits are stepped, not waited for; the engine's own transport has a test of its own.
    Quillfen::GameServices::Internal::Auth::set_default_pool_transport(transport_);
    directory_ = std::make_shared<stand_ins::IdentityDirectory>(test_identity_settings());
    pool_ = std::make_unique<stand_ins::UserPoolServer>(directory_);
    EXPECT_TRUE(pool_->start());
  }
  ~PoolFixture() override {
    pool_->release_held();
    pool_->stop();
    // No call's thread outlives the test (nor races the process's exit).
    transport_->join_calls();
    Quillfen::GameServices::Internal::Auth::set_default_pool_transport(nullptr);
    Quillfen::GameServices::Internal::Auth::ProtectedStore::reset_for_tests();
    engine::Prefs::reset_for_tests();
    engine::Paths::set_persistent_data_path({});
    std::error_code ec;
    std::filesystem::remove_all(data_, ec);
  }

  // One frame, or a wait for the wire when a call is out and the stand-in is not holding it.
  void step() {
    using Transport = Quillfen::GameServices::Internal::Auth::CurlPoolTransport;
    std::size_t held = pool_->held_count();
    if (Transport::in_flight() > held) Transport::wait_until_in_flight_at_most(held, std::chrono::milliseconds(20));
    engine_.step();
  }

  template <class T>
  void drive(const engine::Task<T>& task, int max_steps = 100000) {
    for (int i = 0; i < max_steps && !task.is_completed(); ++i) step();
    ASSERT_TRUE(task.is_completed());
  }

  // Steps until the stand-in holds `count` calls.
  void drive_until_held(std::size_t count) {
    for (int i = 0; i < 100000 && pool_->held_count() < count; ++i) step();
    ASSERT_EQ(pool_->held_count(), count);
  }

  std::filesystem::path data_;
  std::shared_ptr<Quillfen::GameServices::Internal::Auth::CurlPoolTransport> transport_ =
      std::make_shared<Quillfen::GameServices::Internal::Auth::CurlPoolTransport>();
  engine::Engine engine_;
  std::shared_ptr<stand_ins::IdentityDirectory> directory_;
  std::unique_ptr<stand_ins::UserPoolServer> pool_;
};

}  // namespace auth_test
