#pragma once
// The program-wide stack of open windows (popups and panels of the main scene) and the phone's
// back key. The back key is offered to the native service layer first; only when the layer
// declines does the stack act, by the object name of the window on top:
//
//   top of the stack           action
//   (empty)                    open the exit popup
//   "CanvasTutorial"           skip the tutorial
//   "QVPRateUsCanvas(Clone)"   "later" on the rate-us dialog
//   "PriceMachine"             close the key chest, only while it may close
//   "GameOver"                 continue (box not due) or skip the mystery box (box due)
//   "mystery_box"              leave the opened box
//   "btn_bonusContinue", "panel_bonusLevel"      continue after a bonus level
//   "btn_peelingContinue"      continue after a peeling level
//   "btn_glitterContinue"      continue after a glitter level
//   "panel_soapEditLevel"      continue after the designed bar
//   "canvas_soapEditor"        nothing while the soap maker is shown (it is left by its steps)
//   any other name             close the top window
//
// The level-end windows all get a continue of their own: they are opened with the knife
// switched off and no next level asked for, so simply closing one would leave the game with
// nothing to play. A back press handed to the level-end controller is passed on once per
// showing of its window (see WindowHandOver): presses during the fade that follows are dropped.
#include <string_view>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "game/windows/ILevelEndActions.h"

namespace Wexmoor::QVPlugins {
class QVPRateUsCanvas;
}
class Tutorial;

class WindowManager : public engine::Component {
 public:
  static constexpr const char* kObjectName = "WindowManager";

  // The open-window stack, program-wide; the last element is the top. The same object may be
  // on it more than once. Other components may read and edit it directly.
  static std::vector<engine::Ref<engine::Object>> list_openWindows;

  // ---- fields (set with the scene) ------------------------------------------------------------
  engine::Ref<engine::Object> exitPopUp;
  engine::Ref<engine::Component> gameManager;  // the level-end controller, an ILevelEndActions
  engine::Ref<engine::Object> interstitial;    // held, not used
  engine::Ref<Wexmoor::QVPlugins::QVPRateUsCanvas> rateUs;  // the rate-us dialog last closed by the back key
  engine::Ref<Tutorial> tutorial;

  WindowManager();

  // Shows the window and pushes it (a null window is refused with an error line).
  static void AddWindow(engine::Object* window);
  // Hides the top window and pops it; nothing on an empty stack.
  static void RemoveWindow();
  static void CloseWindow() { RemoveWindow(); }
  // Closes this window, wherever it is on the stack: hides it and removes its topmost
  // occurrence. A step that leaves its own window uses this, so that whatever was opened over
  // it (the settings, say) stays open. A window that is not on the stack is hidden all the same.
  static void RemoveWindow(engine::Object* window);
  // Bound to close buttons: removes the window's first occurrence and hides it when it is on
  // the stack (otherwise the window is left as it is); then, unless the results panel is
  // shown, shows the native campaign at "mainScreen" when the campaign event is enabled.
  void CloseMe(engine::Object* window);
  // Bound to the exit popup's button: quits the application.
  void ExitGame();

  // The routing of one back press the native layer declined (see the table above).
  void OnBack();

  // Shows the tutorial on a first run (see Tutorial::ShowOnFirstRun).
  void start() override;
  void update() override;

  // Helpers over the stack.
  static engine::Object* Top();  // null on an empty stack
  static bool IsOpen(const engine::Object* window);
  // Removes the window's first occurrence without hiding it; false when it is not on the stack.
  static bool RemoveFromList(const engine::Object* window);
  // Forgets the stack (a new run of the game).
  static void Reset() { list_openWindows.clear(); }

 private:
  ILevelEndActions* LevelEnd() const;
  // Hands the press to the level-end controller once per showing of the top window.
  void HandToLevelEnd(engine::Object& top, void (ILevelEndActions::*action)());
  static void DropDestroyed();
};
