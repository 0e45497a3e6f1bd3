#pragma once
// Renderers: what an object shows (its materials) and whether any camera sees it.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/render/bounds.h"
#include "engine/render/material.h"

namespace engine {

class Camera;

class Renderer : public Component {
 public:
  Renderer();
  ~Renderer() override;

  // Every renderer that exists, in creation order.
  static std::vector<Renderer*> all_renderers();

  // Shared materials: changing one changes every renderer that shares it.
  std::shared_ptr<Material> shared_material() const;
  void set_shared_material(std::shared_ptr<Material> material);
  const std::vector<std::shared_ptr<Material>>& shared_materials() const { return materials_; }
  void set_shared_materials(std::vector<std::shared_ptr<Material>> materials);
  // This renderer's own material: the first call copies the shared one (named
  // "<name> (Instance)") and the renderer uses the copy from then on. Null without a material.
  std::shared_ptr<Material> material();
  void set_material(std::shared_ptr<Material> material);
  std::vector<std::shared_ptr<Material>> materials();

  // The box the renderer fills, in the object's own space (a unit cube by default), and in
  // world space after the object's transform.
  Bounds local_bounds() const { return local_bounds_; }
  void set_local_bounds(Bounds b) { local_bounds_ = b; }
  Bounds bounds() const;

  int sorting_order() const { return sorting_order_; }
  void set_sorting_order(int order) { sorting_order_ = order; }

  // Seen by any camera at the last render step.
  bool is_visible() const { return visible_; }
  // Seen by any enabled camera now: enabled, active, on a layer the camera shows and inside
  // its view.
  bool visible_to_any_camera() const;

  // The enabled cameras, each with its view-projection matrix and layers, as they were when
  // taken. Views taken from the same cameras in the same state as an earlier set share its
  // generation (0: not to be compared).
  struct CameraView {
    const Camera* camera;
    glm::mat4 view_projection;
    std::uint32_t culling_mask;
  };
  struct CameraViews {
    std::vector<CameraView> list;
    std::uint64_t generation = 0;
  };
  static CameraViews camera_views(const CameraViews* previous = nullptr);
  // visible_to_any_camera() against views taken while no camera has changed since. With the
  // same views generation, the same layer and bounds and the same poses up the parents, the
  // answer is the one worked out last time.
  bool visible_to(const CameraViews& views) const;

  void awake() override;

 private:
  friend class RenderSystem;
  static const std::vector<Renderer*>& renderer_list();
  std::vector<std::shared_ptr<Material>> materials_;
  std::vector<bool> instanced_;
  Bounds local_bounds_{glm::vec3(0.0f), glm::vec3(1.0f)};
  int sorting_order_ = 0;
  bool visible_ = false;
  std::size_t listed_at_ = 0;  // this renderer's place in the list of every renderer

  // The inputs and the answer of the last visible_to() with a views generation.
  struct PoseLink {
    const Object* object;
    glm::vec3 position;
    glm::quat rotation;
    glm::vec3 scale;
  };
  bool same_poses_as_seen() const;
  mutable std::vector<PoseLink> seen_poses_;
  mutable Bounds seen_local_bounds_;
  mutable std::uint64_t seen_views_ = 0;
  mutable int seen_layer_ = 0;
  mutable bool seen_visible_ = false;
};

class MeshRenderer : public Renderer {
 public:
  const std::string& mesh_name() const { return mesh_; }
  void set_mesh_name(std::string mesh) { mesh_ = std::move(mesh); }

 private:
  std::string mesh_;
};

class SpriteRenderer : public Renderer {
 public:
  std::shared_ptr<const Sprite> sprite() const { return sprite_; }
  void set_sprite(std::shared_ptr<const Sprite> s) { sprite_ = std::move(s); }
  Color color() const { return color_; }
  void set_color(Color c) { color_ = c; }

 private:
  std::shared_ptr<const Sprite> sprite_;
  Color color_ = colors::white;
};

}  // namespace engine
