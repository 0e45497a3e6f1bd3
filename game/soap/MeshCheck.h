/*
 * Declares a component that can be attached but whose methods are empty.
 */
#pragma once
#include "engine/core/handle.h"
#include "engine/core/object.h"

// Does nothing.
class MeshCheck : public engine::Component {
 public:
  void PlaneCol() {}
  void Check() {}
};
