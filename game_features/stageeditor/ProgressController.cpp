/*
 * Builds a row of dots from a template, then shows each stage's state on the dot at the same
 * index. Initialize appends to the list, so ClearProgressPoints has to run before the row is built
 * again.
 */
#include "game_features/stageeditor/ProgressController.h"

#include "engine/core/engine.h"

void ProgressController::Initialize(int stagesCount) {
  for (int i = 0; i < stagesCount; ++i) {
    engine::Object* dot = progressPointTemplate ? progressPointTemplate(&object()) : nullptr;
    ProgressPoint* point = dot ? dot->get_component<ProgressPoint>() : nullptr;
    if (!point) continue;
    // Start is tested first: with four stages the styles are Start, Middle, Middle, End, and a
    // single stage gets Start.
    point->SetStyle(i == 0 ? ProgressArtStyle::Start : i == stagesCount - 1 ? ProgressArtStyle::End : ProgressArtStyle::Middle);
    point->SetState(ProgressState::NotReached);
    progressPoints.emplace_back(point);
  }
}

void ProgressController::SetProgress(int stageId, ProgressState state) {
  // An index outside the row is ignored, so callers may report progress when no dots were built.
  if (progressPoints.empty() || stageId < 0 || stageId >= static_cast<int>(progressPoints.size())) return;
  if (ProgressPoint* p = progressPoints[static_cast<std::size_t>(stageId)].get()) p->SetState(state);
}

void ProgressController::ClearProgressPoints() {
  for (auto& p : progressPoints)
    if (ProgressPoint* point = p.get()) engine::destroy(&point->object());
  progressPoints.clear();
}
