#pragma once
#include "game/bundles/AssetBundleManager.h"
#include "game_features/stageeditor/IconOption.h"

// An option that is a bar template (six layers).
class ShapeOption : public IconOption {
 public:
  BundleTemplate shape;
  const BundleTemplate& GetShape() const { return shape; }
};
