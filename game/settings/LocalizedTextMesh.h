/*
 * Component that holds the table key of a 3D label.
 */
#pragma once
#include <string>

#include "engine/core/object.h"

class LocalizedTextMesh : public engine::Component {
 public:
  std::string key;
  void start() override;
};
