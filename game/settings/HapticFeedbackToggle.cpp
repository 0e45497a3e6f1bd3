/*
 * Flips the haptics switch on a click, but repaints the image from the change event rather than
 * from the click, so a change made elsewhere shows here too.
 */
#include "game/settings/HapticFeedbackToggle.h"

#include "engine/support/log.h"
#include "game/settings/HapticFeedbackUIButton.h"

void HapticFeedbackToggle::awake() {
  _buttonCached = object().get_component<engine::Button>();
  if (engine::Button* b = _buttonCached.get())
    click_ = b->on_click().subscribe([] { HapticFeedbackController::ToggleHaptics(); });
  else engine::log::warning("HapticFeedbackToggle: object \"" + object().name() + "\" has no button");
  changed_ = HapticFeedbackController::OnHapticsEnabledChanged.subscribe([this](bool enabled) { RefreshButtonStatus(enabled); });
}

// The event tells only of later changes, so the state at the first showing is read once here.
void HapticFeedbackToggle::start() { RefreshButtonStatus(HapticFeedbackController::IsHapticsEnabled()); }

void HapticFeedbackToggle::on_destroy() {
  click_.reset();
  changed_.reset();
}

void HapticFeedbackToggle::RefreshButtonStatus(bool enabled) {
  if (engine::Image* image = _activeImage.get()) image->set_sprite(enabled ? _hapticsActiveSprite : _hapticsInactiveSprite);
}
