#pragma once
#include "engine/render/color.h"
#include "game_features/stageeditor/Option.h"

// An option that is a colour.
class ColorOption : public Option {
 public:
  engine::Color color{1, 1, 1, 1};
  engine::Color GetColor() const { return color; }
};
