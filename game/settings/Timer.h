#pragma once
// A countdown shown as "mm:ss" (the timed reward event's widget uses it). While running it
// counts `timeRemaining` down by the frame time and shows it; at zero it stops, and the text
// keeps the last value it showed.
#include <string>

#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"

class Timer : public engine::Component {
 public:
  float timeRemaining = 0;  // seconds
  bool timerIsRunning = false;
  engine::Ref<engine::Text> timeText;

  void update() override;
  // Shows `timeToDisplay` in timeText.
  void DisplayTime(float timeToDisplay);
  // The shown form of a time: one second is added, then whole minutes and seconds, each with
  // at least two digits ("01:06" for 65.5). Values that are not finite or below -1 show
  // "00:00".
  static std::string FormatTime(float timeToDisplay);
};
