/*
 * Turns a driver's per-frame snapshot into pointer, touch and key state, then sends presses, drags
 * and releases to the interface and to scene objects. on_input runs this in a fixed order:
 * read_driver replaces the frame state, the current event system gets the pointer, and
 * dispatch_to_colliders goes last. The static Input functions read the same fields, so their
 * answers hold until the next input step. Reads answer with defaults when no system is installed,
 * while setters install one.
 */
#include "engine/input/input.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/input/physics_pointer.h"
#include "engine/render/camera.h"
#include "engine/ui/event_system.h"

namespace engine {

namespace {
InputSystem* system_or_null() { return find_installed_system<InputSystem>(); }
// A key outside the enum's range shares slot 0, the slot of None, so the key vectors are not
// indexed past their end.
std::size_t key_index(Key key) {
  auto i = static_cast<std::size_t>(key);
  return i < static_cast<std::size_t>(Key::Count) ? i : 0;
}
}  // namespace

// ---- static reads -------------------------------------------------------------------------

void Input::set_driver(std::shared_ptr<InputDriver> driver) { installed_system<InputSystem>().driver_ = std::move(driver); }
// Uses the lookup that does not install, so asking for the driver never adds a system to the
// engine.
InputDriver* Input::driver() {
  auto* s = system_or_null();
  return s ? s->driver_.get() : nullptr;
}
void Input::set_pointer_raycaster(std::shared_ptr<PointerRaycaster> raycaster) {
  installed_system<InputSystem>().raycaster_ = std::move(raycaster);
}
PointerRaycaster* Input::pointer_raycaster() {
  auto* s = system_or_null();
  return s ? s->raycaster_.get() : nullptr;
}
void Input::set_ui_blocks_colliders(bool blocks) { installed_system<InputSystem>().ui_blocks_colliders_ = blocks; }
bool Input::ui_blocks_colliders() {
  auto* s = system_or_null();
  return s && s->ui_blocks_colliders_;
}

bool Input::get_mouse_button(int button) {
  auto* s = system_or_null();
  return s && button == 0 && s->pointer_held_;
}
bool Input::get_mouse_button_down(int button) {
  auto* s = system_or_null();
  return s && button == 0 && s->pointer_down_;
}
bool Input::get_mouse_button_up(int button) {
  auto* s = system_or_null();
  return s && button == 0 && s->pointer_up_;
}
glm::vec3 Input::mouse_position() {
  auto* s = system_or_null();
  return s ? glm::vec3(s->pointer_position_, 0.0f) : glm::vec3(0.0f);
}
bool Input::pointer_present() {
  auto* s = system_or_null();
  return s && s->pointer_held_;
}
int Input::touch_count() {
  auto* s = system_or_null();
  return s ? static_cast<int>(s->touches_.size()) : 0;
}
Touch Input::get_touch(int index) {
  auto* s = system_or_null();
  if (!s || index < 0 || index >= static_cast<int>(s->touches_.size())) return {};
  return s->touches_[static_cast<std::size_t>(index)];
}
bool Input::get_key(Key key) {
  auto* s = system_or_null();
  return s && key != Key::None && s->keys_held_[key_index(key)];
}
bool Input::get_key_down(Key key) {
  auto* s = system_or_null();
  return s && key != Key::None && s->keys_down_[key_index(key)];
}
bool Input::get_key_up(Key key) {
  auto* s = system_or_null();
  return s && key != Key::None && s->keys_up_[key_index(key)];
}
// A held pointer counts as a key here, so a touch alone makes this true.
bool Input::any_key() {
  auto* s = system_or_null();
  return s && (s->pointer_held_ || std::find(s->keys_held_.begin(), s->keys_held_.end(), true) != s->keys_held_.end());
}
bool Input::any_key_down() {
  auto* s = system_or_null();
  return s && (s->pointer_down_ || std::find(s->keys_down_.begin(), s->keys_down_.end(), true) != s->keys_down_.end());
}
Object* Input::pointer_target() {
  auto* s = system_or_null();
  return s ? s->pointer_target_.get() : nullptr;
}

// ---- the input step -----------------------------------------------------------------------

void InputSystem::on_engine_shutdown() {
  driver_.reset();
  raycaster_.reset();
  pointer_target_.reset();
}

// Without a driver the snapshot stays empty, which reads as everything lifted: held fingers end
// and held keys come up in this frame.
void InputSystem::read_driver() {
  InputSnapshot snap;
  if (driver_) driver_->poll(snap);

  // Touches: a finger that was there before moved or stood still; a new one began; one
  // that went away ended this frame.
  touches_.clear();
  for (auto& f : snap.fingers) {
    Touch t;
    t.finger_id = f.id;
    t.position = f.position;
    // Fingers are matched by id, not by place in the list. Finger 3 going from (10, 10) to (13,
    // 10) gets delta (3, 0) and Moved; the same position again gives Stationary.
    auto prev = std::find_if(previous_fingers_.begin(), previous_fingers_.end(), [&](auto& p) { return p.id == f.id; });
    if (prev == previous_fingers_.end()) {
      t.phase = TouchPhase::Began;
    } else {
      t.delta_position = f.position - prev->position;
      t.phase = t.delta_position == glm::vec2(0.0f) ? TouchPhase::Stationary : TouchPhase::Moved;
    }
    touches_.push_back(t);
  }
  // An ended touch still counts in touch_count for this one frame, at its last position. It is
  // gone in the next, because previous_fingers_ no longer holds it.
  for (auto& p : previous_fingers_)
    if (std::none_of(snap.fingers.begin(), snap.fingers.end(), [&](auto& f) { return f.id == p.id; })) {
      Touch t;
      t.finger_id = p.id;
      t.position = p.position;
      t.phase = TouchPhase::Ended;
      touches_.push_back(t);
    }

  const bool was_held = pointer_held_;
  pointer_held_ = !snap.fingers.empty();
  // Written only while held, so the release is reported at the last touched point.
  if (pointer_held_) pointer_position_ = snap.fingers.front().position;
  // The edges compare this frame with the last one and cover all fingers together: if the first of
  // two lifts, the pointer stays held and takes the position of the other, with no up or down.
  pointer_down_ = pointer_held_ && !was_held;
  pointer_up_ = !pointer_held_ && was_held;
  previous_fingers_ = snap.fingers;

  std::vector<bool> now(keys_held_.size(), false);
  for (Key k : snap.keys)
    if (k != Key::None) now[key_index(k)] = true;
  // Both edges need last frame's keys_held_, so it is replaced only after this loop.
  for (std::size_t i = 0; i < now.size(); ++i) {
    keys_down_[i] = now[i] && !keys_held_[i];
    keys_up_[i] = !now[i] && keys_held_[i];
  }
  keys_held_ = std::move(now);
}

Object* InputSystem::collider_under_pointer() const {
  static PhysicsPointerRaycaster physics;
  PointerRaycaster* caster = raycaster_ ? raycaster_.get() : &physics;
  std::vector<Camera*> cameras = Camera::all_cameras();
  // Cameras of greater depth are asked first; the stable sort keeps the given order among equal
  // depths.
  std::stable_sort(cameras.begin(), cameras.end(), [](Camera* a, Camera* b) { return a->depth() > b->depth(); });
  for (Camera* c : cameras) {
    if (!c->pixel_rect().contains(pointer_position_)) continue;
    Ray ray = c->screen_point_to_ray(pointer_position_);
    // Clears bit 2 of the camera's mask, so a mask of 0xFF becomes 0xFB.
    std::uint32_t mask = c->culling_mask() & ~(1u << Input::kIgnoreRaycastLayer);
    // The ray is as long as the camera's clip range: near 0.5 and far 100 give 99.5.
    auto hit = caster->raycast(ray, c->far_clip_plane() - c->near_clip_plane(), mask);
    // An inactive or dying object is passed over, and the search goes on with the next camera, not
    // further along the same ray.
    if (hit && hit->object && hit->object->active_in_hierarchy() && !hit->object->destroy_pending()) return hit->object;
  }
  return nullptr;
}

namespace {
// Like a message by name: every started component of the object hears it, enabled or not, as
// long as the object is active.
template <class F>
void each_component(Object* target, const char* callback, F&& f) {
  // A callback may destroy or deactivate the object or change its components, so the owner, its
  // active state and the component count are checked again before each step.
  Ref<Object> owner(target);
  for (std::size_t i = 0; owner && owner->active_in_hierarchy() && i < owner->components().size(); ++i) {
    Component& c = *owner->components()[i];
    if (c.started()) run_callback(c, callback, [&] { f(c); });
  }
}
}  // namespace

void InputSystem::dispatch_to_colliders() {
  if (pointer_down_) {
    // Cleared first, so a press that is blocked or hits nothing leaves no target, and the drags
    // and release that follow reach no collider.
    pointer_target_.reset();
    if (ui_blocks_colliders_)
      if (EventSystem* es = EventSystem::current(); es && es->hit_test(pointer_position_)) return;
    Object* hit = collider_under_pointer();
    if (!hit) return;
    pointer_target_ = hit;
    each_component(hit, "on_pointer_down", [](Component& c) { c.on_pointer_down(); });
  } else if (pointer_held_) {
    // The press frame takes the branch above, so the first drag comes one frame after the press.
    // The target is kept even when the pointer has moved off it.
    if (Object* t = pointer_target_.get()) each_component(t, "on_pointer_drag", [](Component& c) { c.on_pointer_drag(); });
  } else if (pointer_up_) {
    Object* t = pointer_target_.get();
    // Cleared before the callbacks run, so pointer_target() is already null inside on_pointer_up.
    pointer_target_.reset();
    if (t) each_component(t, "on_pointer_up", [](Component& c) { c.on_pointer_up(); });
  }
}

void InputSystem::on_input() {
  read_driver();
  if (pointer_down_ || pointer_held_ || pointer_up_)
    if (EventSystem* es = EventSystem::current()) es->process_pointer(pointer_down_, pointer_up_, pointer_position_);
  dispatch_to_colliders();
}

}  // namespace engine
