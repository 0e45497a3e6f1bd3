#pragma once
#include <memory>

#include "game_features/stageeditor/PatternsData.h"
#include "game_features/stageeditor/Stage.h"

// The pattern stage: the texture of both materials; the dots turn white.
class PatternsStage : public Stage {
 public:
  std::shared_ptr<PatternsData> data;

  void StartStage() override;
  void StageCompleted() override {}
  void OnOptionSelected(std::shared_ptr<Option> option) override;
};
