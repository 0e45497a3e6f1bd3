/*
 * Casts one ray from the main camera at start to report a material colour, and on the space key
 * runs a routine that copies the finished frame into a texture for the display.
 */
#include "game/devtools/ReadPixels.h"

#include <fmt/format.h>

#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/screen_capture.h"
#include "engine/support/log.h"

std::string ReadPixels::ColorText(engine::Color c) {
  return fmt::format("RGBA({:.3f}, {:.3f}, {:.3f}, {:.3f})", c.r, c.g, c.b, c.a);
}

void ReadPixels::start() {
  engine::Camera* camera = engine::Camera::main();
  if (!camera) return;
  const engine::Transform& t = camera->object().transform();
  engine::RaycastHit hit;
  if (!engine::Physics::raycast(t.position(), t.forward(), kProbeDistance, engine::kAllLayers, &hit) || !hit.collider)
    return;
  auto* renderer = hit.collider->object().get_component<engine::Renderer>();
  auto material = renderer ? renderer->shared_material() : nullptr;
  if (!material) return;
  const std::string colour = ColorText(material->color());
  engine::log::info("Object colour: " + colour);
  if (engine::Text* label = text.get()) label->set_text(colour);
}

void ReadPixels::update() {
  if (engine::Input::get_key_down(engine::Key::Space)) grab = true;
  // grab stays true until the routine ends, so without waiting_ a second routine would start on
  // the next frame.
  if (grab && !waiting_) {
    waiting_ = true;
    start_routine(GrabAfterRender());
  }
}

engine::Routine ReadPixels::GrabAfterRender() {
  // The screen is read after the frame is drawn; update() runs too early for that.
  co_yield engine::EndOfFrame{};
  grabbed = engine::read_screen_pixels();
  if (engine::Renderer* display = m_Display.get())
    if (auto material = display->material()) material->set_main_texture(grabbed);
  grab = false;
  waiting_ = false;
}
