#pragma once
// Canvases hold the interface elements under them. A screen canvas sits at the origin with
// scale 1, so the positions of the elements under it are screen pixels. Higher sort orders
// draw on top; among canvases of one sort order, the one enabled later draws on top. A canvas
// inside another one is a canvas of its own.
#include <cstdint>
#include <vector>

#include "engine/core/object.h"

namespace engine {

enum class CanvasRenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

class Canvas : public Component {
 public:
  ~Canvas() override;
  int sort_order() const { return sort_order_; }
  void set_sort_order(int order) { sort_order_ = order; }
  CanvasRenderMode render_mode() const { return mode_; }
  void set_render_mode(CanvasRenderMode mode) { mode_ = mode; }

  // Enabled canvases of active objects, bottom first.
  static std::vector<Canvas*> canvases_in_draw_order();

  void on_enable() override;
  void on_disable() override;

 private:
  int sort_order_ = 0;
  CanvasRenderMode mode_ = CanvasRenderMode::ScreenSpaceOverlay;
  std::uint64_t enable_sequence_ = 0;
};

// Fades, and switches interaction and hit tests off, for the elements below it.
class CanvasGroup : public Component {
 public:
  float alpha() const { return alpha_; }
  void set_alpha(float a) { alpha_ = a < 0 ? 0 : a > 1 ? 1 : a; }
  bool interactable() const { return interactable_; }
  void set_interactable(bool on) { interactable_ = on; }
  bool blocks_raycasts() const { return blocks_raycasts_; }
  void set_blocks_raycasts(bool on) { blocks_raycasts_ = on; }

  // Whether the groups above an object (its own included) let it take hits, or interaction.
  static bool allows_raycasts(const Object& object);
  static bool allows_interaction(const Object& object);

 private:
  float alpha_ = 1;
  bool interactable_ = true;
  bool blocks_raycasts_ = true;
};

}  // namespace engine
