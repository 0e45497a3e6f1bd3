#pragma once
// A developer sample: when it starts, sets up the service layer, runs the update check and logs
// the requirement. No scene of the game holds it.
#include "engine/core/object.h"

namespace Quillfen::GameServices {

class ForceUpdateSample : public engine::Component {
 public:
  void start() override;
};

}  // namespace Quillfen::GameServices
