/*
 * Ties the button on the same object to a forced pulse. The type is read at the click, so a later
 * change of _hapticType counts.
 */
#include "game/settings/HapticFeedbackUIButton.h"

#include "engine/support/log.h"

void HapticFeedbackUIButton::awake() {
  _buttonCached = object().get_component<engine::Button>();
  if (engine::Button* b = _buttonCached.get())
    click_ = b->on_click().subscribe([this] { HapticFeedbackController::TriggerHaptics(_hapticType, true); });
  else engine::log::warning("HapticFeedbackUIButton: object \"" + object().name() + "\" has no button");
}

void HapticFeedbackUIButton::on_destroy() { click_.reset(); }
