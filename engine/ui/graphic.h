#pragma once
// What the interface shows: texts and images, each a rectangle on the screen with a colour.
#include <memory>
#include <string>

#include "engine/core/object.h"
#include "engine/render/color.h"
#include "engine/render/material.h"
#include "engine/ui/rect_transform.h"

namespace engine {

class Canvas;

class Graphic : public Component {
 public:
  Color color() const { return color_; }
  void set_color(Color c) { color_ = c; }
  // Whether the element takes pointer hits (and so blocks what lies under it).
  bool raycast_target() const { return raycast_target_; }
  void set_raycast_target(bool on) { raycast_target_ = on; }

  // The canvas the element belongs to (the nearest one above it), or null.
  Canvas* canvas() const;
  RectTransform* rect_transform() const { return object().get_component<RectTransform>(); }
  Rect screen_rect() const;
  // Drawn now: enabled, active and under an enabled canvas.
  bool is_drawn() const;

  void awake() override;

 private:
  Color color_ = colors::white;
  bool raycast_target_ = true;
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

class Text : public Graphic {
 public:
  const std::string& text() const { return text_; }
  void set_text(std::string t) { text_ = std::move(t); }
  int font_size() const { return font_size_; }
  void set_font_size(int size) { font_size_ = size; }
  const std::string& font() const { return font_; }
  void set_font(std::string f) { font_ = std::move(f); }
  TextAnchor alignment() const { return alignment_; }
  void set_alignment(TextAnchor a) { alignment_ = a; }

 private:
  std::string text_;
  int font_size_ = 14;
  std::string font_ = "Default";
  TextAnchor alignment_ = TextAnchor::UpperLeft;
};

enum class ImageType { Simple, Sliced, Tiled, Filled };
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

class Image : public Graphic {
 public:
  std::shared_ptr<const Sprite> sprite() const { return sprite_; }
  void set_sprite(std::shared_ptr<const Sprite> s) { sprite_ = std::move(s); }
  // The sprite's name, empty without one.
  std::string sprite_name() const { return sprite_ ? sprite_->name : std::string(); }
  // 0..1; values outside are clamped.
  float fill_amount() const { return fill_amount_; }
  void set_fill_amount(float f);
  ImageType type() const { return type_; }
  void set_type(ImageType t) { type_ = t; }
  FillMethod fill_method() const { return fill_method_; }
  void set_fill_method(FillMethod m) { fill_method_ = m; }
  bool preserve_aspect() const { return preserve_aspect_; }
  void set_preserve_aspect(bool on) { preserve_aspect_ = on; }

 private:
  std::shared_ptr<const Sprite> sprite_;
  float fill_amount_ = 1.0f;
  ImageType type_ = ImageType::Simple;
  FillMethod fill_method_ = FillMethod::Radial360;
  bool preserve_aspect_ = false;
};

// Text shown in the world (a 3D text on an object), not on a canvas.
class WorldText : public Component {
 public:
  const std::string& text() const { return text_; }
  void set_text(std::string t) { text_ = std::move(t); }
  Color color() const { return color_; }
  void set_color(Color c) { color_ = c; }
  int font_size() const { return font_size_; }
  void set_font_size(int size) { font_size_ = size; }
  float character_size() const { return character_size_; }
  void set_character_size(float s) { character_size_ = s; }
  TextAnchor anchor() const { return anchor_; }
  void set_anchor(TextAnchor a) { anchor_ = a; }

 private:
  std::string text_;
  Color color_ = colors::white;
  int font_size_ = 0;
  float character_size_ = 1.0f;
  TextAnchor anchor_ = TextAnchor::UpperLeft;
};

}  // namespace engine
