#pragma once
// Materials: a shader name and named shader properties (floats, colours, textures). A copy is
// an independent material; renderers share one until a caller asks for its own instance.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/render/color.h"
#include "engine/render/screen.h"

namespace engine {

// Pixels in memory, 8 bits a channel (4 channels RGBA unless stated: 3 is RGB), rows from the
// bottom.
struct Texture {
  std::string name;
  int width = 0;
  int height = 0;
  int channels = 4;
  std::vector<std::uint8_t> pixels;
};

// A picture cut from a texture (or just a named picture).
struct Sprite {
  std::string name;
  std::shared_ptr<const Texture> texture;
  Rect rect;
  static std::shared_ptr<const Sprite> named(std::string name) {
    auto s = std::make_shared<Sprite>();
    s->name = std::move(name);
    return s;
  }
};

class Material {
 public:
  explicit Material(std::string name = "Material", std::string shader = "Standard")
      : name_(std::move(name)), shader_(std::move(shader)) {}
  Material(const Material&) = default;
  Material& operator=(const Material&) = default;

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  const std::string& shader_name() const { return shader_; }
  void set_shader_name(std::string shader) { shader_ = std::move(shader); }

  bool has_property(std::string_view name) const { return properties_.find(name) != properties_.end(); }

  void set_float(std::string_view name, float value);
  // 0 when the material has no float of that name.
  float get_float(std::string_view name) const;
  void set_int(std::string_view name, int value) { set_float(name, static_cast<float>(value)); }
  int get_int(std::string_view name) const { return static_cast<int>(get_float(name)); }

  void set_color(std::string_view name, Color value);
  // Transparent black when the material has no colour of that name.
  Color get_color(std::string_view name) const;

  void set_texture(std::string_view name, std::shared_ptr<const Texture> texture);
  std::shared_ptr<const Texture> get_texture(std::string_view name) const;

  // The main colour ("_Color") and texture ("_MainTex").
  Color color() const { return get_color("_Color"); }
  void set_color(Color value) { set_color("_Color", value); }
  std::shared_ptr<const Texture> main_texture() const { return get_texture("_MainTex"); }
  void set_main_texture(std::shared_ptr<const Texture> t) { set_texture("_MainTex", std::move(t)); }

  // Property names in name order.
  std::vector<std::string> property_names() const;

 private:
  using Value = std::variant<float, Color, std::shared_ptr<const Texture>>;
  std::string name_;
  std::string shader_;
  std::map<std::string, Value, std::less<>> properties_;
};

}  // namespace engine
