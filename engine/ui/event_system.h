#pragma once
// The event system: which interface element lies under a screen point, and pointer events
// for the elements. Hits go to the topmost raycast target: canvases by draw order, then
// within a canvas the element drawn last (later in the hierarchy) first.
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/ui/selectable.h"

namespace engine {

class Graphic;

class EventSystem : public Component {
 public:
  ~EventSystem() override;
  // The first enabled event system, or null.
  static EventSystem* current();

  // Every raycast target under the point, topmost first.
  std::vector<Graphic*> raycast_all(glm::vec2 screen_point) const;
  // The topmost raycast target under the point, or null.
  Graphic* hit_test(glm::vec2 screen_point) const;
  // The pointer is over an interface element now.
  bool is_pointer_over_game_object() const;

  // The object that took the last press, while the finger is down.
  Object* pressed_object() const { return pressed_.get(); }

  // Called by the input step each frame the pointer is down, held or released.
  void process_pointer(bool down, bool up, glm::vec2 position);

  void on_enable() override;
  void on_disable() override;

 private:
  Ref<Object> pressed_;
  glm::vec2 press_position_{0.0f};
};

}  // namespace engine
