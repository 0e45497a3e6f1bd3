/*
 * Counts the time down frame by frame and writes it through FormatTime. The step that reaches zero
 * is still shown; the stop comes in the next update.
 */
#include "game/settings/Timer.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/support/format.h"

void Timer::update() {
  if (!timerIsRunning) return;
  if (timeRemaining > 0) {
    timeRemaining -= engine::Time::delta_time();
    // The last step can fall below 0: -0.01 becomes 0.99 with the added second and reads "00:00".
    DisplayTime(timeRemaining);
  } else {
    timerIsRunning = false;
    timeRemaining = 0;
  }
}

void Timer::DisplayTime(float timeToDisplay) {
  if (engine::Text* text = timeText.get()) text->set_text(FormatTime(timeToDisplay));
}

std::string Timer::FormatTime(float timeToDisplay) {
  double s = static_cast<double>(timeToDisplay) + 1.0;
  // A damaged or absurd time is shown as zero rather than turned into an out-of-range integer.
  if (!std::isfinite(s) || s < 0) s = 0;
  if (s > 1e12) s = 1e12;
  const auto minutes = static_cast<long long>(std::floor(s / 60.0));
  const auto seconds = static_cast<long long>(std::floor(std::fmod(s, 60.0)));
  return fmt::format("{:02}:{:02}", minutes, seconds);
}
