/*
 * Keeps a stage's bar shapes in list order. Lookup goes through stage_editor::entry, GetOptions
 * returns a reference to the live list, and Shuffle changes the order in place.
 */
#pragma once
#include <memory>
#include <vector>

#include "game_features/stageeditor/OptionsList.h"
#include "game_features/stageeditor/ShapeOption.h"

// The bar shapes of a shape stage.
class ShapesData {
 public:
  std::vector<std::shared_ptr<ShapeOption>> shapes;

  std::shared_ptr<ShapeOption> GetShapeOption(int shapeId) const { return stage_editor::entry(shapes, shapeId); }
  const std::vector<std::shared_ptr<ShapeOption>>& GetOptions() const { return shapes; }
  void Shuffle() { stage_editor::naive_shuffle(shapes); }
};
