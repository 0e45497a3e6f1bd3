#pragma once
#include <string_view>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/object.h"

// What the window stack asks of the level-end controller. GameManager implements it; the
// window manager reaches it through its `gameManager` handle.
class ILevelEndActions {
 public:
  virtual ~ILevelEndActions() = default;
  virtual void NextLevel() = 0;
  virtual void SkipRewardMysteryBox() = 0;
  virtual void TapToContinue() = 0;
  virtual void ContinueBonus() = 0;
  virtual void ContinuePeeling() = 0;
  virtual void EndGlitter() = 0;
  virtual void ContinueSoapEdit() = 0;
  // The results panel (window name "GameOver").
  virtual engine::Object* ResultsPanel() const = 0;
};
