/*
 * Names the six reward variants: two without a slider and four with one.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/object.h"

enum class TestGroupMiniGame {
  defoult = 0,
  double_coins = 1,
  flat_minigame = 2,
  knife_minigame = 3,
  flat_large_multipliers = 4,
  knife_large_multipliers = 5,
};
