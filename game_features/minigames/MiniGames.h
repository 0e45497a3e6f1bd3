#pragma once
// The end-of-level reward variants: a plain doubling and four multiplier sliders, in which a
// pointer swings along a bar and a tap stops it over a zone that multiplies the claimable coins.
//
// MiniGameManager chooses the variant at every level start from five selection flags, first set
// flag wins; nothing in the game sets them, so every level runs the default variant (both sliders
// hidden, `isdefoult` on). MiniGameSlideFlat is the slider, ParticleSlider highlights the zone
// under the pointer of the knife-styled sliders, MiniGameConfig is the settings asset; each has its own header. This one names the content.

namespace minigame_content {
inline constexpr const char* kSliderController = "MiniGameSlider";
inline constexpr const char* kFlatSlider = "MiniGame_Flat";
inline constexpr const char* kKnifeSlider = "MiniGame_Knife";
inline constexpr const char* kMiniGameObject = "MiniGame";
// Registers the slider templates, the variant object "MiniGame" (with its manager and both
// sliders) and the slider animator controller. Calling it again does no harm.
void register_templates();
}  // namespace minigame_content
