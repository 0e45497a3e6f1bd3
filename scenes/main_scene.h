#pragma once
// The main scene "Frothwick" and the game content it is built from: the knife "KNIFE2", the
// key pickup "Key", the flying key and coin icons, and the placeholder bar that stands in for
// a bar whose bundle is missing.
//
// The scene holds the whole level loop: the shared state "SingletonClass", the knife and its
// controller, the level-end controller "GameManager" (its results panel "GameOver", the end
// panels, the reward variants "MiniGame", the key chest "PriceMachine" and the settings window),
// the window stack "WindowManager" with the exit popup and the tutorial overlay
// "CanvasTutorial", and the scene services (QVPManager, LocalizationManager, haptics, bundles).
// The soap maker "canvas_soapEditor" with its camera, built from the generated bundles under
// the streaming assets' "SoapMaker", waits hidden until the level-end controller opens it.
//
// Call register_main_scene() once before the scene is loaded (the program and the scene tests
// do); calling it again does no harm. Building the scene registers the templates again when
// resources were cleared in between.
#include <string_view>

#include <glm/glm.hpp>

#include "game/knife/TouchHandler.h"

namespace engine {
class Object;
class Scene;
}  // namespace engine

namespace main_scene {

inline constexpr const char* kSceneName = "Frothwick";
inline constexpr const char* kKnifeTemplate = "KNIFE2";
inline constexpr const char* kKeyResource = "Key";
inline constexpr const char* kFlyingKeyIcon = "KeyIcon";
inline constexpr const char* kFlyingCoinIcon = "CoinIcon";
// Stands in for a bar whose bundle is missing: a small bar that is cut like any other, so the
// level can still be played and left.
inline constexpr const char* kPlaceholderBar = TouchHandler::kPlaceholderBar;
// Animator controllers of the key pickup and of the flying icons.
inline constexpr const char* kKeyPickupController = "KeyPickup";
inline constexpr const char* kPrizeIconController = "PrizeIcon";

// Where the knife rests: on the player's side of the bar, which lies around the origin, clear
// of the largest bar so that it touches nothing until the player moves it.
inline constexpr glm::vec3 kKnifeHome{0.0f, 2.2f, -2.6f};
// The layer-change trigger stands beyond the negative-x end of the largest bar.
inline constexpr float kLayerChangeX = -2.5f;
// The grab handle of the knife, on the player's side of the bar (knife-local).
inline constexpr glm::vec3 kHandleCenter{0.0f, 0.1f, -1.9f};
inline constexpr glm::vec3 kHandleSize{0.6f, 0.3f, 1.2f};

// Registers the scene and the templates.
void register_main_scene();
// Registers the knife, key, icon and placeholder templates and the animator controllers, and
// the content the scene and its components instantiate: the exit popup with the connectivity
// content and the reachability hook (register_window_content), the present, the reward
// variants, the key chest and the level-end controller's flying coin.
void register_templates();
// Builds the scene into `scene` (the scene registry calls it).
void build(engine::Scene& scene);

}  // namespace main_scene
