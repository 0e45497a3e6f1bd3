/*
 * Hands out numbered slots to handled objects and takes them back. Acquiring reuses the slot freed
 * last or grows the table; releasing moves the slot's generation on before the index becomes free
 * again, so an old handle cannot match the next occupant. Both check the calling thread first,
 * because the table and the free list have no lock.
 */
#include "engine/core/handle.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <thread>

namespace engine::detail {

namespace {
// The table belongs to the thread that first uses it (the main thread).
std::thread::id owner_thread() {
  static const std::thread::id id = std::this_thread::get_id();
  return id;
}
constexpr const char* kOffThread = "engine objects and components can only be made and deleted on the main thread";

std::vector<std::uint32_t>& free_slots() {
  static std::vector<std::uint32_t> slots;
  return slots;
}
}  // namespace

std::vector<HandleSlot>& HandleTable::table() {
  static std::vector<HandleSlot> slots(1);  // slot 0 is never used
  return slots;
}

std::uint32_t HandleTable::acquire(Handled* target) {
  if (std::this_thread::get_id() != owner_thread()) throw std::logic_error(kOffThread);
  auto& slots = table();
  auto& free = free_slots();
  std::uint32_t index;
  if (!free.empty()) {
    index = free.back();
    free.pop_back();
  } else {
    index = static_cast<std::uint32_t>(slots.size());
    slots.push_back({});
  }
  slots[index].target = target;
  return index;
}

void HandleTable::release(std::uint32_t index) {
  if (std::this_thread::get_id() != owner_thread()) {
    std::fprintf(stderr, "%s\n", kOffThread);  // a destructor cannot throw: stop here
    std::terminate();
  }
  auto& slot = table()[index];
  slot.target = nullptr;
  // Generation 0 marks an empty Ref, so a count that wraps from 4294967295 goes on at 1.
  if (++slot.generation == 0) slot.generation = 1;
  free_slots().push_back(index);
}

}  // namespace engine::detail
