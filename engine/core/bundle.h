#pragma once
// Asset bundles: files of templates (object trees with their components) and the materials they
// share, loaded at run time from the streaming-assets folder.
//
// A bundle file is one JSON object:
//
//   {"bundle": "soap12", "version": 1,
//    "materials":  {"<name>": {"shader": "Standard", "color": [r,g,b,a],
//                              "colors": {"_SpecColor": [r,g,b,a]}, "floats": {"_Shininess": 0.5}}},
//    "prototypes": {"<name>": <object>},
//    "assets":     {"Soap12.prefab": <object>}}
//
// and an object is
//
//   {"name": "Cube", "tag": "box", "layer": 10 | "layer1", "active": true,
//    "position": [x,y,z], "rotation": [x,y,z] (Euler degrees), "scale": [x,y,z],
//    "proto": "<prototype name>",
//    "components": [{"type": "BoxCollider", "enabled": true, ...fields}],
//    "children": [<object>, ...]}
//
// Every member is optional. "proto" starts the object from a prototype of the bundle: the
// object's own members replace the prototype's member by member. A layer given by name goes
// through the physics layer names (an unknown name is an error line and layer 0).
//
// Loading a file keeps its parsed contents for the next load of the same path while the file's
// bytes stay the same (the file is read again each time, so a changed or removed file is seen).
// Each load still gives a bundle of its own: its materials, objects and unloading are its own;
// only the parsed, read-only object descriptions are shared. The parse also works out how each
// asset is built (prototype chains followed, members read, faults noted), so instantiating
// reads no description members; the faults are still reported by every instantiation.
//
// Instantiating builds the whole tree inactive, adds every component (so a factory can refer to
// any object of the tree through BundleContext), then activates the root when it is active:
// components awake with their fields in place, in tree order, as a template's components do.
//
// Component types come from ComponentFactory. The engine registers its own:
//   BoxCollider     center, size, isTrigger
//   SphereCollider  center, radius, isTrigger
//   Rigidbody       isKinematic, useGravity, mass, drag, angularDrag, constraints (number)
//   MeshRenderer    mesh, material | materials (names of the bundle's materials),
//                   bounds {"center": [..], "size": [..]}, sortingOrder
//   Animator        controller (name of a registered animator controller)
// and every component takes "enabled". The game registers its components the same way.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/support/json.h"

namespace engine {

class AssetBundle;
class Material;
struct BundlePlan;

// Builders of components by type name.
class ComponentFactory {
 public:
  // Adds the component to the object and reads its fields; returns it, or null when it could
  // not be made (the factory logs why).
  using Fn = std::function<Component*(Object& object, const Json& fields)>;

  // A later add of the same type replaces the earlier one.
  static void add(std::string type, Fn fn);
  static bool has(std::string_view type);
  static void remove(std::string_view type);
  // Null, with an error line, for an unknown type.
  static Component* create(std::string_view type, Object& object, const Json& fields);
};

// What a factory can reach while a bundle asset is being built. Only valid inside a factory
// call made by AssetBundle::instantiate.
class BundleContext {
 public:
  // The context of the asset being built now, or null.
  static const BundleContext* current();

  const AssetBundle& bundle() const { return bundle_; }
  Object& root() const { return root_; }
  // An object of the asset by path from its root ("" or "." is the root, "a/b" walks down
  // by child names). A path beginning "./" walks from `from` instead (the object whose
  // component is being made), so a prototype can name its own children. Null when there is none.
  Object* find(std::string_view path, Object* from = nullptr) const;
  // A material of the bundle by name, shared by every renderer of the bundle that names it.
  std::shared_ptr<Material> material(std::string_view name) const;

 private:
  friend class AssetBundle;
  BundleContext(const AssetBundle& bundle, Object& root) : bundle_(bundle), root_(root) {}
  const AssetBundle& bundle_;
  Object& root_;
};

class AssetBundle {
 public:
  // Reads and checks a bundle file. Null, with an error line naming the path, when the file is
  // missing, unreadable, too large or not a bundle.
  static std::shared_ptr<AssetBundle> load(const std::filesystem::path& path);
  // The same from text already in memory; `origin` names it in log lines.
  static std::shared_ptr<AssetBundle> load_from_text(std::string_view text, std::string origin);

  ~AssetBundle();
  AssetBundle(const AssetBundle&) = delete;
  AssetBundle& operator=(const AssetBundle&) = delete;

  // The bundle's own name (its "bundle" member, else the file name).
  const std::string& name() const { return name_; }
  const std::string& origin() const { return origin_; }

  bool has(std::string_view asset) const;
  std::vector<std::string> asset_names() const;

  // Builds the asset under `parent` (in the active scene when null). Null, with an error line,
  // when the bundle has no such asset or has been unloaded.
  Object* instantiate(std::string_view asset, Object* parent = nullptr);
  Object* instantiate(std::string_view asset, glm::vec3 position, glm::quat rotation, Object* parent = nullptr);

  // Forgets the bundle's contents. With unload_all_objects, every object instantiated from it
  // that still exists is destroyed as well (at the end of the frame, as any destruction).
  // Later instantiate calls fail. A second unload does nothing.
  void unload(bool unload_all_objects);
  bool is_unloaded() const { return unloaded_; }

  // The objects instantiated from the bundle that still exist.
  std::vector<Object*> live_objects() const;

  // The shared material of that name, or null.
  std::shared_ptr<Material> material(std::string_view name) const;

  // Largest bundle file accepted.
  static constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

 private:
  // The checked, parsed contents of a bundle text; never changed once made.
  struct Contents;

  AssetBundle() = default;
  static std::shared_ptr<const Contents> parse(Json doc, const std::string& origin, std::string fallback_name);
  static std::shared_ptr<AssetBundle> open(std::shared_ptr<const Contents> contents, std::string origin);
  Object* build(const BundlePlan& plan, Object* parent, int depth, std::vector<std::pair<Object*, const BundlePlan*>>& pending);
  void report(const BundlePlan& plan, std::size_t from, std::size_t to) const;

  std::string name_;
  std::string origin_;
  std::shared_ptr<const Contents> contents_;
  std::map<std::string, std::shared_ptr<Material>, std::less<>> materials_;
  std::vector<Ref<Object>> instantiated_;
  bool unloaded_ = false;
};

}  // namespace engine
