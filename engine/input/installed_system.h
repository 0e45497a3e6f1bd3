#pragma once
// Engine services that install themselves: the first component that needs one (a camera, an
// animator, an input driver) adds it to the running engine. One instance per engine; a new
// engine gets a fresh one, so no state leaks from one engine's run into the next.
#include <memory>

#include "engine/core/engine.h"

namespace engine {

// Base of a self-installing system: remembers that its engine shut down.
class InstalledSystem : public System {
 public:
  void on_shutdown() override {
    shut_down_ = true;
    on_engine_shutdown();
  }
  bool shut_down() const { return shut_down_; }

 protected:
  virtual void on_engine_shutdown() {}

 private:
  bool shut_down_ = false;
};

namespace detail {
template <class T>
struct InstalledSlot {
  Engine* engine = nullptr;
  std::unique_ptr<T> system;
  static InstalledSlot& get() {
    static InstalledSlot slot;
    return slot;
  }
  bool current() const {
    return system && engine == Engine::instance() && !system->shut_down() && !engine->is_shut_down();
  }
};
}  // namespace detail

// The system of type T of the running engine, or null when none is installed.
template <class T>
T* find_installed_system() {
  auto& slot = detail::InstalledSlot<T>::get();
  return slot.current() ? slot.system.get() : nullptr;
}

// The system of type T of the running engine, installed on first use.
template <class T>
T& installed_system() {
  auto& slot = detail::InstalledSlot<T>::get();
  if (!slot.current()) {
    Engine& e = Engine::get();
    slot.system = std::make_unique<T>();
    slot.engine = &e;
    e.add_system(slot.system.get());
  }
  return *slot.system;
}

}  // namespace engine
