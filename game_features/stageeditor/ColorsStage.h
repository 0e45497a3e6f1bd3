#pragma once
#include <memory>

#include "game_features/stageeditor/ColorsData.h"
#include "game_features/stageeditor/Stage.h"

// A colour stage: the dot colour, or with `BackMaterial` colours the base colour as well.
class ColorsStage : public Stage {
 public:
  std::shared_ptr<ColorsData> data;

  void StartStage() override;
  void StageCompleted() override {}
  void OnOptionSelected(std::shared_ptr<Option> option) override;
};
