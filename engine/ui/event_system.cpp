#include "engine/ui/event_system.h"

#include <algorithm>

#include "engine/input/input.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"

namespace engine {

namespace {
std::vector<EventSystem*>& system_list() {
  static std::vector<EventSystem*> list;
  return list;
}

void collect(const Object& o, const Canvas& canvas, glm::vec2 p, std::vector<Graphic*>& out) {
  if (!o.active_in_hierarchy() || o.destroy_pending()) return;
  // One look at the components: the object's first canvas, when it is another enabled one,
  // draws the object on its own, and what was taken from it is given back.
  const std::size_t before = out.size();
  bool canvas_seen = false;
  for (auto& ref : o.components()) {
    Component* c = ref.get();
    if (!canvas_seen)
      if (Canvas* own = component_cast<Canvas>(c)) {
        canvas_seen = true;
        if (own != &canvas && own->enabled()) {
          out.resize(before);
          return;
        }
        continue;
      }
    if (Graphic* g = component_cast<Graphic>(c); g && g->enabled() && g->raycast_target() && g->screen_rect().contains(p) && CanvasGroup::allows_raycasts(o)) out.push_back(g);
  }
  for (auto& child : o.children()) collect(*child, canvas, p, out);
}

// The nearest object at or above the hit that handles pointer events.
Object* handler_object(Object* hit) {
  for (Object* o = hit; o; o = o->parent())
    for (auto& c : o->components())
      if (c->is_active_and_enabled() && component_cast<PointerHandler>(c.get())) return o;
  return nullptr;
}

// Pointer events reach started handlers only: one made this frame hears nothing before its
// start() has run.
template <class F>
void each_handler(Object* o, const char* callback, F&& f) {
  Ref<Object> owner(o);
  for (std::size_t i = 0; owner && i < owner->components().size(); ++i) {
    Component* c = owner->components()[i].get();
    if (!c->is_active_and_enabled() || !c->started()) continue;
    if (auto* h = component_cast<PointerHandler>(c)) run_callback(*c, callback, [&] { f(*h); });
  }
}
}  // namespace

EventSystem::~EventSystem() { std::erase(system_list(), this); }

void EventSystem::on_enable() {
  auto& list = system_list();
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void EventSystem::on_disable() {
  std::erase(system_list(), this);
  pressed_.reset();
}

EventSystem* EventSystem::current() {
  for (EventSystem* e : system_list())
    if (e->is_active_and_enabled() && !e->object().destroy_pending()) return e;
  return nullptr;
}

namespace {
// The graphics under p canvas by canvas, the top canvas first, each canvas's in drawing order
// (its last is on top); `take` returns true to stop.
template <class F>
void hits_by_canvas(glm::vec2 p, F&& take) {
  std::vector<Graphic*> in_canvas;
  auto canvases = Canvas::canvases_in_draw_order();
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
    in_canvas.clear();
    collect((*it)->object(), **it, p, in_canvas);
    if (take(in_canvas)) return;
  }
}
}  // namespace

std::vector<Graphic*> EventSystem::raycast_all(glm::vec2 p) const {
  std::vector<Graphic*> out;
  hits_by_canvas(p, [&](const std::vector<Graphic*>& in_canvas) {
    out.insert(out.end(), in_canvas.rbegin(), in_canvas.rend());  // drawn last is on top
    return false;
  });
  return out;
}

Graphic* EventSystem::hit_test(glm::vec2 p) const {
  Graphic* top = nullptr;
  hits_by_canvas(p, [&](const std::vector<Graphic*>& in_canvas) {
    if (!in_canvas.empty()) top = in_canvas.back();
    return top != nullptr;
  });
  return top;
}

bool EventSystem::is_pointer_over_game_object() const {
  return Input::pointer_present() && hit_test(glm::vec2(Input::mouse_position())) != nullptr;
}

void EventSystem::process_pointer(bool down, bool up, glm::vec2 position) {
  PointerEventData data;
  data.position = position;
  if (down) {
    press_position_ = position;
    data.press_position = position;
    Graphic* hit = hit_test(position);
    Object* target = hit ? handler_object(&hit->object()) : nullptr;
    pressed_ = target;
    if (target) each_handler(target, "on_ui_pointer_down", [&](PointerHandler& h) { h.on_ui_pointer_down(data); });
  } else if (up) {
    data.press_position = press_position_;
    Object* target = pressed_.get();
    pressed_.reset();
    if (!target) return;
    each_handler(target, "on_ui_pointer_up", [&](PointerHandler& h) { h.on_ui_pointer_up(data); });
    Graphic* hit = hit_test(position);
    if (hit && handler_object(&hit->object()) == target)
      each_handler(target, "on_ui_pointer_click", [&](PointerHandler& h) { h.on_ui_pointer_click(data); });
  }
}

}  // namespace engine
