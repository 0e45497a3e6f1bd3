/*
 * Keeps the object tree working: world transforms, component activation, re-parenting and messages
 * by name. World values are computed from the parent chain on each read, so moving a parent needs
 * no update of its children. Activation has two steps: the combined active flags of a subtree are
 * refreshed first, then awake, on_enable and on_disable run, with flags on the component that keep
 * awake to one run and the other two in pairs. Callbacks may change the tree, so the loops that
 * run them go by index. Delayed calls and routines are passed on to the engine.
 */
#include "engine/core/object.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/async/main_context.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/support/log.h"

namespace engine {

// ---- Transform ----------------------------------------------------------------------------

namespace {

// The rightmost factor acts first: z, then x, then y. quat_to_euler takes the matrix apart in this
// same order, so the two must change together.
glm::quat euler_to_quat(glm::vec3 degrees) {
  glm::vec3 r = glm::radians(degrees);
  glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
  glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
  glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
  return glm::normalize(qy * qx * qz);
}

// Brings an angle into the range from 0 up to but not including 360. fmod keeps the sign, so -450
// becomes -90 and then 270; a tiny negative such as -0.00001 would round to 360 and is returned as
// 0.
float wrap_degrees(float d) {
  d = std::fmod(d, 360.0f);
  if (d < 0) d += 360.0f;
  if (d >= 360.0f - 1e-4f) d = 0;
  return d;
}

glm::vec3 quat_to_euler(glm::quat q) {
  glm::mat3 m = glm::mat3_cast(q);
  // m[col][row]; the rotation is Ry * Rx * Rz.
  float sx = std::clamp(-m[2][1], -1.0f, 1.0f);
  // The clamp keeps rounding from pushing asin out of its domain into NaN. asin covers only -90 to
  // 90 degrees, so a rotation set as (120, 0, 0) reads back as the equal rotation (60, 180, 180).
  float x = std::asin(sx);
  float y, z;
  if (std::abs(sx) < 0.99999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // With x at 90 or -90 degrees, y and z turn about the same axis and only their combination can
    // be recovered. It all goes into y: (90, 30, 10) reads back as (90, 20, 0).
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  glm::vec3 d = glm::degrees(glm::vec3(x, y, z));
  return {wrap_degrees(d.x), wrap_degrees(d.y), wrap_degrees(d.z)};
}

}  // namespace

glm::vec3 Transform::local_euler_angles() const { return quat_to_euler(local_rotation_); }
void Transform::set_local_euler_angles(glm::vec3 degrees) { local_rotation_ = euler_to_quat(degrees); }

// Built column by column: the same numbers as translate * rotate * scale without the full
// matrix products (their extra terms are all zero).
glm::mat4 Transform::local_matrix() const {
  const glm::mat3 r = glm::mat3_cast(local_rotation_);
  glm::mat4 m(0.0f);
  m[0] = glm::vec4(r[0] * local_scale_.x, 0.0f);
  m[1] = glm::vec4(r[1] * local_scale_.y, 0.0f);
  m[2] = glm::vec4(r[2] * local_scale_.z, 0.0f);
  m[3] = glm::vec4(local_position_, 1.0f);
  return m;
}

namespace {
// a * b for two transforms whose last row is (0, 0, 0, 1), summed in the order of glm's
// general product, leaving out its terms that are zero.
glm::mat4 affine_product(const glm::mat4& a, const glm::mat4& b) {
  const glm::vec3 a0(a[0]), a1(a[1]), a2(a[2]), a3(a[3]);
  glm::mat4 m;
  for (int j = 0; j < 3; ++j) m[j] = glm::vec4(a0 * b[j][0] + a1 * b[j][1] + a2 * b[j][2], 0.0f);
  m[3] = glm::vec4(a0 * b[3][0] + a1 * b[3][1] + a2 * b[3][2] + a3, 1.0f);
  return m;
}
}  // namespace

// Works from the object outwards: with parent P and grandparent G the result is G * P * local. The
// cost grows with the depth of the object.
glm::mat4 Transform::local_to_world() const {
  glm::mat4 m = local_matrix();
  for (Object* p = owner_.parent(); p; p = p->parent()) m = affine_product(p->transform().local_matrix(), m);
  return m;
}

// The local position is already in the parent's space, so the object's own rotation and scale play
// no part.
glm::vec3 Transform::position() const {
  Object* p = owner_.parent();
  if (!p) return local_position_;
  return glm::vec3(p->transform().local_to_world() * glm::vec4(local_position_, 1.0f));
}

void Transform::set_position(glm::vec3 world) {
  Object* p = owner_.parent();
  local_position_ = p ? glm::vec3(p->transform().world_to_local() * glm::vec4(world, 1.0f)) : world;
}

glm::quat Transform::rotation() const {
  glm::quat q = local_rotation_;
  for (Object* p = owner_.parent(); p; p = p->parent()) q = p->transform().local_rotation_ * q;
  return q;
}

// Solves parent * local = world for local. Normalizing keeps rounding errors from building up over
// repeated calls.
void Transform::set_rotation(glm::quat world) {
  Object* p = owner_.parent();
  local_rotation_ = glm::normalize(p ? glm::inverse(p->transform().rotation()) * world : world);
}

glm::vec3 Transform::euler_angles() const { return quat_to_euler(rotation()); }
void Transform::set_euler_angles(glm::vec3 degrees) { set_rotation(euler_to_quat(degrees)); }

// Multiplies axis by axis and ignores rotation, so it is exact only while the axes line up. A
// parent scaled (2, 1, 1) over a child turned 90 degrees about z gives (2, 1, 1), though the child
// is stretched along its own y.
glm::vec3 Transform::lossy_scale() const {
  glm::vec3 s = local_scale_;
  for (Object* p = owner_.parent(); p; p = p->parent()) s *= p->transform().local_scale_;
  return s;
}

glm::vec3 Transform::transform_point(glm::vec3 local) const {
  return glm::vec3(local_to_world() * glm::vec4(local, 1.0f));
}

glm::vec3 Transform::inverse_transform_point(glm::vec3 world) const {
  return glm::vec3(world_to_local() * glm::vec4(world, 1.0f));
}

Transform* Transform::parent() const {
  Object* p = owner_.parent();
  return p ? &p->transform() : nullptr;
}
int Transform::child_count() const { return owner_.child_count(); }
Transform* Transform::child(int index) const {
  Object* c = owner_.child(index);
  return c ? &c->transform() : nullptr;
}
Transform* Transform::find(std::string_view path) const {
  Object* c = owner_.find_child(path);
  return c ? &c->transform() : nullptr;
}
int Transform::sibling_index() const { return owner_.sibling_index(); }

// ---- Component ----------------------------------------------------------------------------

Component::~Component() = default;

// typeid on the reference gives the component's actual class, not Component. The demangled text is
// allocated with malloc and must be freed; if demangling fails, the raw name is used.
std::string describe(const Component& component) {
  const char* mangled = typeid(component).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string type = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  std::string object = component.object_ ? component.object_->name() : std::string("?");
  return type + " on '" + object + "'";
}

void log_callback_error(const Component& component, const char* callback, std::exception_ptr error) {
  log::error("Unhandled exception in " + std::string(callback) + " of " + describe(component) + ": " + error_text(error));
}

Transform& Component::transform() const { return object_->transform(); }
const std::string& Component::name() const { return object_->name(); }

bool Component::is_active_and_enabled() const {
  return enabled_ && object_ && object_->active_in_hierarchy();
}

void Component::set_enabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Counted even when no callback follows: the engine keeps the value from its last pass over the
  // components waiting for start().
  ++detail::activation_changes;
  if (!object_ || !object_->active_in_hierarchy() || destroy_called_) return;
  if (enabled) {
    if (!awoken_) {
      // Set before the call, so that awake cannot be entered a second time if it toggles the
      // component itself.
      awoken_ = true;
      run_callback(*this, "awake", [this] { awake(); });
    }
    // Both flags are read again because awake may have disabled the component, or switched it off
    // and on, which has already run on_enable.
    if (!enable_called_ && enabled_) {
      enable_called_ = true;
      run_callback(*this, "on_enable", [this] { on_enable(); });
    }
  } else if (enable_called_) {
    enable_called_ = false;
    run_callback(*this, "on_disable", [this] { on_disable(); });
  }
}

void Component::register_method(std::string name, Method method) {
  for (auto& [n, m] : methods_)
    if (n == name) {
      m = std::move(method);
      return;
    }
  methods_.emplace_back(std::move(name), std::move(method));
}

// The pointer leads into methods_, so do not hold it across a registration; call_method copies the
// function for this reason.
const Method* Component::find_method(std::string_view name) const {
  for (auto& [n, m] : methods_)
    if (n == name) return &m;
  return nullptr;
}

bool Component::call_method(std::string_view name, const MethodArg& arg) {
  const Method* m = find_method(name);
  if (!m) return false;
  Method copy = *m;  // the call may register or replace methods
  // Tasks the method starts while this scope lasts belong to this component and end with it.
  OwnerScope own(&tasks_);
  copy(arg);
  return true;
}

void Component::register_routine(std::string name, std::function<Routine()> factory) {
  for (auto& [n, f] : routines_)
    if (n == name) {
      f = std::move(factory);
      return;
    }
  routines_.emplace_back(std::move(name), std::move(factory));
}

void Component::invoke(std::string_view method, float delay) { Engine::get().schedule_invoke(this, method, delay, -1.0f); }
void Component::invoke_repeating(std::string_view method, float delay, float rate) {
  Engine::get().schedule_invoke(this, method, delay, rate);
}
void Component::cancel_invoke(std::string_view method) { Engine::get().cancel_invokes(this, method, false); }
void Component::cancel_invoke() { Engine::get().cancel_invokes(this, {}, true); }
bool Component::is_invoking(std::string_view method) const { return Engine::get().has_invoke(this, method, false); }
bool Component::is_invoking() const { return Engine::get().has_invoke(this, {}, true); }

RoutineId Component::start_routine(Routine routine) { return Engine::get().start_routine(this, std::move(routine), {}); }

// Calls the factory for every start, so each run has a fresh routine. The name goes along so that
// the routine can be stopped by it; an unknown name is logged and gives id 0.
RoutineId Component::start_routine(std::string_view name) {
  for (auto& [n, f] : routines_)
    if (n == name) return Engine::get().start_routine(this, f(), n);
  log::error("Coroutine '" + std::string(name) + "' couldn't be started!");
  return 0;
}

void Component::stop_routine(RoutineId id) { Engine::get().stop_routines(this, {}, id, false); }
void Component::stop_routine(std::string_view name) { Engine::get().stop_routines(this, name, 0, false); }
void Component::stop_all_routines() { Engine::get().stop_routines(this, {}, 0, true); }

void Component::send_message(std::string_view method, const MethodArg& arg) const {
  if (object_) object_->send_message(method, arg);
}

// ---- Object -------------------------------------------------------------------------------

Object::Object(std::string name) : name_(std::move(name)), transform_(*this) {}

// Clearing the lists in the body, before any member is destroyed, keeps this object's name and
// transform usable while children and components go.
Object::~Object() {
  // Children first, then components; callbacks have already run.
  children_.clear();
  components_.clear();
}

void Object::refresh_active_in_hierarchy() {
  const bool now = active_self_ && (!parent_ || parent_->active_in_hierarchy_);
  // If the combined state stays the same, nothing below can change either, so the walk stops here.
  if (now == active_in_hierarchy_) return;
  active_in_hierarchy_ = now;
  ++detail::activation_changes;
  for (auto& child : children_) child->refresh_active_in_hierarchy();
}

// Under an inactive parent only the object's own flag changes and no callback runs; the flag takes
// effect once the parent becomes active.
void Object::set_active(bool active) {
  if (active_self_ == active) return;
  bool was = active_in_hierarchy_;
  active_self_ = active;
  // The whole subtree reads its new state before the first callback runs.
  refresh_active_in_hierarchy();
  bool now = active_in_hierarchy_;
  if (was != now) propagate_activation(now);
}

void Object::propagate_activation(bool becoming_active) {
  if (!becoming_active) {
    // Deactivating ends the routines before on_disable runs, and activating does not bring them
    // back. Disabling a single component through set_enabled leaves its routines alone.
    if (Engine* e = Engine::instance()) e->stop_routines_of_object(*this);
  }
  // Iterate by index: callbacks may add components or children.
  for (std::size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (c->destroy_called_) continue;
    if (becoming_active) {
      // A disabled component is awoken too when its object becomes active; only on_enable waits
      // until it is enabled.
      if (!c->awoken_) {
        c->awoken_ = true;
        run_callback(*c, "awake", [c] { c->awake(); });
      }
      // The object's state is read again because awake may have switched it off.
      if (c->enabled_ && !c->enable_called_ && active_in_hierarchy()) {
        c->enable_called_ = true;
        run_callback(*c, "on_enable", [c] { c->on_enable(); });
      }
    } else if (c->enable_called_) {
      c->enable_called_ = false;
      run_callback(*c, "on_disable", [c] { c->on_disable(); });
    }
  }
  for (std::size_t i = 0; i < children_.size(); ++i) {
    Object* child = children_[i].get();
    // A child that is switched off itself stays inactive either way, so its whole subtree is
    // skipped.
    if (child->active_self_) child->propagate_activation(becoming_active);
  }
}

void Object::attach(std::unique_ptr<Component> component) {
  Component* c = component.get();
  c->object_ = this;
  components_.push_back(std::move(component));
  // The component is in the list and known to the engine before awake runs, so awake can already
  // look up its siblings or start routines. On an inactive object awake waits for
  // propagate_activation.
  if (Engine* e = Engine::instance()) e->component_attached(c);
  if (active_in_hierarchy()) {
    c->awoken_ = true;
    run_callback(*c, "awake", [c] { c->awake(); });
    // awake may have disabled or destroyed the component, deactivated the object, or caused
    // on_enable to run already; each case is ruled out here.
    if (c->enabled_ && !c->destroy_called_ && active_in_hierarchy() && !c->enable_called_) {
      c->enable_called_ = true;
      run_callback(*c, "on_enable", [c] { c->on_enable(); });
    }
  }
}

void Object::set_parent(Object* parent, bool keep_world_position) {
  if (parent == parent_ || parent == this) return;
  for (Object* p = parent; p; p = p->parent_)
    if (p == this) return;  // would make a cycle
  // World values must be read before the move, while the old parent chain still stands.
  glm::vec3 world_pos = transform_.position();
  glm::quat world_rot = transform_.rotation();
  glm::vec3 world_scale = transform_.lossy_scale();
  bool was_active = active_in_hierarchy();

  // Holds ownership between the two lists; erasing the list entry without taking it out first
  // would delete this object.
  std::unique_ptr<Object> self;
  if (parent_) {
    auto it = std::find_if(parent_->children_.begin(), parent_->children_.end(),
                           [this](auto& c) { return c.get() == this; });
    self = std::move(*it);
    parent_->children_.erase(it);
  } else if (scene_) {
    self = scene_->release(this);
  }
  if (!self) return;
  parent_ = parent;
  if (parent) {
    // A parent from another scene takes the object into that scene, while a null parent makes it a
    // root of the scene it is in.
    scene_ = parent->scene_;
    parent->children_.push_back(std::move(self));
  } else if (scene_) {
    scene_->adopt(std::move(self));
  }
  refresh_active_in_hierarchy();
  // Keep the scene pointer of the whole subtree right.
  std::function<void(Object&)> fix = [&](Object& o) {
    o.scene_ = scene_;
    for (auto& c : o.children_) fix(*c);
  };
  fix(*this);
  if (keep_world_position) {
    transform_.set_position(world_pos);
    transform_.set_rotation(world_rot);
    glm::vec3 parent_scale = parent ? parent->transform_.lossy_scale() : glm::vec3(1.0f);
    // Divides per axis: a world scale of 2 under a parent scale of 4 gives a local scale of 0.5.
    transform_.set_local_scale(world_scale / parent_scale);
  }
  bool now_active = active_in_hierarchy();
  // Callbacks come last, so they see the final parent, scene and position.
  if (was_active != now_active) propagate_activation(now_active);
}

Object* Object::child(int index) const {
  if (index < 0 || index >= child_count()) return nullptr;
  return children_[static_cast<std::size_t>(index)].get();
}

// Follows one name per slash: "arm/hand" looks for "arm" among the children, then for "hand" below
// it. The first child with a matching name is taken, and later ones of that name are not tried.
// Inactive children are found too.
Object* Object::find_child(std::string_view path) const {
  const Object* current = this;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Object* next = nullptr;
    for (auto& c : current->children_)
      if (c->name_ == part) {
        next = c.get();
        break;
      }
    if (!next) return nullptr;
    current = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  // An empty path never leaves this object, which is not its own child, so the result is null.
  return current == this ? nullptr : const_cast<Object*>(current);
}

int Object::sibling_index() const {
  // An object with neither parent nor scene falls back to its own children, where it is not found,
  // so its index is 0.
  const auto& list = parent_ ? parent_->children_ : scene_ ? scene_->roots() : children_;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return static_cast<int>(i);
  return 0;
}

Object* Object::create_child(std::string name) {
  auto child = std::make_unique<Object>(std::move(name));
  Object* raw = child.get();
  raw->parent_ = this;
  raw->scene_ = scene_;
  raw->layer_ = layer_;
  // The fields are set directly, without activation callbacks, since a new object has no
  // components yet.
  raw->active_in_hierarchy_ = active_in_hierarchy_;
  children_.push_back(std::move(child));
  return raw;
}

// Every component here that has the method receives the message, in attach order; children do not.
void Object::send_message(std::string_view method, const MethodArg& arg) const {
  bool any = false;
  for (std::size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (c->destroy_called_) continue;
    run_callback(*c, "message", [&] {
      if (c->call_method(method, arg)) any = true;
    });
  }
  if (!any) log::warning("SendMessage " + std::string(method) + " has no receiver on " + name_ + "!");
}

// This object's components come before those of its children, depth first. Unlike send_message, it
// logs no warning when nobody has the method.
void Object::broadcast_message(std::string_view method, const MethodArg& arg) const {
  for (std::size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    run_callback(*c, "message", [&] { c->call_method(method, arg); });
  }
  for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->broadcast_message(method, arg);
}

}  // namespace engine
