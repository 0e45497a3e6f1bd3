/*
 * Offers the stage's patterns through the options controller and writes the chosen texture into
 * the two materials that all stages share. A bar shape has to be chosen earlier, because that
 * choice creates the materials.
 */
#include "game_features/stageeditor/PatternsStage.h"

#include "game_features/stageeditor/OptionsController.h"

void PatternsStage::StartStage() {
  // The callback holds a Ref instead of a bare pointer, so a choice that arrives after the stage
  // is gone is dropped.
  engine::Ref<PatternsStage> self(this);
  if (OptionsController* c = optionsController.get(); c && data)
    c->SetOptions(*data, [self](std::shared_ptr<Option> o) {
      if (PatternsStage* s = self.get()) s->OnOptionSelected(std::move(o));
    });
}

void PatternsStage::OnOptionSelected(std::shared_ptr<Option> option) {
  auto* pattern = dynamic_cast<PatternOption*>(option.get());
  // Before any shape was chosen there are no materials to pattern.
  if (!pattern || !material_newBack || !material_newFront) return;
  material_newBack->set_texture(MAIN_TEX_KEY, pattern->GetTexture());
  material_newFront->set_texture(MAIN_TEX_KEY, pattern->GetTexture());
  material_newFront->set_color(COLOR_KEY, engine::colors::white);
}
