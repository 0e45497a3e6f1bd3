#pragma once
// Developer test-group picker: four toggles for the groups A to D of the shared state. Shown,
// it turns on the toggle of the current group; a toggle turned on makes its group current and
// sets the soap-maker button of the knife controller as that group shows it.
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/ui/selectable.h"

class TouchHandler;

class GroupSelection : public engine::Component {
 public:
  engine::Ref<engine::Toggle> A, B, C, D;
  engine::Ref<TouchHandler> touchHandler;

  void on_enable() override;
  void SelectGroupA(engine::Toggle* toggle);
  void SelectGroupB(engine::Toggle* toggle);
  void SelectGroupC(engine::Toggle* toggle);
  void SelectGroupD(engine::Toggle* toggle);
};
