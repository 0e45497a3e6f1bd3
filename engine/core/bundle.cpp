/*
 * Turns JSON bundle text into trees of engine objects in two stages. Parsing checks the shape of
 * the document and works out one plan per asset; each instantiate then walks a plan, making all
 * the objects first and their components second, with the root inactive in between. Parsed
 * contents are read-only and shared between bundles, through a small cache for those loaded from
 * files, while each bundle makes its own materials. A wrong container at the top of the document
 * fails the load, but a bad field further down logs a line and the rest is still built.
 */
#include "engine/core/bundle.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <system_error>

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/storage/files.h"
#include "engine/support/log.h"

namespace engine {

namespace {

// Levels of an object tree, counting the root as depth 0: objects exist at depths 0 to 63, and a
// 'children' list on an object at depth 63 is reported and not followed.
constexpr int kMaxDepth = 64;
// Prototypes followed from one object, not counting the object itself. The bound also ends a chain
// that loops back on itself.
constexpr int kMaxPrototypeChain = 8;

// Set by instantiate while component factories run and null outside it. Factories reach it through
// BundleContext::current().
const BundleContext* g_current_context = nullptr;

// Called only once parse_json has failed, to choose the wording. Both texts start with a space
// because they follow the bundle's name in the message.
std::string invalid_json_reason(std::string_view text) {
  return json_too_deep(text) ? " is nested deeper than " + std::to_string(kJsonMaxDepth) + " levels"
                             : " is not valid JSON";
}

// ---- reading fields ------------------------------------------------------------------------

bool read_vec(const Json& value, float* out, int n) {
  // The count must match exactly: for n = 3, both [1, 2] and [1, 2, 3, 4] fail. Every element is
  // checked before the first write, so a failed read leaves out untouched.
  if (!value.is_array() || static_cast<int>(value.size()) != n) return false;
  for (int i = 0; i < n; ++i) {
    if (!value[static_cast<std::size_t>(i)].is_number()) return false;
  }
  for (int i = 0; i < n; ++i) out[i] = value[static_cast<std::size_t>(i)].get<float>();
  return true;
}

// Reads a 3-vector member (null when absent); a member of the wrong shape logs and keeps the
// fallback.
glm::vec3 vec3_value(const Json* value, const char* key, glm::vec3 fallback, std::string_view where) {
  if (!value) return fallback;
  float v[3];
  if (!read_vec(*value, v, 3)) {
    log::error(std::string(where) + ": '" + key + "' is not three numbers");
    return fallback;
  }
  return {v[0], v[1], v[2]};
}

// Null means absent, which the readers accept silently. A member that is present but holds a JSON
// null gives a real pointer, so the typed readers report it as a wrong value. The pointer lives
// only as long as fields is unchanged.
const Json* member(const Json& fields, const char* key) {
  auto it = fields.find(key);
  return it == fields.end() ? nullptr : &*it;
}

glm::vec3 vec3_field(const Json& fields, const char* key, glm::vec3 fallback, std::string_view where) {
  return vec3_value(member(fields, key), key, fallback, where);
}

// Four numbers are taken as they are and three get full alpha: [1, 0, 0] becomes {1, 0, 0, 1}.
// Nothing is logged here, since the caller knows which material and key to name.
bool color_value(const Json& value, Color& out) {
  float v[4];
  if (read_vec(value, v, 4)) {
    out = {v[0], v[1], v[2], v[3]};
    return true;
  }
  if (read_vec(value, v, 3)) {
    out = {v[0], v[1], v[2], 1.0f};
    return true;
  }
  return false;
}

float float_field(const Json& fields, const char* key, float fallback, std::string_view where) {
  auto it = fields.find(key);
  if (it == fields.end()) return fallback;
  if (!it->is_number()) {
    log::error(std::string(where) + ": '" + key + "' is not a number");
    return fallback;
  }
  return it->get<float>();
}

bool bool_value(const Json* value, const char* key, bool fallback, std::string_view where) {
  if (!value) return fallback;
  if (!value->is_boolean()) {
    log::error(std::string(where) + ": '" + key + "' is not true or false");
    return fallback;
  }
  return value->get<bool>();
}

bool bool_field(const Json& fields, const char* key, bool fallback, std::string_view where) {
  return bool_value(member(fields, key), key, fallback, where);
}

// Unlike the number and bool readers, a value of the wrong type gives the fallback without a line
// in the log.
std::string string_value(const Json* value, std::string fallback) {
  if (!value || !value->is_string()) return fallback;
  return value->get<std::string>();
}

std::string string_field(const Json& fields, const char* key, std::string fallback) {
  return string_value(member(fields, key), std::move(fallback));
}

// ---- the engine's own component types ------------------------------------------------------

void read_collider(Collider& c, const Json& f, std::string_view where) {
  c.set_center(vec3_field(f, "center", c.center(), where));
  c.set_is_trigger(bool_field(f, "isTrigger", c.is_trigger(), where));
}

// Resolves the name in the bundle being instantiated. A factory called outside instantiate has no
// current context, so any name ends in the error and null.
std::shared_ptr<Material> bundle_material(const Json& name, std::string_view where) {
  if (!name.is_string()) {
    log::error(std::string(where) + ": a material name is not text");
    return nullptr;
  }
  const BundleContext* ctx = BundleContext::current();
  std::shared_ptr<Material> m = ctx ? ctx->material(name.get<std::string>()) : nullptr;
  if (!m) log::error(std::string(where) + ": no material '" + name.get<std::string>() + "'");
  return m;
}

// Each factory adds the component first and then reads the fields over it. Most readers get the
// component's present value as the fallback, so an absent or bad field leaves the component's own
// default and the defaults are not repeated here.
void register_engine_components(std::map<std::string, ComponentFactory::Fn, std::less<>>& table) {
  table["BoxCollider"] = [](Object& o, const Json& f) -> Component* {
    auto* c = o.add_component<BoxCollider>();
    read_collider(*c, f, "BoxCollider");
    c->set_size(vec3_field(f, "size", c->size(), "BoxCollider"));
    return c;
  };
  table["SphereCollider"] = [](Object& o, const Json& f) -> Component* {
    auto* c = o.add_component<SphereCollider>();
    read_collider(*c, f, "SphereCollider");
    c->set_radius(float_field(f, "radius", c->radius(), "SphereCollider"));
    return c;
  };
  table["Rigidbody"] = [](Object& o, const Json& f) -> Component* {
    auto* r = o.add_component<Rigidbody>();
    r->set_is_kinematic(bool_field(f, "isKinematic", r->is_kinematic(), "Rigidbody"));
    r->set_use_gravity(bool_field(f, "useGravity", r->use_gravity(), "Rigidbody"));
    r->set_mass(float_field(f, "mass", r->mass(), "Rigidbody"));
    r->set_drag(float_field(f, "drag", r->drag(), "Rigidbody"));
    r->set_angular_drag(float_field(f, "angularDrag", r->angular_drag(), "Rigidbody"));
    if (auto it = f.find("constraints"); it != f.end()) {
      // Compared as 64 bits before narrowing: 4294967297 would become 1 as a 32-bit value and pass
      // for a valid set. The unsigned test turns away negative numbers and fractions.
      if (it->is_number_unsigned() && it->get<std::uint64_t>() <= static_cast<std::uint32_t>(RigidbodyConstraints::FreezeAll))
        r->set_constraints(static_cast<RigidbodyConstraints>(it->get<std::uint32_t>()));
      else
        log::error("Rigidbody: 'constraints' is not a set of constraint bits");
    }
    return r;
  };
  table["MeshRenderer"] = [](Object& o, const Json& f) -> Component* {
    auto* r = o.add_component<MeshRenderer>();
    r->set_mesh_name(string_field(f, "mesh", ""));
    // 'material' takes precedence: when it is present 'materials' is not read, even if the single
    // name is not found.
    if (auto it = f.find("material"); it != f.end()) {
      if (auto m = bundle_material(*it, "MeshRenderer")) r->set_shared_material(std::move(m));
    } else if (auto ms = f.find("materials"); ms != f.end() && ms->is_array()) {
      std::vector<std::shared_ptr<Material>> list;
      for (const Json& n : *ms)
        if (auto m = bundle_material(n, "MeshRenderer")) list.push_back(std::move(m));
      r->set_shared_materials(std::move(list));
    }
    // Either half of the bounds may be left out: the centre is then the origin and the size 1 on
    // each axis. Without a 'bounds' object the renderer keeps the bounds it has.
    if (auto b = f.find("bounds"); b != f.end() && b->is_object())
      r->set_local_bounds(Bounds(vec3_field(*b, "center", glm::vec3(0.0f), "MeshRenderer"),
                                 vec3_field(*b, "size", glm::vec3(1.0f), "MeshRenderer")));
    if (auto s = f.find("sortingOrder"); s != f.end() && s->is_number_integer()) r->set_sorting_order(s->get<int>());
    return r;
  };
  table["Animator"] = [](Object& o, const Json& f) -> Component* {
    auto* a = o.add_component<Animator>();
    if (auto it = f.find("controller"); it != f.end() && it->is_string()) a->set_controller(it->get<std::string_view>());
    return a;
  };
}

// Each factory is held by a shared pointer: a call keeps its own factory alive while the
// factory adds, replaces or removes types.
using FactoryTable = std::map<std::string, std::shared_ptr<const ComponentFactory::Fn>, std::less<>>;

// Built on first use, so a type can be added during static initialisation. The engine's types go
// in before any caller sees the table, which means a later add under the same name replaces the
// engine's factory.
FactoryTable& factories() {
  static FactoryTable table = [] {
    std::map<std::string, ComponentFactory::Fn, std::less<>> engine_types;
    register_engine_components(engine_types);
    FactoryTable t;
    for (auto& [type, fn] : engine_types) t.emplace(type, std::make_shared<const ComponentFactory::Fn>(std::move(fn)));
    return t;
  }();
  return table;
}

// Never fails: a bad entry is logged and skipped while the others still apply. 'color' is set
// before the named 'colors', so where both reach the same property the named one wins.
std::shared_ptr<Material> make_material(const std::string& name, const Json& def, const std::string& origin) {
  auto m = std::make_shared<Material>(name, string_field(def, "shader", "Standard"));
  const std::string where = "AssetBundle '" + origin + "': material '" + name + "'";
  if (auto c = def.find("color"); c != def.end()) {
    Color col;
    if (color_value(*c, col)) m->set_color(col);
    else log::error(where + ": 'color' is not a colour");
  }
  if (auto cs = def.find("colors"); cs != def.end() && cs->is_object()) {
    for (auto it = cs->begin(); it != cs->end(); ++it) {
      Color col;
      if (color_value(it.value(), col)) m->set_color(it.key(), col);
      else log::error(where + ": '" + it.key() + "' is not a colour");
    }
  }
  if (auto fs = def.find("floats"); fs != def.end() && fs->is_object()) {
    for (auto it = fs->begin(); it != fs->end(); ++it) {
      if (it.value().is_number()) m->set_float(it.key(), it.value().get<float>());
      else log::error(where + ": '" + it.key() + "' is not a number");
    }
  }
  return m;
}

// Parsed bundle files by path, each with the exact text it was parsed from: a load whose file
// still holds that text reuses the parse. A few are kept (the game holds one bar bundle and the
// common one at a time); the least recently used goes first.
class ParsedBundleCache {
 public:
  // A hit needs both the path and the whole text to match. An entry whose file has changed is
  // erased at once, and the caller parses the new text and puts it back. The stored pointer has no
  // type, so Contents must be the type that put was given for the path; the cast does not check
  // it.
  template <class Contents>
  std::shared_ptr<const Contents> find(const std::string& path, std::string_view text) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->path != path) continue;
      if (it->text != text) {
        entries_.erase(it);
        return nullptr;
      }
      // Entries are kept most recently used first. A hit on C in A, B, C gives C, A, B, so the
      // result is read from the front and no longer through the iterator.
      std::rotate(entries_.begin(), it, it + 1);
      return std::static_pointer_cast<const Contents>(entries_.front().contents);
    }
    return nullptr;
  }
  void put(std::string path, std::string text, std::shared_ptr<const void> contents) {
    std::lock_guard lock(mutex_);
    // The lock is not held between find and put, so two loads of one path can both miss and both
    // store. Erasing first keeps one entry per path, and also means that replacing an entry in a
    // full cache pushes out no other path.
    std::erase_if(entries_, [&](const Entry& e) { return e.path == path; });
    // Dropping an entry gives up only the cache's share; bundles already opened from those
    // contents keep them alive.
    if (entries_.size() >= kKept) entries_.pop_back();
    entries_.insert(entries_.begin(), Entry{std::move(path), std::move(text), std::move(contents)});
  }

 private:
  static constexpr std::size_t kKept = 4;
  struct Entry {
    std::string path;
    std::string text;
    std::shared_ptr<const void> contents;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

ParsedBundleCache& parsed_bundles() {
  static ParsedBundleCache cache;
  return cache;
}

}  // namespace

// How to build one object of an asset, worked out once from its description and prototype
// chain when the bundle text is parsed. The lines a build reports about the description are
// kept in the order the build meets them; a layer given by name is looked up at each build, as
// the layer names may change.
struct BundlePlan {
  struct Message {
    bool on_object;  // about this object (else about the bundle)
    std::string text;
  };
  // The pointers lead into the JSON held by the bundle's contents. A component without a type
  // still gets an entry, so that its error comes in its turn when the object is built.
  struct ComponentPlan {
    const std::string* type = nullptr;  // null: the description has no type
    const Json* fields = nullptr;
    const Json* enabled = nullptr;  // a true or false, else null
  };
  enum class Layer { None, Number, Name, Bad };

  std::string name;
  // Points into the contents' JSON; null leaves the tag of the new object as it is.
  const std::string* tag = nullptr;
  Layer layer_kind = Layer::None;
  int layer = 0;
  std::string layer_name;
  // An empty value leaves that part of the transform as the object was created. A value of the
  // wrong shape is stored as the fallback, which is applied.
  std::optional<glm::vec3> position, scale;
  std::optional<glm::vec3> rotation;
  bool active = true;
  std::vector<Message> messages;
  std::size_t layer_message_at = 0;  // where the line about an unknown layer name goes
  bool has_components = false;
  std::vector<ComponentPlan> components;
  std::vector<BundlePlan> children;
  bool skip = false;  // a child that is not an object: only its line
};

// The plans hold pointers into assets and prototypes, so neither may change once the plans are
// made, and a copy of this struct would have plans pointing into the original. It is therefore
// shared by pointer to const, and whoever uses a plan must hold that pointer.
struct AssetBundle::Contents {
  std::string name;
  Json assets;
  Json prototypes;
  Json materials;
  std::map<std::string, BundlePlan, std::less<>> plans;  // by asset name
};

namespace {

// An object description seen through its prototype chain: a member is the object's own, else
// that of the nearest prototype that has it. Points into the bundle's contents.
struct BundleNode {
  // Slot 0 is the object's own description, followed by its prototypes from nearest to furthest;
  // only the first size slots are set.
  std::array<const Json*, kMaxPrototypeChain + 1> chain{};
  std::size_t size = 0;

  // A member is taken whole from the first description that has it, and nothing is merged: an
  // object with its own 'components' list gets none of its prototype's components. A member set to
  // null also hides the prototype's.
  const Json* find(const char* key) const {
    for (std::size_t i = 0; i < size; ++i)
      if (auto it = chain[i]->find(key); it != chain[i]->end()) return &*it;
    return nullptr;
  }
};

// The node with its prototype chain; a missing prototype is a line of the plan.
BundleNode resolve(const Json& node, const Json& prototypes, std::vector<BundlePlan::Message>& messages) {
  BundleNode out;
  out.chain[out.size++] = &node;
  const Json* at = &node;
  // Each prototype may name another. One that names itself is added until the limit is reached,
  // which changes no lookup, as the first copy already answers.
  for (int i = 0; i < kMaxPrototypeChain; ++i) {
    auto pn = at->find("proto");
    if (pn == at->end()) break;
    auto proto = pn->is_string() ? prototypes.find(pn->get_ref<const std::string&>()) : prototypes.end();
    if (proto == prototypes.end()) {
      // Filed as a line about the bundle, so it is logged without an object name. The chain found
      // so far is still used.
      messages.push_back({false, ": no prototype '" + (pn->is_string() ? pn->get<std::string>() : "?") + "'"});
      break;
    }
    if (!proto->is_object()) break;
    out.chain[out.size++] = &*proto;
    at = &*proto;
  }
  return out;
}

// A 3-vector member: its value, the fallback when it has the wrong shape (with a line), or
// nothing when absent.
std::optional<glm::vec3> plan_vec3(const Json* value, const char* key, glm::vec3 fallback,
                                   std::vector<BundlePlan::Message>& messages) {
  if (!value) return std::nullopt;
  float v[3];
  if (!read_vec(*value, v, 3)) {
    messages.push_back({true, std::string(": '") + key + "' is not three numbers"});
    return fallback;
  }
  return glm::vec3(v[0], v[1], v[2]);
}

// Absent and malformed both count as true, so objects are active unless the description says
// false.
bool plan_bool(const Json* value, const char* key, bool on_object, std::vector<BundlePlan::Message>& messages) {
  if (!value) return true;
  if (!value->is_boolean()) {
    messages.push_back({on_object, std::string(": '") + key + "' is not true or false"});
    return true;
  }
  return value->get<bool>();
}

// Fills the plan for one object and, by recursion, its children. The messages already hold the
// lines from resolve; those added here follow in the order a build reports them.
void plan_object(const BundleNode& node, const Json& prototypes, int depth, BundlePlan& plan) {
  auto& msgs = plan.messages;
  const Json* name = node.find("name");
  plan.name = name && name->is_string() ? name->get<std::string>() : "Object";
  if (const Json* t = node.find("tag"); t && t->is_string()) plan.tag = &t->get_ref<const std::string&>();
  // Taken before any line from this point on is added. With a missing prototype and a bad
  // position, the messages are two and this is 1, so an unknown layer name is reported between
  // them.
  plan.layer_message_at = msgs.size();
  if (const Json* l = node.find("layer")) {
    // Read as 64 bits for the range check, so a huge number cannot wrap into a valid layer. Valid
    // numbers run from 0 to kLayerCount - 1.
    if (l->is_number_integer() && l->get<std::int64_t>() >= 0 && l->get<std::int64_t>() < kLayerCount) {
      plan.layer_kind = BundlePlan::Layer::Number;
      plan.layer = l->get<int>();
    } else if (l->is_string()) {
      plan.layer_kind = BundlePlan::Layer::Name;
      plan.layer_name = l->get<std::string>();
    } else {
      plan.layer_kind = BundlePlan::Layer::Bad;
      msgs.push_back({true, ": 'layer' is not a layer"});
    }
  }
  plan.position = plan_vec3(node.find("position"), "position", glm::vec3(0.0f), msgs);
  plan.rotation = plan_vec3(node.find("rotation"), "rotation", glm::vec3(0.0f), msgs);
  plan.scale = plan_vec3(node.find("scale"), "scale", glm::vec3(1.0f), msgs);
  // plan_asset has already read the root's 'active'; reading it again here would report a bad
  // value twice.
  if (depth > 0) plan.active = plan_bool(node.find("active"), "active", true, msgs);

  if (const Json* cs = node.find("components")) {
    if (cs->is_array()) {
      plan.has_components = true;
      plan.components.reserve(cs->size());
      for (const Json& c : *cs) {
        BundlePlan::ComponentPlan cp;
        // The factory gets the whole entry, including 'type' and 'enabled', and not a separate
        // object of fields.
        cp.fields = &c;
        if (const Json* type = c.is_object() ? member(c, "type") : nullptr; type && type->is_string())
          cp.type = &type->get_ref<const std::string&>();
        // An 'enabled' that is not a bool is treated as absent, and the component stays as its
        // factory left it.
        if (const Json* e = c.is_object() ? member(c, "enabled") : nullptr; e && e->is_boolean()) cp.enabled = e;
        plan.components.push_back(cp);
      }
    } else {
      msgs.push_back({true, ": 'components' is not a list"});
    }
  }
  if (const Json* ch = node.find("children")) {
    if (!ch->is_array()) {
      msgs.push_back({true, ": 'children' is not a list"});
    } else if (depth + 1 >= kMaxDepth) {
      msgs.push_back({true, ": the object tree is too deep"});
    } else {
      // Sized once: a bar's plans stay cached while the bar is played.
      plan.children.reserve(ch->size());
      for (const Json& c : *ch) {
        if (c.is_object()) {
          // The reference stays valid through the recursion, which adds only to the child's own
          // list and never to this one.
          BundlePlan& child = plan.children.emplace_back();
          plan_object(resolve(c, prototypes, child.messages), prototypes, depth + 1, child);
        } else {
          // Reported in its place among the children, about this object.
          BundlePlan& skipped = plan.children.emplace_back();
          skipped.skip = true;
          // The entry carries the parent's name because the line is about the parent; build
          // reports it and makes no object.
          skipped.name = plan.name;
          skipped.messages.push_back({true, ": a child is not an object"});
        }
      }
    }
  }
}

// The plan of an asset: its root's prototypes, whether it is activated, then the tree.
BundlePlan plan_asset(const Json& asset, const Json& prototypes) {
  BundlePlan plan;
  const BundleNode node = resolve(asset, prototypes, plan.messages);
  // Read between resolve and plan_object so that its line follows those about prototypes and comes
  // before those about the object's fields.
  plan.active = plan_bool(node.find("active"), "active", false, plan.messages);
  plan_object(node, prototypes, 0, plan);
  return plan;
}

}  // namespace

// ---- ComponentFactory ----------------------------------------------------------------------

void ComponentFactory::add(std::string type, Fn fn) {
  // Replaces a factory of the same name. A call already running the old one is unaffected, as
  // create holds its own pointer to it.
  factories()[std::move(type)] = std::make_shared<const Fn>(std::move(fn));
}

bool ComponentFactory::has(std::string_view type) { return factories().find(type) != factories().end(); }

void ComponentFactory::remove(std::string_view type) {
  auto it = factories().find(type);
  if (it != factories().end()) factories().erase(it);
}

// Returns null for an unknown type, and otherwise whatever the factory returns, which may also be
// null; callers must check.
Component* ComponentFactory::create(std::string_view type, Object& object, const Json& fields) {
  auto it = factories().find(type);
  if (it == factories().end()) {
    log::error("ComponentFactory: no component type '" + std::string(type) + "' (on '" + object.name() + "')");
    return nullptr;
  }
  const std::shared_ptr<const Fn> fn = it->second;  // a factory may add or remove types while it runs
  return (*fn)(object, fields);
}

// ---- BundleContext -------------------------------------------------------------------------

const BundleContext* BundleContext::current() { return g_current_context; }

// Paths start at the root of the instance, or at from when they begin with "./" and from is given.
// "Lid" looks under the root, "./Lid" under from, and "./" alone is from itself.
Object* BundleContext::find(std::string_view path, Object* from) const {
  Object* base = &root_;
  if (path.starts_with("./")) {
    if (from) base = from;
    path.remove_prefix(2);
  }
  if (path.empty() || path == ".") return base;
  return base->find_child(path);
}

std::shared_ptr<Material> BundleContext::material(std::string_view name) const { return bundle_.material(name); }

// ---- AssetBundle ---------------------------------------------------------------------------

AssetBundle::~AssetBundle() = default;

// The file is read in full at every call; the cache saves only the parse and the planning. Each
// call returns a new bundle, or null after logging why.
std::shared_ptr<AssetBundle> AssetBundle::load(const std::filesystem::path& path) {
  std::error_code ec;
  const std::string shown = path.generic_string();
  if (!std::filesystem::is_regular_file(path, ec)) {
    log::error("AssetBundle: no bundle file at '" + shown + "'");
    return nullptr;
  }
  // Checked before reading, so an oversized file is never brought into memory. The error_code
  // forms report trouble through ec instead of throwing.
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxFileBytes) {
    log::error("AssetBundle: the bundle file '" + shown + "' is too large or unreadable");
    return nullptr;
  }
  std::optional<std::string> text = read_all_text(path);
  if (!text) {
    log::error("AssetBundle: cannot read the bundle file '" + shown + "'");
    return nullptr;
  }
  if (auto cached = parsed_bundles().find<Contents>(shown, *text)) return open(std::move(cached), shown);
  std::optional<Json> doc = parse_json(*text);
  if (!doc) {
    log::error("AssetBundle: the bundle file '" + shown + "'" + invalid_json_reason(*text));
    return nullptr;
  }
  std::shared_ptr<const Contents> contents = parse(std::move(*doc), shown, path.filename().string());
  if (!contents) return nullptr;
  // Only contents that passed parse are stored, so a malformed file is parsed and reported again
  // at each load. The text is moved here, after its last use.
  parsed_bundles().put(shown, std::move(*text), contents);
  return open(std::move(contents), shown);
}

// Does not use the cache, so the same text is parsed anew at every call. The origin also names the
// bundle when the text gives no name.
std::shared_ptr<AssetBundle> AssetBundle::load_from_text(std::string_view text, std::string origin) {
  std::optional<Json> doc = parse_json(text);
  if (!doc) {
    log::error("AssetBundle: the bundle '" + origin + "'" + invalid_json_reason(text));
    return nullptr;
  }
  std::shared_ptr<const Contents> contents = parse(std::move(*doc), origin, origin);
  if (!contents) return nullptr;
  return open(std::move(contents), std::move(origin));
}

// Checks every container before moving anything out of doc, so contents are either complete or not
// made at all. Values inside assets and materials are not checked here beyond being objects.
std::shared_ptr<const AssetBundle::Contents> AssetBundle::parse(Json doc, const std::string& origin,
                                                                std::string fallback_name) {
  auto fail = [&](const std::string& why) -> std::shared_ptr<const Contents> {
    log::error("AssetBundle: the bundle '" + origin + "' is malformed: " + why);
    return nullptr;
  };
  if (!doc.is_object()) return fail("not a JSON object");
  // A missing version is accepted; one that is present must be the integer 1, so 1.0 and "1" are
  // refused.
  if (auto v = doc.find("version"); v != doc.end() && !(v->is_number_integer() && v->get<std::int64_t>() == 1))
    return fail("unknown version");
  auto assets = doc.find("assets");
  if (assets == doc.end() || !assets->is_object()) return fail("no 'assets' object");
  for (auto it = assets->begin(); it != assets->end(); ++it)
    if (!it.value().is_object()) return fail("the asset '" + it.key() + "' is not an object");
  auto protos = doc.find("prototypes");
  if (protos != doc.end() && !protos->is_object()) return fail("'prototypes' is not an object");
  auto mats = doc.find("materials");
  if (mats != doc.end() && !mats->is_object()) return fail("'materials' is not an object");

  if (mats != doc.end())
    for (auto it = mats->begin(); it != mats->end(); ++it)
      if (!it.value().is_object()) return fail("the material '" + it.key() + "' is not an object");

  auto c = std::make_shared<Contents>();
  c->name = string_field(doc, "bundle", std::move(fallback_name));
  c->assets = std::move(*assets);
  c->prototypes = protos != doc.end() ? std::move(*protos) : Json::object();
  c->materials = mats != doc.end() ? std::move(*mats) : Json::object();
  // Must come after the moves above: the plans point into c->assets and c->prototypes where they
  // finally rest, not into doc.
  for (auto it = c->assets.begin(); it != c->assets.end(); ++it) c->plans.emplace(it.key(), plan_asset(it.value(), c->prototypes));
  return c;
}

// A bundle of its own over shared contents: materials are made afresh, so a renderer that
// changes its bundle's material changes it for this load's objects only.
std::shared_ptr<AssetBundle> AssetBundle::open(std::shared_ptr<const Contents> contents, std::string origin) {
  std::shared_ptr<AssetBundle> b(new AssetBundle());
  b->origin_ = std::move(origin);
  b->name_ = contents->name;
  for (auto it = contents->materials.begin(); it != contents->materials.end(); ++it)
    b->materials_[it.key()] = make_material(it.key(), it.value(), b->origin_);
  // Moved last, as the name and the materials above are read from it.
  b->contents_ = std::move(contents);
  return b;
}

bool AssetBundle::has(std::string_view asset) const {
  return !unloaded_ && contents_ && contents_->assets.contains(asset);
}

std::vector<std::string> AssetBundle::asset_names() const {
  std::vector<std::string> out;
  if (unloaded_ || !contents_) return out;
  for (auto it = contents_->assets.begin(); it != contents_->assets.end(); ++it) out.push_back(it.key());
  return out;
}

// Null for an unknown name, and for every name once the bundle is unloaded, since unload clears
// the map. Nothing is logged here.
std::shared_ptr<Material> AssetBundle::material(std::string_view name) const {
  auto it = materials_.find(name);
  return it == materials_.end() ? nullptr : it->second;
}

// Lists only the roots made by instantiate, not their children, and leaves out those already
// destroyed or waiting to be.
std::vector<Object*> AssetBundle::live_objects() const {
  std::vector<Object*> out;
  for (const Ref<Object>& r : instantiated_)
    if (Object* o = r.get(); o && !o->destroy_pending()) out.push_back(o);
  return out;
}

// Logs the lines from 'from' up to but not including 'to', so that build can stop part way, add a
// line of its own and go on from there.
void AssetBundle::report(const BundlePlan& plan, std::size_t from, std::size_t to) const {
  for (std::size_t i = from; i < to; ++i) {
    const BundlePlan::Message& m = plan.messages[i];
    log::error("AssetBundle '" + origin_ + "'" + (m.on_object ? ": object '" + plan.name + "'" : std::string()) + m.text);
  }
}

// Makes the objects of the tree, parents before children, but no components. Objects with
// components are queued in pending in that same order for instantiate to fill.
Object* AssetBundle::build(const BundlePlan& plan, Object* parent, int depth,
                           std::vector<std::pair<Object*, const BundlePlan*>>& pending) {
  Object* o = Engine::get().create_object(plan.name, parent);
  if (depth == 0) o->set_active(false);  // the root stays inactive until every component is in place
  if (plan.tag) o->set_tag(*plan.tag);
  std::size_t reported = 0;  // the plan's lines, in their place among those made now
  switch (plan.layer_kind) {
    case BundlePlan::Layer::None:
    case BundlePlan::Layer::Bad:
      break;
    case BundlePlan::Layer::Number:
      o->set_layer(plan.layer);
      break;
    case BundlePlan::Layer::Name: {
      const int n = Physics::name_to_layer(plan.layer_name);
      if (n < 0) {
        report(plan, 0, reported = plan.layer_message_at);
        log::error("AssetBundle '" + origin_ + "': object '" + plan.name + "': no layer named '" + plan.layer_name + "'");
      }
      // An unknown layer name puts the object on layer 0.
      o->set_layer(n < 0 ? 0 : n);
      break;
    }
  }
  report(plan, reported, plan.messages.size());
  Transform& t = o->transform();
  if (plan.position) t.set_local_position(*plan.position);
  if (plan.rotation) t.set_local_euler_angles(*plan.rotation);
  if (plan.scale) t.set_local_scale(*plan.scale);
  // Only children are handled here. The root is already inactive, and instantiate decides at the
  // end whether to activate it.
  if (depth > 0 && !plan.active) o->set_active(false);
  if (plan.has_components) pending.emplace_back(o, &plan);
  for (const BundlePlan& child : plan.children) {
    if (child.skip) report(child, 0, child.messages.size());
    else build(child, o, depth + 1, pending);
  }
  return o;
}

Object* AssetBundle::instantiate(std::string_view asset, Object* parent) {
  if (unloaded_) {
    log::error("AssetBundle '" + origin_ + "' is unloaded: cannot make '" + std::string(asset) + "'");
    return nullptr;
  }
  // Held here: a factory could unload the bundle while the tree is built.
  const std::shared_ptr<const Contents> contents = contents_;
  auto it = contents->plans.find(asset);
  if (it == contents->plans.end()) {
    log::error("AssetBundle '" + origin_ + "' has no asset '" + std::string(asset) + "'");
    return nullptr;
  }
  const BundlePlan& plan = it->second;
  // Components wait until the whole tree exists, so a factory can find any object by path,
  // including one described after its own. The plan pointers stay valid because contents is held
  // above.
  std::vector<std::pair<Object*, const BundlePlan*>> pending;
  Object* root = build(plan, parent, 0, pending);
  // Recorded before the factories run, so live_objects or unload called from one of them already
  // covers this root.
  instantiated_.emplace_back(root);

  BundleContext ctx(*this, *root);
  // A factory may itself instantiate an asset; the inner call puts back the outer context when it
  // ends, so the remaining factories of the outer tree still resolve names in their own bundle.
  struct Scope {  // the context is current while the factories run, even when one throws
    const BundleContext* outer;
    explicit Scope(const BundleContext* c) : outer(g_current_context) { g_current_context = c; }
    ~Scope() { g_current_context = outer; }
  } scope(&ctx);
  for (auto& [obj, p] : pending) {
    for (const BundlePlan::ComponentPlan& c : p->components) {
      if (!c.type) {
        log::error("AssetBundle '" + origin_ + "': a component of '" + obj->name() + "' has no type");
        continue;
      }
      Component* made = ComponentFactory::create(*c.type, *obj, *c.fields);
      // Applied after the factory and while the root is still inactive, so a component described
      // as disabled is already so when the root is activated.
      if (made && c.enabled) made->set_enabled(c.enabled->get<bool>());
    }
  }
  if (plan.active) root->set_active(true);
  return root;
}

// The pose is set once the tree is complete, replacing the position and rotation from the
// description and keeping its scale. While the factories run, the root still has the described
// pose.
Object* AssetBundle::instantiate(std::string_view asset, glm::vec3 position, glm::quat rotation, Object* parent) {
  Object* o = instantiate(asset, parent);
  if (o) {
    o->transform().set_position(position);
    o->transform().set_rotation(rotation);
  }
  return o;
}

// A second call does nothing. With false, the objects stay in the scene and the bundle merely
// stops tracking them; with true, they are destroyed only if an engine still exists.
void AssetBundle::unload(bool unload_all_objects) {
  if (unloaded_) return;
  unloaded_ = true;
  if (unload_all_objects) {
    Engine* e = Engine::instance();
    for (const Ref<Object>& r : instantiated_)
      if (Object* o = r.get(); o && e) e->destroy(o);
  }
  instantiated_.clear();
  // Gives up this bundle's share only: the cache, other bundles or an instantiate in progress may
  // still hold the contents.
  contents_.reset();
  materials_.clear();
}

}  // namespace engine
