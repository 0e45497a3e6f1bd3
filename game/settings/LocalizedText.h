#pragma once
// Labels that take their text from the localization table at their first frame: LocalizedText
// writes the interface text on its object, LocalizedTextMesh the 3D text. `key` is set with
// the scene.
#include <string>

#include "engine/core/object.h"

class LocalizedText : public engine::Component {
 public:
  std::string key;
  void start() override;
};
