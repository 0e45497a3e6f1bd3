#pragma once
// An engine on the virtual clock beside the stand-in game server on a free loopback port, and a
// sign-in that tests control.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/async/task.h"
#include "engine/core/engine.h"
#include "engine/support/log.h"
#include "game_services/core/ApplicationInfo.h"
#include "game_services/net/IAuthenticator.h"
#include "game_services/net/Network.h"
#include "stand_ins/server/game_server.h"

namespace game_services_test {

// Each sign-in hands out the next token of its list ("" = the sign-in fails).
class TestAuthenticator : public Quillfen::GameServices::Core::Support::IAuthenticator {
 public:
  std::string token;
  std::vector<std::string> next_tokens;
  int sign_ins = 0;

  std::string IdToken() override { return token; }
  engine::Task<bool> Authenticate() override {
    ++sign_ins;
    token = sign_ins <= static_cast<int>(next_tokens.size()) ? next_tokens[sign_ins - 1] : "";
    return engine::task_from_result(!token.empty());
  }
};

class ServerScene : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::log::set_stderr_enabled(false);
    engine_ = std::make_unique<engine::Engine>();
    server_.start();
    auth_ = std::make_shared<TestAuthenticator>();
    Quillfen::GameServices::Core::Support::Network::SetAuthenticator(auth_);
  }
  void TearDown() override {
    Quillfen::GameServices::Core::Support::Network::SetAuthenticator(nullptr);
    Quillfen::GameServices::Core::ApplicationInfo::Reset();
    engine_.reset();
    server_.stop();
    engine::log::set_stderr_enabled(true);
  }

  // Steps frames until the task completes, then gives its result.
  template <class T>
  T await(const engine::Task<T>& task, int max_frames = 3000) {
    engine_->run_until([&] { return task.is_completed(); }, max_frames);
    EXPECT_TRUE(task.is_completed());
    return task.result();
  }

  std::string url(const std::string& path) const { return server_.base_url() + path; }

  static stand_ins::RouteStep reply(int status, std::string body = "", double delay = 0) {
    return stand_ins::RouteStep::reply(status, std::move(body), delay);
  }

  std::unique_ptr<engine::Engine> engine_;
  stand_ins::GameServer server_;
  std::shared_ptr<TestAuthenticator> auth_;
};

}  // namespace game_services_test
