/*
 * Gates haptic pulses through one live controller that static calls reach by handle. A pulse needs
 * a controller that is neither paused nor switched off, and a timer that has run out unless the
 * call is forced. The on/off switch lives in the controller and in prefs, so it can be read and
 * changed without a controller.
 */
#include "game/settings/HapticFeedbackController.h"

#include "engine/core/engine.h"
#include "engine/storage/prefs.h"
#include "engine/support/log.h"
#include "game/settings/HapticFeedbackToggle.h"
#include "game/settings/HapticFeedbackUIButton.h"
#include "publisher_bridge/QVPCore.h"

using Wexmoor::QVPlugins::QVPCore;

engine::Ref<HapticFeedbackController> HapticFeedbackController::_instance;

// ---- controller -----------------------------------------------------------------------------

void HapticFeedbackController::awake() {
  _instance = this;
  _currentlyActive = engine::Prefs::get_int(kHapticsEnabledKey, 1) == 1;
  pauseDuringAds_ = QVPCore::PauseGameMusicEvent.subscribe([this](bool pause) { PauseHapticsDuringAds(pause); });
}

void HapticFeedbackController::update() { _hapticTimer -= engine::Time::delta_time(); }

void HapticFeedbackController::on_destroy() {
  pauseDuringAds_.reset();
  // Clears the handle only if it still points here, so a newer controller that took over in awake
  // stays registered.
  if (_instance.get() == this) _instance.reset();
}

void HapticFeedbackController::TriggerHaptics(HapticTypes type, bool force) {
  HapticFeedbackController* self = _instance.get();
  if (!self || self->_hapticsPaused || !self->_currentlyActive) return;
  // A forced pulse skips this wait but still restarts the timer, delaying unforced ones after it.
  if (self->_hapticTimer > 0 && !force) return;
  engine::Haptics::play(type);
  self->_hapticTimer = kMinimumDelay;
}

bool HapticFeedbackController::IsHapticsEnabled() {
  if (HapticFeedbackController* self = _instance.get()) return self->_currentlyActive;
  return engine::Prefs::get_int(kHapticsEnabledKey, 1) == 1;
}

void HapticFeedbackController::ToggleHaptics() { ToggleHaptics(!IsHapticsEnabled()); }

void HapticFeedbackController::ToggleHaptics(bool enabled) {
  // Flag and pref change before the event, so listeners calling IsHapticsEnabled get the new
  // value.
  if (HapticFeedbackController* self = _instance.get()) self->_currentlyActive = enabled;
  engine::Prefs::set_int(kHapticsEnabledKey, enabled ? 1 : 0);
  OnHapticsEnabledChanged.raise(enabled);
}

// ---- switch button --------------------------------------------------------------------------

// ---- pulse button ---------------------------------------------------------------------------
