// Reading the screen back: the camera's background, then what it sees, nearest on top.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/render/screen.h"
#include "engine/render/screen_capture.h"

using namespace engine;

namespace {

// Pixels are stored row after row with three bytes each, so this holds for a three-channel texture
// only. On a screen 40 wide, pixel (20, 40) starts at (40 * 40 + 20) * 3 = 4860.
std::array<int, 3> pixel(const Texture& t, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * t.width + x) * 3;
  return {t.pixels[i], t.pixels[i + 1], t.pixels[i + 2]};
}

TEST(ScreenCapture, TheBackgroundThenTheNearestRendererShowAtEachPixel) {
  Screen::reset();
  Screen::set_size(40, 80);
  Engine engine;
  EXPECT_EQ(read_screen_pixels()->pixels, std::vector<std::uint8_t>(40 * 80 * 3, 0)) << "no camera: black";

  Object* cam = engine.create_object("Main Camera");
  cam->set_tag("MainCamera");
  cam->transform().set_position({0, 0, -10});
  cam->add_component<Camera>()->set_background_color(colors::blue);
  auto quad = [&](const char* name, glm::vec3 at, Color c) {
    Object* o = engine.create_object(name);
    o->transform().set_position(at);
    auto* r = o->add_component<MeshRenderer>();
    r->set_shared_material(std::make_shared<Material>(name));
    r->shared_material()->set_color(c);
    return r;
  };
  // Seen from z -10 this quad is 15 away and the green one 10. It is made four units wide so that
  // red still shows around the green.
  quad("far", {0, 0, 5}, colors::red)->object().transform().set_local_scale({4, 4, 0.1f});
  quad("near", {0, 0, 0}, colors::green);
  engine.run_frames(1);

  auto t = read_screen_pixels();
  ASSERT_EQ(t->width, 40);
  ASSERT_EQ(t->height, 80);
  EXPECT_EQ(t->channels, 3);
  ASSERT_EQ(t->pixels.size(), 40u * 80u * 3u);
  EXPECT_EQ(pixel(*t, 0, 0), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(pixel(*t, 20, 40), (std::array<int, 3>{0, 255, 0})) << "the near one over the far one";
  // World x 1.5 is inside the far quad's half width of 2. Divided by its depth of 15 it gives 0.1,
  // well outside the near quad's 0.5 over about 10.
  const glm::vec3 edge = Camera::main()->world_to_screen_point({1.5f, 0, 5});
  EXPECT_EQ(pixel(*t, static_cast<int>(edge.x), 40), (std::array<int, 3>{255, 0, 0}));
  // The screen size is static, so without this 40 by 80 would carry over.
  Screen::reset();
}

}  // namespace
