#pragma once
// Axis-aligned boxes in world space.
#include <algorithm>
#include <array>
#include <limits>

#include <glm/glm.hpp>

namespace engine {

struct Bounds {
  glm::vec3 center{0.0f};
  glm::vec3 extents{0.0f};  // half the size

  Bounds() = default;
  Bounds(glm::vec3 c, glm::vec3 size) : center(c), extents(glm::abs(size) * 0.5f) {}
  glm::vec3 size() const { return extents * 2.0f; }
  glm::vec3 min() const { return center - extents; }
  glm::vec3 max() const { return center + extents; }
  bool contains(glm::vec3 p) const {
    glm::vec3 lo = min(), hi = max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
  }
  bool intersects(const Bounds& o) const {
    glm::vec3 a0 = min(), a1 = max(), b0 = o.min(), b1 = o.max();
    return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
  }
  std::array<glm::vec3, 8> corners() const {
    std::array<glm::vec3, 8> out;
    for (int i = 0; i < 8; ++i)
      out[static_cast<std::size_t>(i)] =
          center + glm::vec3(i & 1 ? extents.x : -extents.x, i & 2 ? extents.y : -extents.y, i & 4 ? extents.z : -extents.z);
    return out;
  }
  // The box around this one after a transform.
  Bounds transformed(const glm::mat4& m) const {
    // Each corner is m * (x, y, z, 1) summed as glm sums it, (x + y) + (z + w); a corner's
    // x, y and z each take one of two values, so the column products are made once.
    glm::vec3 cx[2], cy[2], cz[2];
    for (int s = 0; s < 2; ++s) {
      cx[s] = glm::vec3(m[0]) * (center.x + (s ? extents.x : -extents.x));
      cy[s] = glm::vec3(m[1]) * (center.y + (s ? extents.y : -extents.y));
      cz[s] = glm::vec3(m[2]) * (center.z + (s ? extents.z : -extents.z));
    }
    const glm::vec3 t(m[3]);
    glm::vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (int i = 0; i < 8; ++i) {
      glm::vec3 w = (cx[i & 1] + cy[(i >> 1) & 1]) + (cz[(i >> 2) & 1] + t);
      lo = glm::min(lo, w);
      hi = glm::max(hi, w);
    }
    Bounds b;
    b.center = (lo + hi) * 0.5f;
    b.extents = (hi - lo) * 0.5f;
    return b;
  }
};

}  // namespace engine
