#pragma once
// Developer switch for the match-3 test variant: the dropdown picks reward kind and moves. The
// first instance is kept across scene loads and hides its object; a later one removes itself.
#include <string>

#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"

class Match3_Dropdown : public engine::Component {
 public:
  static engine::Ref<Match3_Dropdown> Instance;

  engine::Ref<engine::Dropdown> Match_Dropdown;
  std::string Match_group;  // text of the chosen option
  int Match_DropdownValue = 0;
  std::string RV_FOR_FREE;
  int NUMBER_OF_MOVES = 0;
  bool isDebugActive = true;

  void awake() override;
  void update() override;
  // Writes the reward kind and moves of dropdown value `v`.
  void Apply(int v);
  void DeactivateDebugMenu() { isDebugActive = false; }
};
