#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/handle.h"
#include "engine/core/object.h"

// What the level-end controller asks of the soap maker on `canvas_soapEditor`: the four grants
// that unlock the next page of shapes, base colours, patterns or dot colours.
class ISoapEditorRewards {
 public:
  virtual ~ISoapEditorRewards() = default;
  virtual void GrantShapeReward() = 0;
  virtual void GrantBackColorReward() = 0;
  virtual void GrantPatternReward() = 0;
  virtual void GrantFrontColorReward() = 0;
};
