/*
 * Turns an object's position, scale, size and pivot into a screen rectangle, and places an object
 * from such a rectangle.
 */
#include "engine/ui/rect_transform.h"

#include <cmath>

namespace engine {

Rect RectTransform::screen_rect() const {
  const glm::vec3 p = transform().position();
  const glm::vec3 s = transform().lossy_scale();
  // The absolute value keeps a mirrored (negative) scale from giving a negative width or height.
  const float w = size_.x * std::abs(s.x), h = size_.y * std::abs(s.y);
  // Position (200, 100), size 100 by 50, scale 2 and a central pivot give a 200 by 100 rectangle
  // with its corner at (100, 50).
  return {p.x - pivot_.x * w, p.y - pivot_.y * h, w, h};
}

void RectTransform::set_screen_rect(Rect r) {
  size_ = {std::max(0.0f, r.width), std::max(0.0f, r.height)};
  glm::vec3 p = transform().position();
  // The pivot point moves in x and y; the depth is kept.
  transform().set_position({r.x + pivot_.x * size_.x, r.y + pivot_.y * size_.y, p.z});
  transform().set_local_scale(glm::vec3(1.0f));
}

RectTransform& RectTransform::of(Object& object) {
  if (auto* r = object.get_component<RectTransform>()) return *r;
  return *object.add_component<RectTransform>();
}

Object* create_ui_element(Object* parent, const char* name, Rect rect) {
  Object* o = parent->create_child(name);
  RectTransform::of(*o).set_screen_rect(rect);
  return o;
}

}  // namespace engine
