/*
 * Looks up the rectangle and canvas on the object afresh at each call, so neither is cached here
 * and a move to another parent needs no update.
 */
#include "engine/ui/graphic.h"

#include <algorithm>

#include "engine/ui/canvas.h"

namespace engine {

// Called for its side effect: the object gains a rectangle if it has none.
void Graphic::awake() { RectTransform::of(object()); }

Canvas* Graphic::canvas() const { return object().get_component_in_parent<Canvas>(); }

Rect Graphic::screen_rect() const {
  RectTransform* r = rect_transform();
  return r ? r->screen_rect() : Rect{};
}

bool Graphic::is_drawn() const {
  if (!is_active_and_enabled() || object().destroy_pending()) return false;
  Canvas* c = canvas();
  return c && c->is_active_and_enabled();
}

void Image::set_fill_amount(float f) { fill_amount_ = std::clamp(f, 0.0f, 1.0f); }

}  // namespace engine
