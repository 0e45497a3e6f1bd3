#pragma once
// The stage editor's row of progress dots, one per stage.
#include <functional>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "game_features/stageeditor/ProgressPoint.h"

class ProgressController : public engine::Component {
 public:
  // Builds one dot (carrying `ProgressPoint`) under the given parent.
  std::function<engine::Object*(engine::Object* parent)> progressPointTemplate;
  std::vector<engine::Ref<ProgressPoint>> progressPoints;

  void Initialize(int stagesCount);
  void SetProgress(int stageId, ProgressState state);
  void ClearProgressPoints();
};
