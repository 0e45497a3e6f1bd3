#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "game_features/minigames/TestGroupMiniGame.h"

// Settings asset of the variants; the logic does not read it.
struct MiniGameConfig {
  engine::Ref<engine::Object> RegularButton;
  engine::Ref<engine::Object> FlatMiniGame;
  engine::Ref<engine::Object> KnifeMiniGame;
  int coinAmiount = 10;
  bool variable_result = false;
  TestGroupMiniGame defoultGroup = TestGroupMiniGame::defoult;
};
