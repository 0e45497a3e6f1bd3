#pragma once
// A handle to a component known only by an interface it implements: it reads as null once the
// component is gone, like engine::Ref, and answers the interface of the live component. The
// level-end controller holds the reward variants and the present this way, so game/ names no
// class of game_features/.
#include <cstddef>
#include <type_traits>

#include "engine/core/handle.h"
#include "engine/core/object.h"

template <class I>
class InterfaceRef {
 public:
  InterfaceRef() = default;
  InterfaceRef(std::nullptr_t) {}
  template <class C>
    requires(std::is_base_of_v<engine::Component, C> && std::is_base_of_v<I, C>)
  InterfaceRef(C* component) : ref_(component) {}  // NOLINT: implicit, like engine::Ref
  template <class C>
    requires(std::is_base_of_v<engine::Component, C> && std::is_base_of_v<I, C>)
  InterfaceRef(const engine::Ref<C>& component) : ref_(component.get()) {}  // NOLINT

  I* get() const { return dynamic_cast<I*>(ref_.get()); }
  I* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  // The component behind the interface, or null.
  engine::Component* component() const { return ref_.get(); }

 private:
  engine::Ref<engine::Component> ref_;
};
