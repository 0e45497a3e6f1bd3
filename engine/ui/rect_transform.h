#pragma once
// The screen rectangle of an interface element. The object's position is the screen point (in
// pixels) of the element's pivot; the size, scaled by the object's scale, spans around it.
#include <glm/glm.hpp>

#include "engine/core/object.h"
#include "engine/render/screen.h"

namespace engine {

class RectTransform : public Component {
 public:
  glm::vec2 size() const { return size_; }
  void set_size(glm::vec2 size) { size_ = glm::max(size, glm::vec2(0.0f)); }
  // 0..1 within the rectangle; the centre by default.
  glm::vec2 pivot() const { return pivot_; }
  void set_pivot(glm::vec2 pivot) { pivot_ = pivot; }

  Rect screen_rect() const;
  // Places and sizes the element to cover a screen rectangle (at scale 1).
  void set_screen_rect(Rect r);
  bool contains(glm::vec2 screen_point) const { return screen_rect().contains(screen_point); }

  // The object's rectangle, added when it has none.
  static RectTransform& of(Object& object);

 private:
  glm::vec2 size_{100.0f, 100.0f};
  glm::vec2 pivot_{0.5f, 0.5f};
};

// A child interface element covering a screen rectangle.
Object* create_ui_element(Object* parent, const char* name, Rect rect);

}  // namespace engine
