#pragma once
// Generation-checked handles. Every object and component takes a slot in one table when it is
// made and frees it when it is deleted; the slot's generation then moves on, so a handle to a
// destroyed target reads as null however the slot is reused.
//
// The table belongs to the main thread (the first that uses it): making a handled object on
// another thread throws std::logic_error, deleting one there ends the program with that
// message, and handles are read on the main thread only.
#include <cstdint>
#include <vector>

namespace engine {

class Handled;

namespace detail {

struct HandleSlot {
  Handled* target = nullptr;
  std::uint32_t generation = 1;
};

class HandleTable {
 public:
  static std::uint32_t acquire(Handled* target);
  static void release(std::uint32_t index);
  static Handled* get(std::uint32_t index, std::uint32_t generation) {
    auto& slots = table();
    if (index >= slots.size()) return nullptr;
    const HandleSlot& slot = slots[index];
    return slot.generation == generation ? slot.target : nullptr;
  }
  static std::uint32_t generation(std::uint32_t index) { return table()[index].generation; }

 private:
  static std::vector<HandleSlot>& table();
};

}  // namespace detail

// Base of everything a handle can point at.
class Handled {
 public:
  Handled() : handle_index_(detail::HandleTable::acquire(this)) {}
  Handled(const Handled&) = delete;
  Handled& operator=(const Handled&) = delete;
  virtual ~Handled() { detail::HandleTable::release(handle_index_); }

  std::uint32_t handle_index() const { return handle_index_; }
  std::uint32_t handle_generation() const { return detail::HandleTable::generation(handle_index_); }

 private:
  std::uint32_t handle_index_;
};

// A non-owning reference that reads as null once its target is gone.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) {  // NOLINT: implicit on purpose, like a pointer
    if (target) {
      const Handled* h = target;
      index_ = h->handle_index();
      generation_ = h->handle_generation();
    }
  }
  template <class U>
    requires std::is_base_of_v<T, U>
  Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

  T* get() const {
    if (generation_ == 0) return nullptr;
    return static_cast<T*>(detail::HandleTable::get(index_, generation_));
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool alive() const { return get() != nullptr; }
  void reset() { index_ = 0, generation_ = 0; }

  friend bool operator==(const Ref& a, const Ref& b) {
    return a.index_ == b.index_ && a.generation_ == b.generation_;
  }
  friend bool operator==(const Ref& a, std::nullptr_t) { return !a.alive(); }

 private:
  std::uint32_t index_ = 0;
  std::uint32_t generation_ = 0;
};

}  // namespace engine
