#pragma once
// The start-up scene, the first scene of the program:
//
//   "SplashScreen"            SplashScreen
//   "Canvas"
//     "OptionalUpdatePopup"   hidden; "btn_update", "btn_later"
//     "MandatoryUpdatePopup"  hidden; "btn_update"
namespace engine {
class Scene;
}

namespace startup_scene {

inline constexpr const char* kSceneName = "Startup";
inline constexpr const char* kOptionalUpdatePopup = "OptionalUpdatePopup";
inline constexpr const char* kMandatoryUpdatePopup = "MandatoryUpdatePopup";

// Registers the scene (calling it again does no harm).
void register_startup_scene();
void build(engine::Scene& scene);

}  // namespace startup_scene
