#pragma once
// The list operations the settings assets of the stage editor share.
#include <memory>
#include <utility>
#include <vector>

#include "engine/support/random.h"

namespace stage_editor {

// Entry i, or null when the list is shorter.
template <class T>
std::shared_ptr<T> entry(const std::vector<std::shared_ptr<T>>& list, int i) {
  if (i < 0 || i >= static_cast<int>(list.size())) return nullptr;
  return list[static_cast<std::size_t>(i)];
}

// Swaps each entry, in order from 0, with one at a uniformly random index of the whole list.
template <class T>
void naive_shuffle(std::vector<T>& list) {
  const int n = static_cast<int>(list.size());
  for (int i = 0; i < n; ++i)
    std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(engine::Random::range_int(0, n))]);
}

}  // namespace stage_editor
