#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/object.h"

// Controls of the knife store and the chest that set two shared flags.
class Card : public engine::Component {
 public:
  Card();
  void OpenCard();
  void OpenChest();
};
