/*
 * Turns a stage's options into tiles and keeps a single one selected. The `SetOptions` overloads
 * share `SetAll`, which adds a tile per option, and a tile's report comes back through
 * `OnViewSelected` to the stage's callback.
 */
#include "game_features/stageeditor/OptionsController.h"

#include "engine/core/engine.h"
#include "game_features/stageeditor/ColorsData.h"
#include "game_features/stageeditor/OptionView.h"
#include "game_features/stageeditor/PatternsData.h"
#include "game_features/stageeditor/ShapesData.h"

template <class List>
void OptionsController::SetAll(const List& list, Selected onSelected) {
  // Stored before the tiles are made, since adding the first one already calls it.
  onOptionSelected = std::move(onSelected);
  for (const auto& option : list) AddOptionView(option);
}

void OptionsController::SetOptions(const ColorsData& data, Selected onSelected) { SetAll(data.GetOptions(), std::move(onSelected)); }
void OptionsController::SetOptions(const ShapesData& data, Selected onSelected) { SetAll(data.GetOptions(), std::move(onSelected)); }
void OptionsController::SetOptions(const PatternsData& data, Selected onSelected) {
  SetAll(data.GetOptions(), std::move(onSelected));
}

void OptionsController::AddOptionView(std::shared_ptr<Option> option) {
  engine::Object* tile = optionTemplate ? optionTemplate(contentParent ? contentParent.get() : &object()) : nullptr;
  OptionView* view = tile ? tile->get_component<OptionView>() : nullptr;
  // An option whose tile cannot be built is skipped.
  if (!view) return;
  engine::Ref<OptionsController> self(this);
  view->Initialize(std::move(option), [self](OptionView& v) {
    if (OptionsController* c = self.get()) c->OnViewSelected(v);
  });
  optionViews.emplace_back(view);
  // The first tile is chosen at once, a rewarded one too.
  if (optionViews.size() == 1) view->SetSelected(true);
}

// The stage hears of the choice before the other tiles lose their marks.
void OptionsController::OnViewSelected(OptionView& view) {
  selected_ = view.option;
  if (onOptionSelected) onOptionSelected(selected_);
  for (auto& v : optionViews)
    if (OptionView* other = v.get(); other && other != &view && other->isSelected) other->SetSelected(false);
}

// Call this before filling the list for another stage: `SetOptions` only appends, and the
// automatic first choice needs an empty list. The last selected option is kept.
void OptionsController::ClearViews() {
  for (auto& v : optionViews)
    if (OptionView* view = v.get()) engine::destroy(&view->object());
  optionViews.clear();
}
