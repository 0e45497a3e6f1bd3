#pragma once
// The game-services scene of tests/game_services, with the session state and the facade's
// event lookup fresh as well, for the start-up's tests.
#include "publisher_bridge/QVPManager.h"
#include "session_state/profiles.h"
#include "session_state/session_state_plugin.h"
#include "tests/game_services/game_services_fixture.h"

namespace game_test {

class StartupScene : public game_services_test::GameServicesScene {
 protected:
  void SetUp() override {
    GameServicesScene::SetUp();
    reset();
    Quillfen::GameServices::SessionState::register_session_state_content();
  }
  void TearDown() override {
    GameServicesScene::TearDown();
    reset();
  }
  static void reset() {
    Quillfen::GameServices::SessionState::SessionStatePlugin::ResetForTests();
    QVPManager::SetEventLookup(nullptr);
  }
};

}  // namespace game_test
