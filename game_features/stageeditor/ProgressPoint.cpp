/*
 * Draws one progress dot as a base image with two overlay objects on it. SetStyle picks the
 * sprites for the dot's place in the row, and SetState switches the overlays; the two are
 * independent.
 */
#include "game_features/stageeditor/ProgressPoint.h"

#include "engine/ui/graphic.h"

namespace {
void set_sprite(const engine::Ref<engine::Object>& o, std::shared_ptr<const engine::Sprite> s) {
  if (auto* img = o ? o->get_component<engine::Image>() : nullptr) img->set_sprite(std::move(s));
}
}  // namespace

void ProgressPoint::SetStyle(ProgressArtStyle style) {
  engine::Image* base = baseImage.get();
  switch (style) {
    case ProgressArtStyle::Start:
      // The first dot has its own overlay sprites, so Start replaces those too; Middle and End
      // change the base image and leave the overlays as they were.
      if (base) base->set_sprite(startDot);
      set_sprite(inProgress, startInProgress);
      set_sprite(completed, startCompleted);
      break;
    case ProgressArtStyle::Middle:
      if (base) base->set_sprite(midDot);
      break;
    case ProgressArtStyle::End:
      if (base) base->set_sprite(endDot);
      break;
  }
}

void ProgressPoint::SetState(ProgressState state) {
  progressState = state;
  // At most one overlay is visible: InProgress and Completed each show their own, and NotReached
  // hides both.
  if (engine::Object* o = inProgress.get()) o->set_active(state == ProgressState::InProgress);
  if (engine::Object* o = completed.get()) o->set_active(state == ProgressState::Completed);
}
