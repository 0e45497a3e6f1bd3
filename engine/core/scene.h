#pragma once
// Scenes: each owns its root objects. Scenes are built by registered builders, by name.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"

namespace engine {

class Scene {
 public:
  explicit Scene(std::string name) : name_(std::move(name)) {}
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  Object* create(std::string name);
  const std::vector<std::unique_ptr<Object>>& roots() const { return roots_; }
  // The first object of that name, searched depth first; "a/b" walks from a root. Active
  // objects only, unless include_inactive.
  Object* find(std::string_view name_or_path, bool include_inactive = false) const;
  void for_each_object(const std::function<void(Object&)>& visit) const;

 private:
  friend class Object;
  friend class Engine;
  void adopt(std::unique_ptr<Object> root);
  std::unique_ptr<Object> release(Object* root);

  std::string name_;
  std::vector<std::unique_ptr<Object>> roots_;
};

// Builders of scenes by name, as a game editor would hold them.
class SceneRegistry {
 public:
  using Builder = std::function<void(Scene&)>;
  static void add(std::string name, Builder builder);
  static bool has(std::string_view name);
  static const Builder* find(std::string_view name);
};

}  // namespace engine
