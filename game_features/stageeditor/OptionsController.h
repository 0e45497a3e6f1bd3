#pragma once
// The stage editor's scrolling list of option tiles: one tile per option of a stage's asset.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "game_features/stageeditor/Option.h"

class ColorsData;
class ShapesData;
class PatternsData;
class OptionView;

class OptionsController : public engine::Component {
 public:
  using Selected = std::function<void(std::shared_ptr<Option>)>;

  engine::Ref<engine::Object> contentParent;
  // Builds one tile (carrying `OptionView`) under the given parent.
  std::function<engine::Object*(engine::Object* parent)> optionTemplate;
  std::vector<engine::Ref<OptionView>> optionViews;
  Selected onOptionSelected;

  std::shared_ptr<Option> SelectedOption() const { return selected_; }

  void SetOptions(const ColorsData& data, Selected onSelected);
  void SetOptions(const ShapesData& data, Selected onSelected);
  void SetOptions(const PatternsData& data, Selected onSelected);
  void ClearViews();

 private:
  template <class List>
  void SetAll(const List& list, Selected onSelected);
  void AddOptionView(std::shared_ptr<Option> option);
  void OnViewSelected(OptionView& view);
  std::shared_ptr<Option> selected_;
};
