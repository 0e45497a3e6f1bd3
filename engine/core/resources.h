#pragma once
// Templates, resources and settings assets by name, as a game editor would hold them.
//
// A template is a builder that makes an object tree (and sets the template's fields);
// instantiating runs it. An asset is any shared value registered under a name (settings
// assets, tables, textures).
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/object.h"

namespace engine {

class Resources {
 public:
  using TemplateBuilder = std::function<Object*(Object* parent)>;

  static void add_template(std::string name, TemplateBuilder builder);
  static bool has_template(std::string_view name);
  // Builds the template under `parent` (in the active scene when null); null, with an error
  // line, when no template has that name.
  static Object* instantiate(std::string_view name, Object* parent = nullptr);
  static Object* instantiate(std::string_view name, glm::vec3 position, glm::quat rotation, Object* parent = nullptr);

  template <class T>
  static void add_asset(std::string name, std::shared_ptr<T> asset) {
    add_asset_any(std::move(name), std::any(std::shared_ptr<T>(std::move(asset))));
  }
  // The asset of that name and type, or null.
  template <class T>
  static std::shared_ptr<T> load(std::string_view name) {
    const std::any* a = find_asset(name);
    if (!a) return nullptr;
    if (auto* p = std::any_cast<std::shared_ptr<T>>(a)) return *p;
    return nullptr;
  }
  static bool has_asset(std::string_view name) { return find_asset(name) != nullptr; }
  static void remove_asset(std::string_view name);
  static void clear();

 private:
  static void add_asset_any(std::string name, std::any asset);
  static const std::any* find_asset(std::string_view name);
};

}  // namespace engine
