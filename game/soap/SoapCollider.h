#pragma once
#include "engine/core/handle.h"
#include "engine/core/object.h"

// Tracks whether the knife is inside its trigger; nothing reads it.
class SoapCollider : public engine::Component {
 public:
  static bool isColliding;

  void on_trigger_enter(engine::Collider& other) override;
  void on_trigger_exit(engine::Collider& other) override;
};
