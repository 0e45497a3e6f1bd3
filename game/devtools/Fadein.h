#pragma once
// Hides its object when its animation calls Destroy.
#include "engine/core/object.h"

class Fadein : public engine::Component {
 public:
  Fadein() { register_method("Destroy", &Fadein::Destroy); }
  void Destroy() { object().set_active(false); }
};
