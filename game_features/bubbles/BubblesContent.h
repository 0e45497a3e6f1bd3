#pragma once
// The bubble bonus's content: the settings asset "BubblesData", the bubble and the screen coin
// templates, and the animator controllers of the bubble and of the coin counter's wiggle.
//
//   "Bubble"          the template root (what goes a second after the pop)
//     "BubbleBody"    BubbleController, animator "Bubble", sphere trigger on the "bubbles" layer
//   "Bubble2DCoin"    a screen coin: image, Bubble2DCoinController
//
// The shipped settings pop by tap and on every layer change, five checkpoints a layer from the
// first layer on, the bubbles 0.8 to 1.4 above the layer's top and 0.35 to 0.5 large.
#include <memory>

#include "game_features/bubbles/BubblesData.h"

namespace bubbles_content {
inline constexpr const char* kBubble = "Bubble";
inline constexpr const char* kBubbleBody = "BubbleBody";
inline constexpr const char* kScreenCoin = "Bubble2DCoin";
inline constexpr const char* kBubbleController = "Bubble";
inline constexpr const char* kWiggleController = "CoinCounterWiggle";
inline constexpr const char* kPopState = "Pop";
inline constexpr float kPopLength = 0.3f;

// The settings the game ships with.
BubblesData shipped_settings();
// Registers the asset (unless one is registered already), the templates and the controllers.
// Calling it again does no harm.
void register_templates();
}  // namespace bubbles_content
