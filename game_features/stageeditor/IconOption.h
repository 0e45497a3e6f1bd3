#pragma once
#include <memory>

#include "engine/render/material.h"
#include "game_features/stageeditor/Option.h"

// An option shown by its icon.
class IconOption : public Option {
 public:
  std::shared_ptr<const engine::Sprite> icon;
  std::shared_ptr<const engine::Sprite> GetIcon() const { return icon; }
};
