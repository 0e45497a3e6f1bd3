#pragma once
#include <string_view>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/object.h"

// One choice leaves a window per showing: the first button or back press that leaves it is
// passed on, later ones are dropped until the window has been hidden, or pushed on the stack
// again (a panel that stayed shown is shown anew when it is pushed again). The marker sits on
// the window's object, added at its first hand-over.
class WindowHandOver : public engine::Component {
 public:
  // The window an interface element belongs to: the nearest object, from the element up, that
  // is on the open-window stack; the element itself when none is.
  static engine::Object* ScopeOf(engine::Object& element);
  static bool IsHandedOver(const engine::Object& window);
  // True, marking the window, when no choice has left it during this showing.
  static bool TryHandOver(engine::Object& window);
  // A new showing: the window takes a choice again.
  static void Release(engine::Object& window);

  void on_enable() override { handedOver_ = false; }
  void on_disable() override { handedOver_ = false; }

 private:
  bool handedOver_ = false;
};
