#pragma once
// Developer switch: runs its scene-configured actions every time it is shown.
#include <string_view>

#include "engine/core/event.h"
#include "engine/core/object.h"

class ABToggle : public engine::Component {
 public:
  engine::Event<> OnAbAction;
  bool defaultParameterValue = false;

  void on_enable() override { OnAbAction.raise(); }
  void DisableOnParameterTrue(std::string_view /*name*/) {}
  void DisableOnParameterFalse(std::string_view /*name*/) {}
};
