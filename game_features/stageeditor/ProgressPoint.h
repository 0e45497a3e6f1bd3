/*
 * Declares a progress dot with its state, its place in the row and the sprites it swaps between.
 * Whoever creates the component fills in the references and sprites before calling SetStyle, which
 * reads them at that moment.
 */
#pragma once
// One dot of the stage editor's progress row.
#include <memory>

#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/render/material.h"

namespace engine {
class Image;
}

enum class ProgressState { NotReached = 0, InProgress = 1, Completed = 2 };
enum class ProgressArtStyle { Start = 0, Middle = 1, End = 2 };

class ProgressPoint : public engine::Component {
 public:
  engine::Ref<engine::Image> baseImage;
  engine::Ref<engine::Object> inProgress, completed;
  std::shared_ptr<const engine::Sprite> startDot, midDot, endDot, startInProgress, startCompleted;
  ProgressState progressState = ProgressState::NotReached;

  void SetStyle(ProgressArtStyle style);
  void SetState(ProgressState state);
};
