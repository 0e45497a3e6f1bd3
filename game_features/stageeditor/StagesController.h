#pragma once
// The stage editor: plays its stages in order (shape, colours, pattern) with a progress row and
// a title; the next button moves on, and after the last stage the designed bar starts as the
// level. Nothing opens it: it runs whenever the scene enables its object. While it runs the
// shared soap-maker mode is on, so the bars a shape choice makes wait, and the designed level
// ends as a soap-maker level.
#include <memory>
#include <vector>

#include "engine/async/routine.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/render/material.h"
#include "game_features/stageeditor/OptionsController.h"
#include "game_features/stageeditor/ProgressController.h"
#include "game_features/stageeditor/Stage.h"
#include "game_features/stageeditor/StageTitleController.h"

namespace engine {
class Button;
}

class StagesController : public engine::Component {
 public:
  static constexpr float kFinishSeconds = 0.8f;  // real time

  engine::Ref<engine::Object> knife;
  engine::Ref<engine::Object> canvasManin;
  engine::Button* nextStageButton = nullptr;
  engine::Ref<engine::Object> editorCamera, regularCamera;
  std::shared_ptr<engine::Material> backMaterial, frontMaterial;
  engine::Ref<OptionsController> optionsController;
  engine::Ref<ProgressController> progressController;
  engine::Ref<StageTitleController> stageTitleController;
  std::vector<engine::Ref<Stage>> stages;
  int stageId = -1;

  void awake() override;
  void on_enable() override;
  void on_destroy() override;

  void LoadNextStage();

 private:
  void FinishEditing();
  engine::Routine FinishAfterDelay();
  bool finishing_ = false;
  std::uint64_t next_click_ = 0;
};
