#pragma once
// The level-end controller's own scene objects: the results panel "GameOver" with the names and
// child positions the controller and the level completion address, the end panels of the
// special level kinds, the fade overlays, the mystery-box camera, the coin flight's points, the
// knife anchors and the hand-switch button, the knife panel and the soap-maker offer.
//
// build() makes them under the given interface canvas and puts the controller on the scene
// object "GameManager" (created inactive, wired, then activated). What belongs to other
// components (the game camera, the knife and its controller, the window stack, the variant
// object and its sliders, the settings panel, the key chest, the soap maker) is handed in, or set
// on the controller afterwards.
#include <glm/glm.hpp>

namespace engine {
class Object;
}
class GameManager;

namespace game_manager_content {

// Animator controller of the fade overlay: states "FadeIn" and "FadeOut".
inline constexpr const char* kFadeController = "ScreenFade";
inline constexpr float kFadeSeconds = 0.5f;

struct Handed {
  engine::Object* canvas = nullptr;   // the main interface canvas
  engine::Object* camera1 = nullptr;  // the game camera
  engine::Object* knife = nullptr;    // the knife object
  glm::vec3 knifeRight{1.2f, 0.0f, 0.0f};
  glm::vec3 knifeLeft{-1.2f, 0.0f, 0.0f};
};

// Builds the objects and the controller; the controller is active when it returns, with the
// scene's references that were handed in set.
GameManager* build(const Handed& handed);

}  // namespace game_manager_content
