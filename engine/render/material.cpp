/*
 * Stores a material's properties in one map from name to a float, colour or texture. A name holds
 * a single value, so the last setter decides its type, and a getter of another type returns its
 * default as if the name were missing.
 */
#include "engine/render/material.h"

namespace engine {

void Material::set_float(std::string_view name, float value) {
  auto it = properties_.find(name);
  // The key string is built only for a new name; lookups use the view directly.
  if (it == properties_.end()) properties_.emplace(std::string(name), value);
  else it->second = value;
}

float Material::get_float(std::string_view name) const {
  auto it = properties_.find(name);
  if (it == properties_.end()) return 0.0f;
  if (const float* f = std::get_if<float>(&it->second)) return *f;
  return 0.0f;
}

void Material::set_color(std::string_view name, Color value) {
  auto it = properties_.find(name);
  // Replaces a value of any type: after this, get_float() on the same name returns 0.
  if (it == properties_.end()) properties_.emplace(std::string(name), value);
  else it->second = value;
}

Color Material::get_color(std::string_view name) const {
  auto it = properties_.find(name);
  if (it == properties_.end()) return colors::clear;
  if (const Color* c = std::get_if<Color>(&it->second)) return *c;
  return colors::clear;
}

void Material::set_texture(std::string_view name, std::shared_ptr<const Texture> texture) {
  auto it = properties_.find(name);
  // A null texture is still stored, so has_property() is then true.
  if (it == properties_.end()) properties_.emplace(std::string(name), std::move(texture));
  else it->second = std::move(texture);
}

std::shared_ptr<const Texture> Material::get_texture(std::string_view name) const {
  auto it = properties_.find(name);
  if (it == properties_.end()) return nullptr;
  if (auto* t = std::get_if<std::shared_ptr<const Texture>>(&it->second)) return *t;
  return nullptr;
}

std::vector<std::string> Material::property_names() const {
  std::vector<std::string> out;
  // The map is sorted by key, which gives the name order.
  for (auto& [k, v] : properties_) out.push_back(k);
  return out;
}

}  // namespace engine
