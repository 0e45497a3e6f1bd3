#pragma once
// Keeps its object across scene loads.
#include "engine/core/engine.h"
#include "engine/core/object.h"

class DND : public engine::Component {
 public:
  void awake() override { engine::Engine::get().keep_across_loads(&object()); }
};
