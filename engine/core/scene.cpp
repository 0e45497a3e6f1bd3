/*
 * Owns trees of objects through their roots and searches or walks them depth first, parents before
 * children. An object enters as a root through adopt and leaves through release, which hands
 * ownership back to the caller. Scene builders sit apart in one process-wide map, keyed by name.
 */
#include "engine/core/scene.h"

#include <algorithm>
#include <map>

namespace engine {

Scene::~Scene() { roots_.clear(); }

Object* Scene::create(std::string name) {
  auto obj = std::make_unique<Object>(std::move(name));
  Object* raw = obj.get();
  adopt(std::move(obj));
  return raw;
}

void Scene::adopt(std::unique_ptr<Object> root) {
  root->scene_ = this;
  root->parent_ = nullptr;
  // Must follow the reset of the parent: the active state is worked out from it.
  root->refresh_active_in_hierarchy();
  roots_.push_back(std::move(root));
}

std::unique_ptr<Object> Scene::release(Object* root) {
  auto it = std::find_if(roots_.begin(), roots_.end(), [root](auto& r) { return r.get() == root; });
  // An object that is not a root of this scene, such as a child, gives null and changes nothing.
  if (it == roots_.end()) return nullptr;
  auto owned = std::move(*it);
  roots_.erase(it);
  return owned;
}

namespace {
Object* find_in(const Object& o, std::string_view name, bool include_inactive) {
  // An inactive object hides its whole subtree, so checking each object's own flag on the way down
  // is enough.
  if (!include_inactive && !o.active_self()) return nullptr;
  if (o.name() == name) return const_cast<Object*>(&o);
  for (auto& c : o.children())
    if (Object* f = find_in(*c, name, include_inactive)) return f;
  return nullptr;
}
}  // namespace

Object* Scene::find(std::string_view name_or_path, bool include_inactive) const {
  auto slash = name_or_path.find('/');
  if (slash != std::string_view::npos) {
    std::string_view root_name = name_or_path.substr(0, slash);
    for (auto& r : roots_) {
      if (r->name() != root_name || r->destroy_pending()) continue;
      // For "a/b/c" the root is "a" and "b/c" goes to find_child. Roots may share a name, so a
      // miss here moves on to the next one.
      if (Object* f = r->find_child(name_or_path.substr(slash + 1)))
        if (include_inactive || f->active_in_hierarchy()) return f;
    }
    return nullptr;
  }
  for (auto& r : roots_)
    if (Object* f = find_in(*r, name_or_path, include_inactive))
      if (!f->destroy_pending()) return f;
  return nullptr;
}

void Scene::for_each_object(const std::function<void(Object&)>& visit) const {
  std::function<void(Object&)> walk = [&](Object& o) {
    visit(o);
    // Indexing and rereading the size let the visitor append children: a reallocated vector does
    // no harm, and the new children are visited too.
    for (std::size_t i = 0; i < o.children().size(); ++i) walk(*o.children()[i]);
  };
  for (std::size_t i = 0; i < roots_.size(); ++i) walk(*roots_[i]);
}

namespace {
std::map<std::string, SceneRegistry::Builder, std::less<>>& builders() {
  static std::map<std::string, SceneRegistry::Builder, std::less<>> b;
  return b;
}
}  // namespace

void SceneRegistry::add(std::string name, Builder builder) { builders()[std::move(name)] = std::move(builder); }
bool SceneRegistry::has(std::string_view name) { return builders().find(name) != builders().end(); }
const SceneRegistry::Builder* SceneRegistry::find(std::string_view name) {
  auto it = builders().find(name);
  return it == builders().end() ? nullptr : &it->second;
}

}  // namespace engine
