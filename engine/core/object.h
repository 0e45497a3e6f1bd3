#pragma once
// Scene objects, their transforms and their components.
#include <any>
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/async/owner.h"
#include "engine/async/routine.h"
#include "engine/core/handle.h"

namespace engine {

class Object;
class Scene;
class Engine;
class Collider;
struct Collision;

// Position, rotation and scale of an object relative to its parent.
class Transform {
 public:
  explicit Transform(Object& owner) : owner_(owner) {}

  Object& object() const { return owner_; }

  glm::vec3 local_position() const { return local_position_; }
  void set_local_position(glm::vec3 p) { local_position_ = p; }
  glm::quat local_rotation() const { return local_rotation_; }
  void set_local_rotation(glm::quat q) { local_rotation_ = glm::normalize(q); }
  glm::vec3 local_scale() const { return local_scale_; }
  void set_local_scale(glm::vec3 s) { local_scale_ = s; }
  // Euler angles in degrees, applied z, then x, then y.
  glm::vec3 local_euler_angles() const;
  void set_local_euler_angles(glm::vec3 degrees);

  glm::vec3 position() const;
  void set_position(glm::vec3 world);
  glm::quat rotation() const;
  void set_rotation(glm::quat world);
  glm::vec3 euler_angles() const;
  void set_euler_angles(glm::vec3 degrees);
  glm::vec3 lossy_scale() const;

  glm::mat4 local_matrix() const;
  glm::mat4 local_to_world() const;
  glm::mat4 world_to_local() const { return glm::inverse(local_to_world()); }
  glm::vec3 transform_point(glm::vec3 local) const;
  glm::vec3 inverse_transform_point(glm::vec3 world) const;
  glm::vec3 transform_direction(glm::vec3 local) const { return rotation() * local; }
  glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
  glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
  glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
  void translate(glm::vec3 world_delta) { set_position(position() + world_delta); }

  // Hierarchy (forwarded to the owner).
  Transform* parent() const;
  int child_count() const;
  Transform* child(int index) const;
  // A child by name; "a/b" walks down the path.
  Transform* find(std::string_view path) const;
  int sibling_index() const;

 private:
  Object& owner_;
  glm::vec3 local_position_{0.0f};
  glm::quat local_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 local_scale_{1.0f};
};

// The argument a method called by name receives: empty, or one value of any type.
using MethodArg = std::any;
using Method = std::function<void(const MethodArg&)>;

using RoutineId = std::uint64_t;

// Behaviour attached to an object. Callbacks follow the frame order of Engine.
class Component : public Handled {
 public:
  Component() = default;
  ~Component() override;

  Object& object() const { return *object_; }
  Transform& transform() const;
  const std::string& name() const;

  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled);
  bool is_active_and_enabled() const;
  // start() has run: physics, pointer and click callbacks reach started components only.
  bool started() const { return started_; }

  // The task coroutines this component owns (see engine/async/owner.h). The engine destroys
  // them, and the frames of the routines it hosts, before the component is freed.
  TaskScope& tasks() { return tasks_; }

  // Lifecycle callbacks.
  virtual void awake() {}
  virtual void on_enable() {}
  virtual void start() {}
  // The engine calls these every frame (or fixed step). The base versions do nothing and
  // note that this component has no such callback, so that the engine passes it by from then
  // on; an override must not call them.
  virtual void update() { lacks_ |= kLacksUpdate; }
  virtual void fixed_update() { lacks_ |= kLacksFixedUpdate; }
  virtual void late_update() { lacks_ |= kLacksLateUpdate; }
  virtual void on_disable() {}
  virtual void on_destroy() {}
  virtual void on_application_focus(bool /*focused*/) {}
  virtual void on_application_pause(bool /*paused*/) {}
  virtual void on_application_quit() {}
  // Physics, after each fixed step: a trigger pair or a contact pair began, goes on, or ended.
  // Every component of both objects hears it, enabled or not.
  virtual void on_trigger_enter(Collider& /*other*/) {}
  virtual void on_trigger_stay(Collider& /*other*/) {}
  virtual void on_trigger_exit(Collider& /*other*/) {}
  virtual void on_collision_enter(const Collision& /*collision*/) {}
  virtual void on_collision_stay(const Collision& /*collision*/) {}
  virtual void on_collision_exit(const Collision& /*collision*/) {}
  // Pointer on this object's collider: pressed on it, held (every later frame), released.
  virtual void on_pointer_down() {}
  virtual void on_pointer_drag() {}
  virtual void on_pointer_up() {}
  // A renderer of this object came into, or went out of, the view of every camera.
  virtual void on_became_visible() {}
  virtual void on_became_invisible() {}

  // Methods callable by name (delayed calls, messages, animation events).
  void register_method(std::string name, Method method);
  template <class C>
  void register_method(std::string name, void (C::*fn)()) {
    C* self = static_cast<C*>(this);
    register_method(std::move(name), [self, fn](const MethodArg&) { (self->*fn)(); });
  }
  template <class C, class A>
  void register_method(std::string name, void (C::*fn)(A)) {
    C* self = static_cast<C*>(this);
    register_method(std::move(name), [self, fn](const MethodArg& arg) {
      using V = std::remove_cvref_t<A>;
      if (const V* v = std::any_cast<V>(&arg)) (self->*fn)(*v);
      else (self->*fn)(V{});
    });
  }
  const Method* find_method(std::string_view name) const;
  bool has_method(std::string_view name) const { return find_method(name) != nullptr; }
  // Calls the method now; false when this component has none of that name.
  bool call_method(std::string_view name, const MethodArg& arg = {});

  // Routines that can be started and stopped by name.
  void register_routine(std::string name, std::function<Routine()> factory);
  template <class C>
  void register_routine(std::string name, Routine (C::*fn)()) {
    C* self = static_cast<C*>(this);
    register_routine(std::move(name), [self, fn] { return (self->*fn)(); });
  }

  // Delayed calls by method name, in scaled game time.
  void invoke(std::string_view method, float delay);
  void invoke_repeating(std::string_view method, float delay, float rate);
  void cancel_invoke(std::string_view method);  // every pending call of that name
  void cancel_invoke();                         // every pending call of this component
  bool is_invoking(std::string_view method) const;
  bool is_invoking() const;

  // Frame routines hosted by this component. A routine stops silently when the host is
  // destroyed or its object deactivated. Starting runs the first step at once.
  RoutineId start_routine(Routine routine);
  RoutineId start_routine(std::string_view name);
  void stop_routine(RoutineId id);
  void stop_routine(std::string_view name);
  void stop_all_routines();

  // The same message to every component of this object that has the method.
  void send_message(std::string_view method, const MethodArg& arg = {}) const;

 private:
  friend class Object;
  friend class Engine;
  friend std::string describe(const Component& component);
  Object* object_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enable_called_ = false;  // on_enable ran without a matching on_disable
  bool destroy_called_ = false;
  // Per-frame callbacks found to be the empty base versions (kLacks* bits).
  static constexpr std::uint8_t kLacksUpdate = 1, kLacksFixedUpdate = 2, kLacksLateUpdate = 4;
  std::uint8_t lacks_ = 0;
  std::vector<std::pair<std::string, Method>> methods_;
  std::vector<std::pair<std::string, std::function<Routine()>>> routines_;
  TaskScope tasks_;
};

// run_callback runs one callback of `component` with the component as the owner of the tasks
// it starts. An error the callback throws is logged with the object's and the component's
// names; the component goes on as before (it is neither disabled nor removed) and so does the
// frame. False when the callback threw. run_guarded is the same for a caller that has made the
// component the current owner itself (a phase loop saves and restores the owner only once).
void log_callback_error(const Component& component, const char* callback, std::exception_ptr error);
// "Type on 'object name'", for logs.
std::string describe(const Component& component);
template <class F>
bool run_guarded(Component& component, const char* callback, F&& f) {
  try {
    std::forward<F>(f)();
    return true;
  } catch (...) {
    log_callback_error(component, callback, std::current_exception());
    return false;
  }
}
template <class F>
bool run_callback(Component& component, const char* callback, F&& f) {
  OwnerScope own(&component.tasks());
  return run_guarded(component, callback, std::forward<F>(f));
}

namespace detail {
// Counts the changes of any component's enabled state and any object's active_in_hierarchy
// (main thread): while it stands still, no component waiting to start can have become ready.
inline std::uint64_t activation_changes = 0;
}  // namespace detail

// dynamic_cast of a component to T. Most lookups ask components that are no T, and a failed
// cast compares type names all the way up the component's bases: the dynamic types known to be
// no T are remembered (per thread, a small table by type).
template <class T>
T* component_cast(Component* component) {
  constexpr std::size_t kSlots = 128;
  thread_local std::array<const std::type_info*, kSlots> not_a_t{};
  const std::type_info* type = &typeid(*component);
  const std::size_t slot = (reinterpret_cast<std::uintptr_t>(type) >> 4) % kSlots;
  if (not_a_t[slot] == type) return nullptr;
  T* t = dynamic_cast<T*>(component);
  if (!t) not_a_t[slot] = type;
  return t;
}

class Object : public Handled {
 public:
  explicit Object(std::string name = "Object");
  ~Object() override;

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void set_tag(std::string tag) { tag_ = std::move(tag); }
  int layer() const { return layer_; }
  void set_layer(int layer) { layer_ = layer; }

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  Scene* scene() const { return scene_; }

  bool active_self() const { return active_self_; }
  // This object and every parent active. Kept up to date by set_active and the hierarchy
  // changes, so reading it costs no walk up the parents.
  bool active_in_hierarchy() const { return active_in_hierarchy_; }
  void set_active(bool active);

  // Hierarchy.
  Object* parent() const { return parent_; }
  void set_parent(Object* parent, bool keep_world_position = true);
  int child_count() const { return static_cast<int>(children_.size()); }
  Object* child(int index) const;
  Object* find_child(std::string_view path) const;
  int sibling_index() const;
  const std::vector<std::unique_ptr<Object>>& children() const { return children_; }
  // Creates a child object.
  Object* create_child(std::string name);

  // Components.
  template <class T, class... Args>
  T* add_component(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    attach(std::move(owned));
    return raw;
  }
  template <class T>
  T* get_component() const {
    for (auto& c : components_)
      if (auto* t = component_cast<T>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> get_components() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = component_cast<T>(c.get())) out.push_back(t);
    return out;
  }
  template <class T>
  T* get_component_in_children(bool include_inactive = false) const {
    if (include_inactive || active_in_hierarchy())
      if (T* t = get_component<T>()) return t;
    for (auto& child : children_)
      if (T* t = child->get_component_in_children<T>(include_inactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> get_components_in_children(bool include_inactive = false) const {
    std::vector<T*> out;
    collect_in_children<T>(out, include_inactive);
    return out;
  }
  template <class T>
  T* get_component_in_parent() const {
    for (const Object* o = this; o; o = o->parent_)
      if (T* t = o->get_component<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  void send_message(std::string_view method, const MethodArg& arg = {}) const;
  void broadcast_message(std::string_view method, const MethodArg& arg = {}) const;

  bool destroy_pending() const { return destroy_pending_; }

 private:
  friend class Component;
  friend class Engine;
  friend class Scene;
  void attach(std::unique_ptr<Component> component);
  void propagate_activation(bool becoming_active);
  // Works active_in_hierarchy_ out again from the parent's, and down the children whose
  // value changes with it.
  void refresh_active_in_hierarchy();
  template <class T>
  void collect_in_children(std::vector<T*>& out, bool include_inactive) const {
    if (include_inactive || active_in_hierarchy())
      for (auto& c : components_)
        if (auto* t = component_cast<T>(c.get())) out.push_back(t);
    for (auto& child : children_) child->collect_in_children<T>(out, include_inactive);
  }

  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool active_self_ = true;
  bool active_in_hierarchy_ = true;
  bool destroy_pending_ = false;
  Transform transform_;
  Scene* scene_ = nullptr;
  Object* parent_ = nullptr;
  std::vector<std::unique_ptr<Object>> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace engine
