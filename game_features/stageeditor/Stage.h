/*
 * Defines what the stage controller drives: SetupStage hands over the shared tools, StartStage
 * offers the options, OnOptionSelected applies a choice and StageCompleted closes the stage. The
 * stages work on the same bar through two static materials.
 */
#pragma once
// One stage of the stage editor. The stages share the new bar's two materials.
#include <memory>
#include <string>

#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/render/material.h"
#include "game_features/soapmaker/BarMaterials.h"
#include "game_features/stageeditor/Option.h"

class OptionsController;

class Stage : public engine::Component {
 public:
  static constexpr const char* SHININESS_KEY = "_Shininess";
  static constexpr const char* SPEC_COLOR_KEY = "_SpecColor";
  static constexpr const char* MAIN_TEX_KEY = "_MainTex";
  static constexpr const char* COLOR_KEY = "_Color";
  // Taken from bar_materials, so the stages and the code that makes the materials use the same
  // values.
  static constexpr float FRONT_MAT_SHININESS = bar_materials::kFrontShininess;
  static constexpr float BACK_MAT_SHININESS = bar_materials::kBackShininess;

  // Static, so the materials made in the shape stage are the ones later stages edit. Both are null
  // until MakeMaterials first runs.
  static inline std::shared_ptr<engine::Material> material_newBack;
  static inline std::shared_ptr<engine::Material> material_newFront;

  engine::Ref<OptionsController> optionsController;
  // The sources for MakeMaterials; choices are written to the new materials, not to these.
  std::shared_ptr<engine::Material> frontMaterial, backMaterial;
  engine::Ref<engine::Object> knife;
  std::string stageTitle;

  virtual void SetupStage(OptionsController* controller, std::shared_ptr<engine::Material> front,
                          std::shared_ptr<engine::Material> back, engine::Object* knifeObject);
  virtual void StartStage() = 0;
  virtual void StageCompleted() = 0;
  virtual void OnOptionSelected(std::shared_ptr<Option> option) = 0;
  const std::string& GetStageTitle() const { return stageTitle; }

  // The two materials of a new bar, copies of the stage's sources.
  void MakeMaterials();
};
