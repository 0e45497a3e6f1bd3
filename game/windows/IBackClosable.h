#pragma once
#include <string_view>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/object.h"

// A window that decides whether the back key may close it (the key chest closes only once its
// keys have run out). ChestPanel implements it.
class IBackClosable {
 public:
  virtual ~IBackClosable() = default;
  virtual bool IsCloseEnabled() const = 0;
};
