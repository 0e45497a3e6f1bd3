#pragma once
// The first-run overlay (the window "CanvasTutorial"): a demo knife sweeps over a soap bar,
// back and forth, replacing the bar at each return, until the player skips it. It is shown on
// a first run (until "is_tutorialDone" is stored); skipping it puts the player's bar on the table.
#include "engine/core/handle.h"
#include "engine/core/object.h"

class WindowManager;

class Tutorial : public engine::Component {
 public:
  static constexpr const char* kDebugLine = "DEBUG:: Native:: Tutorial -> SpawnSoap -> ... CALL SHOW NATIVE";

  // ---- fields (set with the scene) ------------------------------------------------------------
  float tutorialEndPos = 0;
  float tutorialStartPos = 0;
  float playerMovementSpeed = 0;  // units per second
  bool moveDown = false;          // toward tutorialEndPos
  bool moveUp = false;            // back toward tutorialStartPos
  engine::Ref<engine::Object> knife_tutorial, knife_main;
  engine::Ref<engine::Object> canvasMain, backgrnd_tutorial;
  engine::Ref<WindowManager> windowManager;

  Tutorial();

  // Ends the tutorial: the demo bar goes, "is_tutorialDone" = 1 is stored, the game's canvas and
  // knife come back, and the overlay closes. A second skip before the overlay is shown again
  // does nothing (it would otherwise remove the player's bar and close another window).
  void SkipTutorial();
  // Shows the overlay of the shared state ("canvasTutorial") over a hidden game canvas and knife
  // when the stored "is_tutorialDone" is not 1; true when it was shown.
  static bool ShowOnFirstRun();

  void start() override;   // the first frame: the first demo bar
  void update() override;  // the sweep
  void on_enable() override { skipped_ = false; }

 private:
  void SpawnSoap();

  bool skipped_ = false;
};
