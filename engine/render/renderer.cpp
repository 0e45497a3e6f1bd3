#include "engine/render/renderer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_system.h"

namespace engine {

namespace {
// Every renderer in creation order. A deleted one leaves an empty place, closed up (order
// kept) before the list is next read: a bar's hundreds of pieces going at once must not each
// search the list.
struct RendererList {
  std::vector<Renderer*> items;
  std::size_t holes = 0;
};
RendererList& listed_renderers() {
  static RendererList list;
  return list;
}
}  // namespace

// The list with the places deleted renderers left closed up; each renderer moved learns its
// new place.
const std::vector<Renderer*>& Renderer::renderer_list() {
  RendererList& list = listed_renderers();
  if (list.holes == 0) return list.items;
  std::size_t kept = 0;
  for (Renderer* r : list.items) {
    if (!r) continue;
    r->listed_at_ = kept;
    list.items[kept++] = r;
  }
  list.items.resize(kept);
  list.holes = 0;
  return list.items;
}

namespace {
// Moves on whenever a renderer is made or deleted.
std::uint64_t renderers_version = 0;
std::vector<ParticleSystem*>& particle_list() {
  static std::vector<ParticleSystem*> list;
  return list;
}

// World matrices of parents, each worked out once: the renderers under one parent (the pieces
// of a bar, the parts of a widget) do not each walk up to the root. Kept beside the transforms,
// for a stretch in which no pose changes.
class ParentWorlds {
 public:
  glm::mat4 world_of(const Object& o) {
    const glm::mat4 local = o.transform().local_matrix();
    const Object* parent = o.parent();
    return parent ? of(*parent) * local : local;
  }
  void clear() {
    known_.clear();
    last_ = nullptr;
  }

 private:
  glm::mat4 of(const Object& parent) {
    if (&parent == last_) return last_matrix_;
    glm::mat4 world;
    auto it = std::find_if(known_.begin(), known_.end(), [&](const auto& k) { return k.first == &parent; });
    if (it != known_.end()) {
      world = it->second;
    } else {
      world = world_of(parent);
      // Past a few dozen parents the rest are worked out each time (the same result).
      if (known_.size() < kKept) known_.emplace_back(&parent, world);
    }
    last_ = &parent;
    last_matrix_ = world;
    return world;
  }
  static constexpr std::size_t kKept = 48;
  std::vector<std::pair<const Object*, glm::mat4>> known_;
  const Object* last_ = nullptr;  // neighbouring renderers mostly share a parent
  glm::mat4 last_matrix_{1.0f};
};

// Set by the render step over its pass while no visibility callback is running.
ParentWorlds* pass_worlds = nullptr;
}  // namespace

// ---- Renderer -----------------------------------------------------------------------------

Renderer::Renderer() {
  RendererList& list = listed_renderers();
  listed_at_ = list.items.size();
  list.items.push_back(this);
  ++renderers_version;
}
Renderer::~Renderer() {
  RendererList& list = listed_renderers();
  list.items[listed_at_] = nullptr;
  ++list.holes;
  ++renderers_version;
}

std::vector<Renderer*> Renderer::all_renderers() { return renderer_list(); }

void Renderer::awake() {
  if (Engine::instance()) installed_system<RenderSystem>();
}

std::shared_ptr<Material> Renderer::shared_material() const { return materials_.empty() ? nullptr : materials_.front(); }

void Renderer::set_shared_material(std::shared_ptr<Material> material) {
  if (materials_.empty()) {
    materials_.push_back(std::move(material));
    instanced_.push_back(false);
  } else {
    materials_[0] = std::move(material);
    instanced_[0] = false;
  }
}

void Renderer::set_shared_materials(std::vector<std::shared_ptr<Material>> materials) {
  materials_ = std::move(materials);
  instanced_.assign(materials_.size(), false);
}

std::shared_ptr<Material> Renderer::material() {
  if (materials_.empty() || !materials_[0]) return nullptr;
  if (!instanced_[0]) {
    auto copy = std::make_shared<Material>(*materials_[0]);
    copy->set_name(materials_[0]->name() + " (Instance)");
    materials_[0] = std::move(copy);
    instanced_[0] = true;
  }
  return materials_[0];
}

void Renderer::set_material(std::shared_ptr<Material> material) {
  set_shared_material(std::move(material));
  if (!instanced_.empty()) instanced_[0] = true;
}

std::vector<std::shared_ptr<Material>> Renderer::materials() {
  for (std::size_t i = 0; i < materials_.size(); ++i)
    if (materials_[i] && !instanced_[i]) {
      auto copy = std::make_shared<Material>(*materials_[i]);
      copy->set_name(materials_[i]->name() + " (Instance)");
      materials_[i] = std::move(copy);
      instanced_[i] = true;
    }
  return materials_;
}

Bounds Renderer::bounds() const { return local_bounds_.transformed(transform().local_to_world()); }

bool Renderer::visible_to_any_camera() const { return visible_to(camera_views()); }

Renderer::CameraViews Renderer::camera_views(const CameraViews* previous) {
  static std::uint64_t generations = 0;
  CameraViews views;
  for (Camera* c : Camera::all_cameras()) views.list.push_back({c, c->view_projection(), c->culling_mask()});
  if (!previous) return views;
  auto same = [](const CameraView& a, const CameraView& b) {
    return a.camera == b.camera && a.culling_mask == b.culling_mask &&
           std::memcmp(&a.view_projection, &b.view_projection, sizeof(glm::mat4)) == 0;
  };
  const bool unchanged = previous->generation != 0 &&
                         std::equal(views.list.begin(), views.list.end(), previous->list.begin(), previous->list.end(), same);
  views.generation = unchanged ? previous->generation : ++generations;
  return views;
}

bool Renderer::same_poses_as_seen() const {
  std::size_t i = 0;
  for (const Object* o = &object(); o; o = o->parent(), ++i) {
    if (i == seen_poses_.size()) return false;
    const PoseLink& seen = seen_poses_[i];
    const Transform& t = o->transform();
    if (seen.object != o || seen.position != t.local_position() || seen.rotation != t.local_rotation() || seen.scale != t.local_scale())
      return false;
  }
  return i == seen_poses_.size();
}

bool Renderer::visible_to(const CameraViews& views) const {
  if (!is_active_and_enabled() || object().destroy_pending()) return false;
  const int layer = object().layer();
  const bool remembered = views.generation != 0;
  if (remembered && views.generation == seen_views_ && layer == seen_layer_ && local_bounds_.center == seen_local_bounds_.center &&
      local_bounds_.extents == seen_local_bounds_.extents && same_poses_as_seen())
    return seen_visible_;
  bool visible = false;
  bool have_bounds = false;
  Bounds world;
  for (const CameraView& v : views.list) {
    if (!v.camera->shows_layer(layer)) continue;
    if (!have_bounds) {
      world = pass_worlds ? local_bounds_.transformed(pass_worlds->world_of(object())) : bounds();
      have_bounds = true;
    }
    if (Camera::in_view(v.view_projection, world)) {
      visible = true;
      break;
    }
  }
  if (remembered) {
    // Written in place: the chain is mostly the one seen last time. Sized to the chain the first
    // time, as a bar's hundreds of pieces each keep one.
    if (seen_poses_.empty()) {
      std::size_t depth = 0;
      for (const Object* o = &object(); o; o = o->parent()) ++depth;
      seen_poses_.reserve(depth);
    }
    std::size_t n = 0;
    for (const Object* o = &object(); o; o = o->parent(), ++n) {
      if (n == seen_poses_.size()) seen_poses_.emplace_back();
      PoseLink& link = seen_poses_[n];
      const Transform& t = o->transform();
      link.object = o;
      link.position = t.local_position();
      link.rotation = t.local_rotation();
      link.scale = t.local_scale();
    }
    seen_poses_.resize(n);
    seen_local_bounds_ = local_bounds_;
    seen_views_ = views.generation;
    seen_layer_ = layer;
    seen_visible_ = visible;
  }
  return visible;
}

// ---- RenderSystem -------------------------------------------------------------------------

void RenderSystem::on_render() {
  ++renders_;
  const float dt = Engine::instance() ? Engine::instance()->time().delta_time : 0.0f;
  // The cameras are taken once; only a visibility callback can change them in the meantime,
  // so they are taken again after one has run.
  views_ = Renderer::camera_views(&views_);
  // The parents' matrices hold until a callback runs: it may move anything.
  static ParentWorlds worlds;
  worlds.clear();
  struct PassScope {
    explicit PassScope(ParentWorlds* w) { pass_worlds = w; }
    ~PassScope() { pass_worlds = nullptr; }
  } pass(&worlds);
  // A renderer found inactive or disabled stays so while no object is (de)activated, no
  // component enabled or disabled and no renderer made or deleted: while that holds from the
  // end of one pass to the start of the next, the next looks only at the others.
  const bool unchanged = inactive_known_ && detail::activation_changes == activation_seen_ && renderers_version == version_seen_;
  inactive_known_ = false;
  // Until the first visibility callback nothing can make or destroy a renderer, so the list is
  // read as it is; from then on the rest of the pass goes by handles taken at that moment.
  const std::vector<Renderer*>& list = unchanged ? active_ : Renderer::renderer_list();
  if (!unchanged) next_active_.clear();
  const std::size_t listed = list.size();
  std::vector<Ref<Renderer>>& rest = pass_;
  rest.clear();
  bool by_handle = false;
  for (std::size_t i = 0;; ++i) {
    Renderer* r = nullptr;
    if (!by_handle) {
      if (i == listed) break;
      r = list[i];
      if (!unchanged && r->is_active_and_enabled()) next_active_.push_back(r);
    } else {
      if (i == rest.size()) break;
      r = rest[i].get();
      if (!r) continue;
    }
    if (r->object().destroy_pending()) continue;
    const bool now = r->visible_to(views_);
    if (now == r->visible_) continue;
    if (!by_handle) {
      for (std::size_t j = i + 1; j < listed; ++j) rest.emplace_back(list[j]);
      by_handle = true;
      i = static_cast<std::size_t>(-1);  // the next one is rest[0]
    }
    r->visible_ = now;
    pass_worlds = nullptr;
    Ref<Object> owner(&r->object());
    // Every component hears it, enabled or not. Callbacks may add components or destroy the
    // object: index and re-check each time.
    for (std::size_t k = 0; owner && !owner->destroy_pending() && k < owner->components().size(); ++k) {
      Component* c = owner->components()[k].get();
      if (now) c->on_became_visible();
      else c->on_became_invisible();
    }
    views_ = Renderer::camera_views(&views_);
    worlds.clear();
    pass_worlds = &worlds;
  }
  pass_worlds = nullptr;
  rest.clear();
  if (!by_handle) {
    // No callback ran: what was found inactive holds until the next change.
    if (!unchanged) active_.swap(next_active_);
    inactive_known_ = true;
    activation_seen_ = detail::activation_changes;
    version_seen_ = renderers_version;
  }
  // Simulating makes and destroys nothing: the list is read as it is.
  for (ParticleSystem* p : particle_list())
    if (p->object().active_in_hierarchy()) p->simulate(dt);
}

// ---- ParticleSystem -----------------------------------------------------------------------

ParticleSystem::ParticleSystem() { particle_list().push_back(this); }
ParticleSystem::~ParticleSystem() { std::erase(particle_list(), this); }

template <class F>
void ParticleSystem::each(bool with_children, F&& f) {
  if (!with_children) {
    f(*this);
    return;
  }
  for (ParticleSystem* p : object().get_components_in_children<ParticleSystem>(true)) f(*p);
}

void ParticleSystem::awake() {
  if (Engine::instance()) installed_system<RenderSystem>();
}

void ParticleSystem::on_enable() {
  if (play_on_awake_) play(false);
}

void ParticleSystem::on_disable() {
  state_ = State::Stopped;
  time_ = 0;
}

void ParticleSystem::play(bool with_children) {
  each(with_children, [](ParticleSystem& p) {
    if (p.state_ == State::Playing) return;
    if (p.state_ == State::Stopped) p.time_ = 0;
    p.state_ = State::Playing;
    ++p.play_count_;
  });
}

void ParticleSystem::stop(bool with_children) {
  each(with_children, [](ParticleSystem& p) { p.state_ = State::Stopped; });
}

void ParticleSystem::pause(bool with_children) {
  each(with_children, [](ParticleSystem& p) {
    if (p.state_ == State::Playing) p.state_ = State::Paused;
  });
}

void ParticleSystem::clear(bool with_children) {
  each(with_children, [](ParticleSystem& p) { p.emitted_ = 0; });
}

void ParticleSystem::emit(int count) {
  if (count > 0) emitted_ += count;
}

void ParticleSystem::simulate(float dt) {
  if (state_ != State::Playing || dt <= 0) return;
  time_ += dt;
  // A system that does not loop stops once its last particles have lived out.
  if (!loop_ && time_ + kTimeEpsilon >= duration_ + start_lifetime_) state_ = State::Stopped;
}

Object* ParticleSystem::trigger_collider(int index) const {
  if (index < 0 || index >= trigger_collider_count()) return nullptr;
  return triggers_[static_cast<std::size_t>(index)].get();
}

void ParticleSystem::set_trigger_collider(int index, Object* collider) {
  if (index < 0 || index > 63) return;
  if (static_cast<std::size_t>(index) >= triggers_.size()) triggers_.resize(static_cast<std::size_t>(index) + 1);
  triggers_[static_cast<std::size_t>(index)] = collider;
}

}  // namespace engine
