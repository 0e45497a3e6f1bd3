#pragma once
#include <memory>

#include "engine/render/material.h"
#include "game_features/stageeditor/IconOption.h"

// An option that is a pattern texture.
class PatternOption : public IconOption {
 public:
  std::shared_ptr<const engine::Texture> texture;
  std::shared_ptr<const engine::Texture> GetTexture() const { return texture; }
};
