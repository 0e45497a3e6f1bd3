/*
 * Passes the stage's colours to the options controller, whose callback brings each chosen one back
 * to be set on the materials.
 */
#include "game_features/stageeditor/ColorsStage.h"

#include "game_features/stageeditor/OptionsController.h"

void ColorsStage::StartStage() {
  engine::Ref<ColorsStage> self(this);
  if (OptionsController* c = optionsController.get(); c && data)
    c->SetOptions(*data, [self](std::shared_ptr<Option> o) {
      if (ColorsStage* s = self.get()) s->OnOptionSelected(std::move(o));
    });
}

void ColorsStage::OnOptionSelected(std::shared_ptr<Option> option) {
  auto* color = dynamic_cast<ColorOption*>(option.get());
  // Before any shape was chosen there are no materials to colour.
  if (!color || !material_newFront) return;
  material_newFront->set_color(COLOR_KEY, color->GetColor());
  // A base colour goes on both materials, so the front matches the back until another front colour
  // is chosen.
  if (data && data->GetColorType() == ColorType::BackMaterial && material_newBack) {
    material_newBack->set_color(COLOR_KEY, color->GetColor());
    material_newFront->set_color(COLOR_KEY, color->GetColor());
  }
}
