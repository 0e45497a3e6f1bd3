#pragma once
// A popup loaded from the engine's resources by path and closed with an animation. The popup's
// template carries this component on its root, an animator with the state "close" and,
// usually, a close control bound to OnCloseClicked.
#include <memory>
#include <string>
#include <string_view>

#include "engine/anim/animator.h"
#include "engine/async/task.h"
#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"

namespace Game::Common {

class CommonPopup : public engine::Component {
 public:
  engine::Ref<engine::Animator> animator;  // set with the template; holds the state "close"
  engine::Event<> OnCloseClickedEvent;     // raised by OnCloseClicked

  // Loads the template at `resPath` asynchronously; when the load completes (on the main thread,
  // in a later part of the frame) it creates an instance, keeps it across scene loads and
  // completes with its popup component. A path without a template, or a template without a
  // popup component on its root, fails the task with an error line (and leaves nothing behind).
  static engine::Task<engine::Ref<CommonPopup>> CreateAsync(std::string resPath);

  // Raises OnCloseClickedEvent when it has listeners.
  void OnCloseClicked();

  // Plays "close" on the waiter's host, waits for its end, then destroys the popup's object.
  // A close asked for while one runs joins it: the popup closes and is destroyed once.
  engine::Task<void> CloseAsync();
  bool IsClosing() const { return closing_.valid(); }

 private:
  static engine::Task<void> RunClose(engine::Ref<CommonPopup> self, engine::Ref<engine::Animator> animator);

  engine::Task<void> closing_;
};

}  // namespace Game::Common
