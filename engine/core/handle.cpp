#include "engine/core/handle.h"

namespace engine::detail {

namespace {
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
  auto& slot = table()[index];
  slot.target = nullptr;
  if (++slot.generation == 0) slot.generation = 1;
  free_slots().push_back(index);
}

}  // namespace engine::detail
