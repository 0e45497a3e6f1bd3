#pragma once
// The phone's screen: its size in pixels and the safe area that notches and rounded corners
// leave free. Screen coordinates start at the bottom-left corner, x to the right, y up.
#include <glm/glm.hpp>

namespace engine {

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;

  float x_min() const { return x; }
  float y_min() const { return y; }
  float x_max() const { return x + width; }
  float y_max() const { return y + height; }
  glm::vec2 position() const { return {x, y}; }
  glm::vec2 size() const { return {width, height}; }
  glm::vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  // Edges included on the low side, excluded on the high side.
  bool contains(glm::vec2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

class Screen {
 public:
  static constexpr int kDefaultWidth = 1080;
  static constexpr int kDefaultHeight = 1920;

  static int width();
  static int height();
  // Changing the size resets the safe area to the whole screen.
  static void set_size(int width, int height);
  static Rect safe_area();
  static void set_safe_area(Rect area);
  static float dpi();
  static void set_dpi(float dpi);
  static ScreenOrientation orientation();
  static void set_orientation(ScreenOrientation orientation);
  // Back to a 1080 x 1920 portrait screen with no cut-outs.
  static void reset();
};

}  // namespace engine
