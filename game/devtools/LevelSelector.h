#pragma once
// Developer level picker: 120 numbered buttons; a pick sets the level counters one below the
// picked level and completes the current bar, which brings them to the picked level. The saved
// record never goes back to a lower level, so a pick below the saved level changes nothing and
// says so in `txt_message`.
#include <string>
#include <string_view>

#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"

class LevelSelector : public engine::Component {
 public:
  static constexpr int kLevels = 120;
  // The button template: a numbered button with a text child.
  std::string buttonTemplate;
  engine::Ref<engine::Object> panel;  // parent of the buttons
  engine::Ref<engine::Text> txt_message;

  LevelSelector();
  void start() override;

  void SelectLevel(std::string_view label);
  void SelectSpecialLevel(std::string_view label) { SelectLevel(label); }
};
