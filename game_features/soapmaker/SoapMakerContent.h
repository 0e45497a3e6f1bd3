#pragma once
// The soap-maker canvas "canvas_soapEditor" of the main scene: its four step panels with three
// tiles each, the twelve tick marks, the four reward buttons, the success message and the
// continue controls, and the `SoapEditor` filled from the generated soap-maker bundles (the
// palette "soapmaker" and the shape bars "soapshape1".."soapshape15" in the folder "SoapMaker" of the streaming assets).
#include <filesystem>

namespace engine {
class Object;
}
class GameManager;

namespace soapmaker_content {

inline constexpr const char* kCanvasName = "canvas_soapEditor";
inline constexpr const char* kCameraName = "camera_soapEditor";
inline constexpr int kShapes = 15;
inline constexpr int kPatterns = 21;
inline constexpr int kColors = 12;

struct Built {
  engine::Object* canvas = nullptr;  // hidden; the level-end controller opens it
  engine::Object* camera = nullptr;  // hidden
};

// Builds the canvas under `parent` (the scene root when null) and binds its controls: the tiles
// and steps to the editor, the reward buttons and the continue to `gm` (when given). The editor
// gets `knife`, `mainCanvas` and `mainCamera` as its scene objects.
Built build(engine::Object* parent, GameManager* gm, engine::Object* knife, engine::Object* mainCanvas,
            engine::Object* mainCamera, const std::filesystem::path& bundles_folder);

}  // namespace soapmaker_content
