/*
 * Turns a press into a ray cast and calls PopBubble on the bubble it hits, staying idle until it
 * has settings with tapToPop on.
 */
#include "game_features/bubbles/BubblePopper.h"

#include <limits>

#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "game_features/bubbles/BubbleController.h"

void BubblePopper::update() {
  if (!data || !data->IsTapToPop() || !engine::Input::get_mouse_button_down(0)) return;
  engine::Camera* cam = engine::Camera::main();
  const std::uint32_t mask = engine::Physics::get_mask({LAYER_NAME});
  // Without a main camera there is no ray to cast, and a mask of 0 leaves no layer to hit.
  if (!cam || mask == 0) return;
  const engine::Ray ray = cam->screen_point_to_ray(glm::vec2(engine::Input::mouse_position()));
  engine::RaycastHit hit;
  if (!engine::Physics::raycast(ray.origin, ray.direction, std::numeric_limits<float>::infinity(), mask, &hit)) return;
  if (!hit.collider) return;
  // The lookup works because the collider and the BubbleController sit on the same child object,
  // not on the template's root.
  if (auto* bubble = hit.collider->object().get_component<BubbleController>()) bubble->PopBubble();
}
