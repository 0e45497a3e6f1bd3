/*
 * Keeps a stage's patterns in list order. Lookup goes through stage_editor::entry, GetOptions
 * lends the list itself, and Shuffle reorders it in place, so an index can mean another pattern
 * afterwards.
 */
#pragma once
#include <memory>
#include <vector>

#include "game_features/stageeditor/OptionsList.h"
#include "game_features/stageeditor/PatternOption.h"

// The patterns of a pattern stage.
class PatternsData {
 public:
  std::vector<std::shared_ptr<PatternOption>> patterns;

  std::shared_ptr<PatternOption> GetPatternOption(int patternId) const { return stage_editor::entry(patterns, patternId); }
  const std::vector<std::shared_ptr<PatternOption>>& GetOptions() const { return patterns; }
  void Shuffle() { stage_editor::naive_shuffle(patterns); }
};
