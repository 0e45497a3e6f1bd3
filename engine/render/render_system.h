#pragma once
// The render step: after the late updates each frame it works out which renderers the cameras
// see (calling on_became_visible / on_became_invisible on a change) and advances particles.
#include "engine/input/installed_system.h"
#include "engine/render/renderer.h"

namespace engine {

class RenderSystem : public InstalledSystem {
 public:
  void on_render() override;
  std::int64_t render_count() const { return renders_; }

 private:
  std::int64_t renders_ = 0;
  Renderer::CameraViews views_;  // as last taken
  std::vector<Ref<Renderer>> pass_;  // the rest of a pass after a visibility callback (kept for its storage)
  // The renderers that were active and enabled at the end of the last pass without callbacks,
  // and the activation count and renderer list version then.
  std::vector<Renderer*> active_, next_active_;
  bool inactive_known_ = false;
  std::uint64_t activation_seen_ = 0;
  std::uint64_t version_seen_ = 0;
};

}  // namespace engine
