/*
 * Holds the colour choices of one stage together with the material they are meant for; the options
 * are shared pointers, so shuffling reorders the list without copying an option.
 */
#pragma once
#include <memory>
#include <vector>

#include "game_features/stageeditor/ColorOption.h"
#include "game_features/stageeditor/OptionsList.h"

enum class ColorType { FrontMaterial = 0, BackMaterial = 1 };

// The colours of a colour stage, and which material they are for.
class ColorsData {
 public:
  ColorType colorType = ColorType::FrontMaterial;
  std::vector<std::shared_ptr<ColorOption>> colorOptions;

  ColorType GetColorType() const { return colorType; }
  // A negative or too large id gives null.
  std::shared_ptr<ColorOption> GetColorOption(int optionId) const { return stage_editor::entry(colorOptions, optionId); }
  const std::vector<std::shared_ptr<ColorOption>>& GetOptions() const { return colorOptions; }
  void Shuffle() { stage_editor::naive_shuffle(colorOptions); }
};
