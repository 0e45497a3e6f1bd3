#pragma once
// A logger hook for another phone platform; nothing to do on this one.
#include "engine/core/object.h"

class IosLogger : public engine::Component {
 public:
  void Init() {}
};
