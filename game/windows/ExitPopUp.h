#pragma once
// The exit popup that the back key opens on an empty window stack, and the registration of the
// window content: the popup's template and the connectivity resources with the service layer's
// reachability test.
#include "engine/core/event.h"
#include "engine/core/object.h"

class WindowManager;

// On the exit popup's root: "btn_exit" quits the game, "btn_cancel" closes the popup, both
// through the scene's window manager (the object "WindowManager").
class ExitPopUp : public engine::Component {
 public:
  static constexpr const char* kTemplate = "windows/ExitPopUp";
  static constexpr const char* kObjectName = "ExitPopUp";

  void awake() override;
  void OnExitClicked();
  void OnCancelClicked();

 private:
  static WindowManager* FindWindowManager();
  engine::Subscription exit_, cancel_;
};

// Registers the template ExitPopUp::kTemplate (built hidden: the window manager shows it) and
// the connectivity content, and points the connectivity checker at the service layer's
// reachability test. Call it with the rest of the game's content, before the start-up scene.
void register_window_content();
