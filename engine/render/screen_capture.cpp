/*
 * Paints a picture of the screen on the CPU by the painter's method. Each renderer the camera sees
 * is reduced to the screen rectangle around its projected bounding box, the rectangles are sorted
 * by distance, and fill() lays them over the background so that nearer ones cover farther ones.
 */
#include "engine/render/screen_capture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/render/screen.h"

namespace engine {
namespace {

// Clamped before scaling, so the cast cannot wrap; 0.5 gives 127.5, rounded to 128.
std::uint8_t channel(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Fills x0 to x1 and y0 to y1, the high ends excluded, after clipping to the texture; a rectangle
// wholly outside leaves both loops empty.
void fill(Texture& t, int x0, int y0, int x1, int y1, Color c) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, t.width);
  y1 = std::min(y1, t.height);
  const std::uint8_t rgb[3] = {channel(c.r), channel(c.g), channel(c.b)};
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* row = t.pixels.data() + static_cast<std::size_t>(y) * t.width * 3;
    for (int x = x0; x < x1; ++x) std::copy(rgb, rgb + 3, row + static_cast<std::size_t>(x) * 3);
  }
}

}  // namespace

std::shared_ptr<Texture> read_screen_pixels(const Camera* camera) {
  auto t = std::make_shared<Texture>();
  t->name = "ScreenCapture";
  t->width = Screen::width();
  t->height = Screen::height();
  t->channels = 3;
  t->pixels.assign(static_cast<std::size_t>(t->width) * t->height * 3, 0);
  if (!camera) camera = Camera::main();
  if (!camera) return t;
  fill(*t, 0, 0, t->width, t->height, camera->background_color());

  struct Drawn {
    float distance;
    Rect rect;
    Color color;
  };
  std::vector<Drawn> drawn;
  const glm::vec3 eye = camera->object().transform().position();
  for (Renderer* r : Renderer::all_renderers()) {
    if (!r->enabled() || !r->object().active_in_hierarchy() || !camera->shows_layer(r->object().layer())) continue;
    const Bounds b = r->bounds();
    if (!camera->can_see(b)) continue;
    auto material = r->shared_material();
    if (!material) continue;
    // Starts inside out, so a box with no corner in front of the camera keeps lo above hi and is
    // dropped below.
    glm::vec2 lo(INFINITY), hi(-INFINITY);
    for (int i = 0; i < 8; ++i) {
      // The three low bits of i pick the signs: i = 5 is +x, -y, +z.
      const glm::vec3 corner = b.center + glm::vec3(i & 1 ? b.extents.x : -b.extents.x, i & 2 ? b.extents.y : -b.extents.y,
                                                    i & 4 ? b.extents.z : -b.extents.z);
      const glm::vec3 s = camera->world_to_screen_point(corner);
      if (s.z <= 0) continue;  // behind the camera
      lo = glm::min(lo, glm::vec2(s));
      hi = glm::max(hi, glm::vec2(s));
    }
    if (lo.x > hi.x || lo.y > hi.y) continue;
    drawn.push_back({glm::length(b.center - eye), {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y}, material->color()});
  }
  // Stable, so at equal distance the renderer created later is painted on top.
  std::stable_sort(drawn.begin(), drawn.end(), [](const Drawn& a, const Drawn& b) { return a.distance > b.distance; });
  for (const Drawn& d : drawn)
    fill(*t, static_cast<int>(std::floor(d.rect.x_min())), static_cast<int>(std::floor(d.rect.y_min())),
         static_cast<int>(std::ceil(d.rect.x_max())), static_cast<int>(std::ceil(d.rect.y_max())), d.color);
  return t;
}

}  // namespace engine
