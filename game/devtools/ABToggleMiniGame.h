#pragma once
// Developer switch for the end-of-level reward variants: a dropdown whose value picks one
// variant flag. It survives scene loads and hides its object whenever it is shown.
#include <string>

#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/ui/input_field.h"
#include "engine/ui/selectable.h"

class ABToggleMiniGame : public engine::Component {
 public:
  static engine::Ref<ABToggleMiniGame> instance;

  engine::Ref<engine::Dropdown> abToggle;
  int m_DropdownValue = 0;
  bool _isdoubleCoin = false;
  bool _isflat_minigame = false;
  bool _isknife_minigame = false;
  bool _isflat_large_multipliers = false;
  bool _isknife_large_multipliers = false;
  std::string DropDown;  // text of the chosen option
  engine::Ref<engine::InputField> inputCoins;
  bool defaultParameterValue = false;

  void awake() override;
  void on_enable() override { object().set_active(false); }
  void update() override;
  // Sets the flags for dropdown value `v`.
  void Apply(int v);
};
