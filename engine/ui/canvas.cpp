/*
 * Keeps a process-wide list of enabled canvases, sorts it for drawing, and answers whether canvas
 * groups let an object take hits or interaction. The list holds plain pointers, so both disabling
 * and destruction remove the canvas.
 */
#include "engine/ui/canvas.h"

#include <algorithm>

namespace engine {

namespace {
std::vector<Canvas*>& canvas_list() {
  static std::vector<Canvas*> list;
  return list;
}
std::uint64_t next_sequence = 1;
}  // namespace

Canvas::~Canvas() { std::erase(canvas_list(), this); }

void Canvas::on_enable() {
  // Enabling again takes a new number, which moves the canvas above others of its sort order.
  enable_sequence_ = next_sequence++;
  auto& list = canvas_list();
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void Canvas::on_disable() { std::erase(canvas_list(), this); }

std::vector<Canvas*> Canvas::canvases_in_draw_order() {
  std::vector<Canvas*> out;
  for (Canvas* c : canvas_list())
    if (c->is_active_and_enabled() && !c->object().destroy_pending()) out.push_back(c);
  std::sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) {
    if (a->sort_order_ != b->sort_order_) return a->sort_order_ < b->sort_order_;
    return a->enable_sequence_ < b->enable_sequence_;
  });
  return out;
}

// Walks from the object up to the root; one enabled blocking group anywhere on the way decides,
// and a group further down cannot override it.
bool CanvasGroup::allows_raycasts(const Object& object) {
  for (const Object* o = &object; o; o = o->parent())
    for (CanvasGroup* g : o->get_components<CanvasGroup>())
      if (g->enabled() && !g->blocks_raycasts_) return false;
  return true;
}

bool CanvasGroup::allows_interaction(const Object& object) {
  for (const Object* o = &object; o; o = o->parent())
    for (CanvasGroup* g : o->get_components<CanvasGroup>())
      if (g->enabled() && !g->interactable_) return false;
  return true;
}

}  // namespace engine
