/*
 * Turns points between world, viewport and screen space, builds the view and projection matrices,
 * and tests boxes against the view. A world point first becomes camera-local with +z ahead, then
 * viewport, then pixels; the reverse calls undo those steps in turn. The matrices use a -z-ahead
 * space instead, and view_projection() caches their product. Enabled cameras sit in one list
 * shared by the whole program, from which main() and all_cameras() pick.
 */
#include "engine/render/camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/render_system.h"

namespace engine {

namespace {
// Raw pointers in enable order, not owned; the destructor and on_disable() must remove a camera
// before its pointer goes stale.
std::vector<Camera*>& enabled_cameras() {
  static std::vector<Camera*> list;
  return list;
}
// Keeps divisions finite for points in the camera's own plane.
float nonzero(float z) {
  constexpr float tiny = 1e-7f;
  if (std::abs(z) >= tiny) return z;
  // Keeps the side of the plane: -1e-9 becomes -1e-7, while zero becomes +1e-7.
  return z < 0 ? -tiny : tiny;
}
}  // namespace

Camera::~Camera() { std::erase(enabled_cameras(), this); }

void Camera::awake() {
  if (Engine::instance()) installed_system<RenderSystem>();
}

void Camera::on_enable() {
  auto& list = enabled_cameras();
  // Enabling twice must not list a camera twice. One disabled and enabled again goes to the end,
  // which can change what main() returns.
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void Camera::on_disable() { std::erase(enabled_cameras(), this); }

Camera* Camera::main() {
  for (Camera* c : enabled_cameras())
    if (c->is_active_and_enabled() && c->object().tag() == "MainCamera" && !c->object().destroy_pending()) return c;
  return nullptr;
}

std::vector<Camera*> Camera::all_cameras() {
  std::vector<Camera*> out;
  for (Camera* c : enabled_cameras())
    if (c->is_active_and_enabled() && !c->object().destroy_pending()) out.push_back(c);
  return out;
}

Rect Camera::pixel_rect() const {
  const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  // Clamps both edges rather than the size, so a rectangle partly off screen is cut, not shifted:
  // x -0.25 with width 0.5 gives edges 0 and 0.25, a quarter of the screen.
  float x0 = std::clamp(rect_.x, 0.0f, 1.0f), y0 = std::clamp(rect_.y, 0.0f, 1.0f);
  float x1 = std::clamp(rect_.x + rect_.width, 0.0f, 1.0f), y1 = std::clamp(rect_.y + rect_.height, 0.0f, 1.0f);
  return {x0 * w, y0 * h, std::max(0.0f, x1 - x0) * w, std::max(0.0f, y1 - y0) * h};
}

int Camera::pixel_width() const { return static_cast<int>(std::lround(pixel_rect().width)); }
int Camera::pixel_height() const { return static_cast<int>(std::lround(pixel_rect().height)); }

float Camera::aspect() const {
  Rect r = pixel_rect();
  // An empty height gives 1 rather than a division by zero.
  return r.height > 0 ? r.width / r.height : 1.0f;
}

glm::mat4 Camera::world_to_camera_matrix() const {
  const Transform& t = transform();
  // Built from position and rotation alone, so the transform's scale never stretches the view.
  glm::mat4 camera_to_world = glm::translate(glm::mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
  // The flip comes after the inverse: a point 5 units ahead has local z +5 and ends at -5, the
  // side the glm projections look down.
  return glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::inverse(camera_to_world);
}

glm::mat4 Camera::projection_matrix() const {
  const float a = aspect();
  if (orthographic())
    return glm::ortho(-orthographic_size_ * a, orthographic_size_ * a, -orthographic_size_, orthographic_size_, near_, far_);
  return glm::perspective(glm::radians(field_of_view_), a, near_, far_);
}

glm::vec3 Camera::local_to_viewport(glm::vec3 local) const {
  const float a = aspect();
  glm::vec2 ndc;
  if (orthographic()) {
    ndc = {local.x / (orthographic_size_ * a), local.y / orthographic_size_};
  } else {
    const float t = std::tan(glm::radians(field_of_view_) * 0.5f);
    // At distance z the view's half height is z * t. With a 60 degree field of view t is about
    // 0.577, so y 5.77 at z 10 gives ndc 1, the top edge.
    const float z = nonzero(local.z);
    ndc = {local.x / (z * t * a), local.y / (z * t)};
  }
  // Returns the true distance, not the nudged z, so viewport_to_local() can undo the mapping.
  return {(ndc.x + 1.0f) * 0.5f, (ndc.y + 1.0f) * 0.5f, local.z};
}

glm::vec3 Camera::viewport_to_local(glm::vec3 vp) const {
  const float a = aspect();
  const glm::vec2 ndc(vp.x * 2.0f - 1.0f, vp.y * 2.0f - 1.0f);
  if (orthographic()) return {ndc.x * orthographic_size_ * a, ndc.y * orthographic_size_, vp.z};
  const float t = std::tan(glm::radians(field_of_view_) * 0.5f);
  return {ndc.x * vp.z * t * a, ndc.y * vp.z * t, vp.z};
}

glm::vec3 Camera::world_to_viewport_point(glm::vec3 world) const {
  const Transform& t = transform();
  glm::vec3 local = glm::inverse(t.rotation()) * (world - t.position());
  return local_to_viewport(local);
}

glm::vec3 Camera::viewport_to_world_point(glm::vec3 viewport) const {
  const Transform& t = transform();
  return t.position() + t.rotation() * viewport_to_local(viewport);
}

glm::vec3 Camera::screen_to_viewport_point(glm::vec3 screen) const {
  Rect r = pixel_rect();
  float w = r.width > 0 ? r.width : 1.0f, h = r.height > 0 ? r.height : 1.0f;
  return {(screen.x - r.x) / w, (screen.y - r.y) / h, screen.z};
}

glm::vec3 Camera::viewport_to_screen_point(glm::vec3 viewport) const {
  Rect r = pixel_rect();
  return {r.x + viewport.x * r.width, r.y + viewport.y * r.height, viewport.z};
}

glm::vec3 Camera::world_to_screen_point(glm::vec3 world) const {
  return viewport_to_screen_point(world_to_viewport_point(world));
}

glm::vec3 Camera::screen_to_world_point(glm::vec3 screen) const {
  return viewport_to_world_point(screen_to_viewport_point(screen));
}

Ray Camera::viewport_point_to_ray(glm::vec2 viewport) const {
  // For a perspective ray the near distance must not be zero, or this point is the camera's
  // position and the direction below has no length.
  glm::vec3 on_near = viewport_to_world_point(glm::vec3(viewport, near_));
  if (orthographic()) return Ray(on_near, transform().forward());
  return Ray(on_near, on_near - transform().position());
}

Ray Camera::screen_point_to_ray(glm::vec2 screen) const {
  return viewport_point_to_ray(glm::vec2(screen_to_viewport_point(glm::vec3(screen, 0.0f))));
}

const glm::mat4& Camera::view_projection() const {
  const Transform& t = transform();
  // Holds every input of the two matrices; a new input must be added here or the cache goes stale.
  // The aspect stands in for the rectangle and screen size.
  const ViewKey key{t.position(), t.rotation(), aspect(), field_of_view_, orthographic_size_, near_, far_, projection_};
  // The flag is needed because a fresh key could match by chance before any matrix was made.
  if (!view_projection_valid_ || !(key == view_key_)) {
    view_key_ = key;
    view_projection_ = projection_matrix() * world_to_camera_matrix();
    view_projection_valid_ = true;
  }
  return view_projection_;
}

bool Camera::can_see(const Bounds& b) const { return in_view(view_projection(), b); }

bool Camera::in_view(const glm::mat4& m, const Bounds& b) {
  // The corners in clip space, m * (x, y, z, 1) summed as glm sums it, (x + y) + (z + w),
  // with the column products made once for the two values each coordinate takes.
  glm::vec4 cx[2], cy[2], cz[2];
  for (int s = 0; s < 2; ++s) {
    cx[s] = m[0] * (b.center.x + (s ? b.extents.x : -b.extents.x));
    cy[s] = m[1] * (b.center.y + (s ? b.extents.y : -b.extents.y));
    cz[s] = m[2] * (b.center.z + (s ? b.extents.z : -b.extents.z));
  }
  std::array<glm::vec4, 8> clip;
  // The bits of i choose the low or high x, y and z: i = 5 takes high x, low y, high z.
  for (std::size_t i = 0; i < 8; ++i) clip[i] = (cx[i & 1] + cy[(i >> 1) & 1]) + (cz[(i >> 2) & 1] + m[3]);
  // Hidden when every corner lies beyond the same clip plane.
  for (int axis = 0; axis < 3; ++axis) {
    bool all_low = true, all_high = true;
    for (const glm::vec4& c : clip) {
      // Comparing with w instead of dividing by it keeps corners behind the camera correct. A
      // corner exactly on a plane counts as inside.
      if (c[axis] >= -c.w) all_low = false;
      if (c[axis] <= c.w) all_high = false;
    }
    // With w 10, corners at x 12 to 15 are all too high and hide the box; x 8 to 12 does not.
    if (all_low || all_high) return false;
  }
  // May also be reached by a box just outside a corner of the view, beyond no single plane; it
  // errs towards visible.
  return true;
}

}  // namespace engine
