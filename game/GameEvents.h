#pragma once
// Every static event of the game, in one place. Each class that raises one keeps it under its own
// name as a static member reference (`HandleCuttedSoap::OnLayerChange`, `Slicing::OnCut`, ...), so
// listeners use either name; this header is where a reader finds them all.
#include "engine/core/event.h"

namespace engine {
class Object;
}

namespace game_events {

// The results-panel buttons (UINextButton), raised a frame after the tap, in declaration order.
namespace next_button {
inline engine::Event<> ButtonPressed;
inline engine::Event<> SkipButtonPressed;
inline engine::Event<> GetCoinButtonPressed;
inline engine::Event<> GetDoubleCoinButtonPressed;
inline engine::Event<> SkipMystery;
inline engine::Event<> WatchAdMystery;
inline engine::Event<> NextLevelDefoult;
}  // namespace next_button

// The knife (Slicing).
namespace slicing {
// Raised when the last layer's step has been taken.
inline engine::Event<> OnLevelCompleted;
// Raised with each cut piece outside bonus levels, and with each coin taken on a bonus level
// while the bubble feature is active.
inline engine::Event<engine::Object*> OnCut;
// Raised with each peel segment touched while cutting.
inline engine::Event<engine::Object*> OnPeel;
}  // namespace slicing

// The bar (HandleCuttedSoap).
namespace cutted_soap {
// Raised by the level-end routine.
inline engine::Event<> OnLevelCompleted;
inline engine::Event<engine::Object*> OnLayersSet;
inline engine::Event<engine::Object*> OnLayerChange;
inline engine::Event<> LevelStarted;
}  // namespace cutted_soap

// The peeling strip (Peeling): raised every physics step with the strip's peeled fraction (0 to 1).
namespace peeling {
inline engine::Event<float> OnPeeled;
}  // namespace peeling

// The haptics switch (HapticFeedbackController): raised with the new state whenever it is set.
namespace haptics {
inline engine::Event<bool> OnHapticsEnabledChanged;
}  // namespace haptics

}  // namespace game_events
