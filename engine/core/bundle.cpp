#include "engine/core/bundle.h"

#include <algorithm>
#include <array>
#include <mutex>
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

constexpr int kMaxDepth = 64;
constexpr int kMaxPrototypeChain = 8;

const BundleContext* g_current_context = nullptr;

std::string invalid_json_reason(std::string_view text) {
  return json_too_deep(text) ? " is nested deeper than " + std::to_string(kJsonMaxDepth) + " levels"
                             : " is not valid JSON";
}

// ---- reading fields ------------------------------------------------------------------------

bool read_vec(const Json& value, float* out, int n) {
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

const Json* member(const Json& fields, const char* key) {
  auto it = fields.find(key);
  return it == fields.end() ? nullptr : &*it;
}

glm::vec3 vec3_field(const Json& fields, const char* key, glm::vec3 fallback, std::string_view where) {
  return vec3_value(member(fields, key), key, fallback, where);
}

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
    if (auto it = f.find("material"); it != f.end()) {
      if (auto m = bundle_material(*it, "MeshRenderer")) r->set_shared_material(std::move(m));
    } else if (auto ms = f.find("materials"); ms != f.end() && ms->is_array()) {
      std::vector<std::shared_ptr<Material>> list;
      for (const Json& n : *ms)
        if (auto m = bundle_material(n, "MeshRenderer")) list.push_back(std::move(m));
      r->set_shared_materials(std::move(list));
    }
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

std::map<std::string, ComponentFactory::Fn, std::less<>>& factories() {
  static std::map<std::string, ComponentFactory::Fn, std::less<>> table = [] {
    std::map<std::string, ComponentFactory::Fn, std::less<>> t;
    register_engine_components(t);
    return t;
  }();
  return table;
}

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
  template <class Contents>
  std::shared_ptr<const Contents> find(const std::string& path, std::string_view text) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->path != path) continue;
      if (it->text != text) {
        entries_.erase(it);
        return nullptr;
      }
      std::rotate(entries_.begin(), it, it + 1);
      return std::static_pointer_cast<const Contents>(entries_.front().contents);
    }
    return nullptr;
  }
  void put(std::string path, std::string text, std::shared_ptr<const void> contents) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) { return e.path == path; });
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

struct AssetBundle::Contents {
  std::string name;
  Json assets;
  Json prototypes;
  Json materials;
};

// An object description seen through its prototype chain: a member is the object's own, else
// that of the nearest prototype that has it. Points into the bundle's contents.
struct BundleNode {
  std::array<const Json*, kMaxPrototypeChain + 1> chain{};
  std::size_t size = 0;

  const Json* find(const char* key) const {
    for (std::size_t i = 0; i < size; ++i)
      if (auto it = chain[i]->find(key); it != chain[i]->end()) return &*it;
    return nullptr;
  }
};

// ---- ComponentFactory ----------------------------------------------------------------------

void ComponentFactory::add(std::string type, Fn fn) { factories()[std::move(type)] = std::move(fn); }

bool ComponentFactory::has(std::string_view type) { return factories().find(type) != factories().end(); }

void ComponentFactory::remove(std::string_view type) {
  auto it = factories().find(type);
  if (it != factories().end()) factories().erase(it);
}

Component* ComponentFactory::create(std::string_view type, Object& object, const Json& fields) {
  auto it = factories().find(type);
  if (it == factories().end()) {
    log::error("ComponentFactory: no component type '" + std::string(type) + "' (on '" + object.name() + "')");
    return nullptr;
  }
  Fn fn = it->second;  // a factory may add types while it runs
  return fn(object, fields);
}

// ---- BundleContext -------------------------------------------------------------------------

const BundleContext* BundleContext::current() { return g_current_context; }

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

std::shared_ptr<AssetBundle> AssetBundle::load(const std::filesystem::path& path) {
  std::error_code ec;
  const std::string shown = path.generic_string();
  if (!std::filesystem::is_regular_file(path, ec)) {
    log::error("AssetBundle: no bundle file at '" + shown + "'");
    return nullptr;
  }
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
  parsed_bundles().put(shown, std::move(*text), contents);
  return open(std::move(contents), shown);
}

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

std::shared_ptr<const AssetBundle::Contents> AssetBundle::parse(Json doc, const std::string& origin,
                                                                std::string fallback_name) {
  auto fail = [&](const std::string& why) -> std::shared_ptr<const Contents> {
    log::error("AssetBundle: the bundle '" + origin + "' is malformed: " + why);
    return nullptr;
  };
  if (!doc.is_object()) return fail("not a JSON object");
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

std::shared_ptr<Material> AssetBundle::material(std::string_view name) const {
  auto it = materials_.find(name);
  return it == materials_.end() ? nullptr : it->second;
}

std::vector<Object*> AssetBundle::live_objects() const {
  std::vector<Object*> out;
  for (const Ref<Object>& r : instantiated_)
    if (Object* o = r.get(); o && !o->destroy_pending()) out.push_back(o);
  return out;
}

// The node with its prototype chain.
BundleNode AssetBundle::resolve(const Json& node) const {
  BundleNode out;
  out.chain[out.size++] = &node;
  const Json& prototypes = contents_->prototypes;
  const Json* at = &node;
  for (int i = 0; i < kMaxPrototypeChain; ++i) {
    auto pn = at->find("proto");
    if (pn == at->end()) break;
    auto proto = pn->is_string() ? prototypes.find(pn->get_ref<const std::string&>()) : prototypes.end();
    if (proto == prototypes.end()) {
      log::error("AssetBundle '" + origin_ + "': no prototype '" + (pn->is_string() ? pn->get<std::string>() : "?") + "'");
      break;
    }
    if (!proto->is_object()) break;
    out.chain[out.size++] = &*proto;
    at = &*proto;
  }
  return out;
}

Object* AssetBundle::build(const BundleNode& node, Object* parent, int depth,
                           std::vector<std::pair<Object*, const Json*>>& pending) {
  const std::string name = string_value(node.find("name"), "Object");
  Object* o = Engine::get().create_object(name, parent);
  if (depth == 0) o->set_active(false);  // the root stays inactive until every component is in place
  const std::string where = "AssetBundle '" + origin_ + "': object '" + name + "'";

  if (const Json* t = node.find("tag"); t && t->is_string()) o->set_tag(t->get<std::string>());
  if (const Json* l = node.find("layer")) {
    if (l->is_number_integer() && l->get<std::int64_t>() >= 0 && l->get<std::int64_t>() < kLayerCount) {
      o->set_layer(l->get<int>());
    } else if (l->is_string()) {
      int n = Physics::name_to_layer(l->get<std::string>());
      if (n < 0) log::error(where + ": no layer named '" + l->get<std::string>() + "'");
      o->set_layer(n < 0 ? 0 : n);
    } else {
      log::error(where + ": 'layer' is not a layer");
    }
  }
  Transform& t = o->transform();
  t.set_local_position(vec3_value(node.find("position"), "position", t.local_position(), where));
  if (const Json* r = node.find("rotation")) t.set_local_euler_angles(vec3_value(r, "rotation", glm::vec3(0.0f), where));
  t.set_local_scale(vec3_value(node.find("scale"), "scale", t.local_scale(), where));
  if (depth > 0 && !bool_value(node.find("active"), "active", true, where)) o->set_active(false);

  if (const Json* cs = node.find("components")) {
    if (cs->is_array()) pending.emplace_back(o, cs);
    else log::error(where + ": 'components' is not a list");
  }
  if (const Json* ch = node.find("children")) {
    if (!ch->is_array()) {
      log::error(where + ": 'children' is not a list");
    } else if (depth + 1 >= kMaxDepth) {
      log::error(where + ": the object tree is too deep");
    } else {
      for (const Json& c : *ch) {
        if (c.is_object()) build(resolve(c), o, depth + 1, pending);
        else log::error(where + ": a child is not an object");
      }
    }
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
  auto it = contents->assets.find(asset);
  if (it == contents->assets.end()) {
    log::error("AssetBundle '" + origin_ + "' has no asset '" + std::string(asset) + "'");
    return nullptr;
  }
  const BundleNode node = resolve(*it);
  const bool root_active = bool_value(node.find("active"), "active", true, "AssetBundle '" + origin_ + "'");
  std::vector<std::pair<Object*, const Json*>> pending;
  Object* root = build(node, parent, 0, pending);
  instantiated_.emplace_back(root);

  BundleContext ctx(*this, *root);
  struct Scope {  // the context is current while the factories run, even when one throws
    const BundleContext* outer;
    explicit Scope(const BundleContext* c) : outer(g_current_context) { g_current_context = c; }
    ~Scope() { g_current_context = outer; }
  } scope(&ctx);
  for (auto& [obj, comps] : pending) {
    for (const Json& c : *comps) {
      const Json* type = c.is_object() ? member(c, "type") : nullptr;
      if (!type || !type->is_string()) {
        log::error("AssetBundle '" + origin_ + "': a component of '" + obj->name() + "' has no type");
        continue;
      }
      Component* made = ComponentFactory::create(type->get_ref<const std::string&>(), *obj, c);
      if (const Json* e = member(c, "enabled"); made && e && e->is_boolean()) made->set_enabled(e->get<bool>());
    }
  }
  if (root_active) root->set_active(true);
  return root;
}

Object* AssetBundle::instantiate(std::string_view asset, glm::vec3 position, glm::quat rotation, Object* parent) {
  Object* o = instantiate(asset, parent);
  if (o) {
    o->transform().set_position(position);
    o->transform().set_rotation(rotation);
  }
  return o;
}

void AssetBundle::unload(bool unload_all_objects) {
  if (unloaded_) return;
  unloaded_ = true;
  if (unload_all_objects) {
    Engine* e = Engine::instance();
    for (const Ref<Object>& r : instantiated_)
      if (Object* o = r.get(); o && e) e->destroy(o);
  }
  instantiated_.clear();
  contents_.reset();
  materials_.clear();
}

}  // namespace engine
