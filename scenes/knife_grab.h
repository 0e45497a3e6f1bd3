#pragma once
// Where a finger must go to move the knife: the screen point of the knife's grab handle, and
// the finger's screen point that sends the knife to a given (x, z) on the table. The knife
// moves twice as far as the finger in x and as far in z. Used by the autoplay and scene tests.
#include <glm/glm.hpp>

#include "engine/core/object.h"
#include "engine/input/scripted_finger.h"
#include "engine/render/camera.h"
#include "scenes/main_scene.h"
#include "game/knife/TouchHandler.h"

namespace main_scene {

struct KnifeGrab {
  glm::vec2 press{0.0f};
  glm::vec3 offset{0.0f};
  float depth = 0;

  // The grab as the knife stands now.
  static KnifeGrab of(const engine::Object& knife, const TouchHandler& handler, const engine::Camera& cam) {
    KnifeGrab g;
    g.press = engine::ScriptedFinger::screen_point(cam, knife.transform().transform_point(kHandleCenter));
    const glm::vec3 r = handler.targetpos;
    g.depth = cam.world_to_screen_point(r).z;
    g.offset = r - cam.screen_to_world_point({g.press.x, g.press.y, g.depth});
    return g;
  }

  // The finger's screen point that sends the knife to (x, z).
  glm::vec2 finger_for(const engine::Camera& cam, float x, float z) const {
    const glm::vec3 c = cam.transform().position(), f = cam.transform().forward();
    glm::vec3 w{x / 2 - offset.x, 0.0f, z - offset.z};
    w.y = c.y + (depth - f.x * (w.x - c.x) - f.z * (w.z - c.z)) / f.y;
    return glm::vec2(cam.world_to_screen_point(w));
  }
};

}  // namespace main_scene
