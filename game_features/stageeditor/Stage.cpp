/*
 * Stores what a stage needs to run and makes the new bar's two materials from its sources.
 * SetupStage has to come before MakeMaterials, which reads the stored sources.
 */
#include "game_features/stageeditor/Stage.h"

#include "game_features/soapmaker/BarMaterials.h"
#include "game_features/stageeditor/OptionsController.h"

void Stage::SetupStage(OptionsController* controller, std::shared_ptr<engine::Material> front,
                       std::shared_ptr<engine::Material> back, engine::Object* knifeObject) {
  optionsController = controller;
  frontMaterial = std::move(front);
  backMaterial = std::move(back);
  knife = knifeObject;
}

void Stage::MakeMaterials() {
  // The helper takes back before front, the reverse of SetupStage's parameter order.
  auto made = bar_materials::make(backMaterial.get(), frontMaterial.get());
  material_newBack = std::move(made.back);
  material_newFront = std::move(made.front);
}
