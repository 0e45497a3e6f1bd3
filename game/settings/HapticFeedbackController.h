#pragma once
// Haptic pulses of the game.
//
// HapticFeedbackController (one per scene): plays light and medium pulses through the device's
// haptics, skipped while the haptics switch is off or while an ad covers the game, and at most
// one every 0.1 s of game time unless forced. The switch is the engine's stored preference
// "HapticsEnabled" (default on), outside the saved record; it is independent of the settings
// panel's vibration switch, which game code checks itself before it asks for a pulse.
//
// HapticFeedbackToggle (its own header): a button that flips the switch and shows an image for its state.
// HapticFeedbackUIButton (its own header): a button that plays a forced pulse when clicked.
// Add the Button (and the Image) before either component.
#include <memory>

#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/device/device.h"
#include "engine/render/material.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game/GameEvents.h"

// The pulse patterns of the device's haptics; the game plays Light and Medium.
using HapticTypes = engine::HapticPulse;

class HapticFeedbackController : public engine::Component {
 public:
  static constexpr float kMinimumDelay = 0.1f;
  static constexpr const char* kHapticsEnabledKey = "HapticsEnabled";

  static engine::Ref<HapticFeedbackController> _instance;
  // Raised with the new state whenever the switch is set.
  static inline engine::Event<bool>& OnHapticsEnabledChanged = game_events::haptics::OnHapticsEnabledChanged;

  float _hapticTimer = 0;        // cooldown left, seconds (may go below 0)
  bool _currentlyActive = true;  // the haptics switch
  bool _hapticsPaused = false;   // an ad covers the game

  void awake() override;
  void update() override;
  void on_destroy() override;

  // Plays one pulse of `type`; `force` skips the cooldown (not the switch, not the ad pause).
  static void TriggerHaptics(HapticTypes type, bool force = false);
  // The switch of the live controller; without one, the stored preference.
  static bool IsHapticsEnabled();
  static void ToggleHaptics();
  static void ToggleHaptics(bool enabled);

  void PauseHapticsDuringAds(bool pause) { _hapticsPaused = pause; }

 private:
  engine::Subscription pauseDuringAds_;
};
