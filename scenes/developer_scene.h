#pragma once
// The developer scene "Developer": the game of the main scene with the developer tools over
// it — the level picker, the test-group picker, the test-variant switches and dropdowns, the
// colour probe and screen grab, the spinners and the keep-alive and empty markers. The main
// scene "Frothwick" never holds these tools; the program loads this scene with --scene.
namespace engine {
class Scene;
}

namespace developer_scene {

inline constexpr const char* kSceneName = "Developer";
inline constexpr const char* kCanvasName = "DeveloperCanvas";
inline constexpr const char* kLevelButtonTemplate = "LevelButton";

// Registers the scene (and the main scene it is built over) and its templates.
void register_developer_scene();
void build(engine::Scene& scene);

}  // namespace developer_scene
