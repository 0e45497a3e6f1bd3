/*
 * Holds the process's one screen state in a function-local static, which the static methods of
 * Screen read and write. Order matters: set_size() puts the safe area back to the whole screen, so
 * a cut-out has to be set after it.
 */
#include "engine/render/screen.h"

#include <algorithm>

namespace engine {

namespace {
struct ScreenState {
  int width = Screen::kDefaultWidth;
  int height = Screen::kDefaultHeight;
  Rect safe_area{0, 0, static_cast<float>(Screen::kDefaultWidth), static_cast<float>(Screen::kDefaultHeight)};
  float dpi = 420;
  ScreenOrientation orientation = ScreenOrientation::Portrait;
};
ScreenState& state() {
  static ScreenState s;
  return s;
}
}  // namespace

int Screen::width() { return state().width; }
int Screen::height() { return state().height; }

void Screen::set_size(int width, int height) {
  auto& s = state();
  // A zero or negative size becomes 1 pixel.
  s.width = std::max(1, width);
  s.height = std::max(1, height);
  s.safe_area = {0, 0, static_cast<float>(s.width), static_cast<float>(s.height)};
}

Rect Screen::safe_area() { return state().safe_area; }

void Screen::set_safe_area(Rect area) {
  // The safe area lies within the screen.
  auto& s = state();
  float x0 = std::clamp(area.x, 0.0f, static_cast<float>(s.width));
  float y0 = std::clamp(area.y, 0.0f, static_cast<float>(s.height));
  // The far edge is taken from the unclamped x, so the part off screen is cut away: on a 1080 wide
  // screen x -20 with width 200 gives 0 to 180. Clamping from x0 keeps the width from going
  // negative.
  float x1 = std::clamp(area.x + std::max(0.0f, area.width), x0, static_cast<float>(s.width));
  float y1 = std::clamp(area.y + std::max(0.0f, area.height), y0, static_cast<float>(s.height));
  s.safe_area = {x0, y0, x1 - x0, y1 - y0};
}

float Screen::dpi() { return state().dpi; }
void Screen::set_dpi(float dpi) { state().dpi = dpi; }
ScreenOrientation Screen::orientation() { return state().orientation; }
void Screen::set_orientation(ScreenOrientation orientation) { state().orientation = orientation; }
void Screen::reset() { state() = ScreenState{}; }

}  // namespace engine
