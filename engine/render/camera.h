#pragma once
// Cameras: what part of the world a view shows and where a world point lands on the screen.
//
// A camera looks along its transform's forward axis (+z), with +y up and +x to the right.
// Screen points are pixels from the bottom-left corner of the screen; their z is the distance
// in world units in front of the camera (negative behind it). Viewport points are 0..1 across
// the camera's own rectangle.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/object.h"
#include "engine/render/bounds.h"
#include "engine/render/color.h"
#include "engine/render/ray.h"
#include "engine/render/screen.h"

namespace engine {

enum class CameraProjection { Perspective, Orthographic };

class Camera : public Component {
 public:
  Camera() = default;
  ~Camera() override;

  // The first enabled camera (in the order they were enabled) whose object is tagged
  // "MainCamera"; null when there is none.
  static Camera* main();
  // Every enabled camera of an active object, in the order they were enabled.
  static std::vector<Camera*> all_cameras();

  CameraProjection projection() const { return projection_; }
  void set_projection(CameraProjection p) { projection_ = p; }
  bool orthographic() const { return projection_ == CameraProjection::Orthographic; }
  void set_orthographic(bool on) { projection_ = on ? CameraProjection::Orthographic : CameraProjection::Perspective; }
  // Vertical field of view in degrees (perspective).
  float field_of_view() const { return field_of_view_; }
  void set_field_of_view(float degrees) { field_of_view_ = degrees; }
  // Half the view's height in world units (orthographic).
  float orthographic_size() const { return orthographic_size_; }
  void set_orthographic_size(float size) { orthographic_size_ = size; }
  float near_clip_plane() const { return near_; }
  void set_near_clip_plane(float d) { near_ = d; }
  float far_clip_plane() const { return far_; }
  void set_far_clip_plane(float d) { far_ = d; }
  float depth() const { return depth_; }
  void set_depth(float d) { depth_ = d; }
  // Layers the camera shows, one bit per layer.
  std::uint32_t culling_mask() const { return culling_mask_; }
  void set_culling_mask(std::uint32_t mask) { culling_mask_ = mask; }
  bool shows_layer(int layer) const { return layer >= 0 && layer < 32 && (culling_mask_ >> layer) & 1u; }
  Color background_color() const { return background_; }
  void set_background_color(Color c) { background_ = c; }

  // The camera's part of the screen, normalised (0..1); the whole screen by default.
  Rect rect() const { return rect_; }
  void set_rect(Rect normalized) { rect_ = normalized; }
  Rect pixel_rect() const;
  int pixel_width() const;
  int pixel_height() const;
  float aspect() const;

  // Right-handed camera space (looking down -z), as a renderer would use it.
  glm::mat4 world_to_camera_matrix() const;
  glm::mat4 projection_matrix() const;

  glm::vec3 world_to_screen_point(glm::vec3 world) const;
  glm::vec3 screen_to_world_point(glm::vec3 screen) const;
  glm::vec3 world_to_viewport_point(glm::vec3 world) const;
  glm::vec3 viewport_to_world_point(glm::vec3 viewport) const;
  glm::vec3 screen_to_viewport_point(glm::vec3 screen) const;
  glm::vec3 viewport_to_screen_point(glm::vec3 viewport) const;
  // From the screen point on the near plane, away from the camera.
  Ray screen_point_to_ray(glm::vec2 screen) const;
  Ray screen_point_to_ray(glm::vec3 screen) const { return screen_point_to_ray(glm::vec2(screen)); }
  Ray viewport_point_to_ray(glm::vec2 viewport) const;

  // Whether any part of a world box lies inside the view (between the clip planes).
  bool can_see(const Bounds& world_bounds) const;
  // The same test against a view-projection matrix taken from view_projection().
  static bool in_view(const glm::mat4& view_projection, const Bounds& world_bounds);
  // projection_matrix() * world_to_camera_matrix(), worked out again only when the camera's
  // pose, projection or aspect changed since the last call.
  const glm::mat4& view_projection() const;

  void awake() override;
  void on_enable() override;
  void on_disable() override;

 private:
  // Camera-local point (+z forward) for a viewport point at distance z.
  glm::vec3 viewport_to_local(glm::vec3 viewport) const;
  glm::vec3 local_to_viewport(glm::vec3 local) const;

  struct ViewKey {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float aspect = 0, field_of_view = 0, orthographic_size = 0, near = 0, far = 0;
    CameraProjection projection = CameraProjection::Perspective;
    bool operator==(const ViewKey&) const = default;
  };
  mutable ViewKey view_key_;
  mutable glm::mat4 view_projection_{1.0f};
  mutable bool view_projection_valid_ = false;

  CameraProjection projection_ = CameraProjection::Perspective;
  float field_of_view_ = 60.0f;
  float orthographic_size_ = 5.0f;
  float near_ = 0.3f;
  float far_ = 1000.0f;
  float depth_ = 0.0f;
  std::uint32_t culling_mask_ = 0xffffffffu;
  Color background_{0.19f, 0.3f, 0.47f, 1.0f};
  Rect rect_{0, 0, 1, 1};
};

}  // namespace engine
