#pragma once
#include <memory>
#include <vector>

#include "game_features/stageeditor/ShapesData.h"
#include "game_features/stageeditor/Stage.h"

namespace engine {
class Renderer;
}

// The shape stage: each choice puts a new bar on the table; finishing puts the materials on it.
class ShapesStage : public Stage {
 public:
  std::shared_ptr<ShapesData> data;
  engine::Ref<engine::Object> newSoap;
  std::vector<engine::Renderer*> m_Renderer;

  void StartStage() override;
  void StageCompleted() override;
  void OnOptionSelected(std::shared_ptr<Option> option) override;
};
