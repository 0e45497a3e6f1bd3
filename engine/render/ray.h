#pragma once
// A ray in world space: an origin and a unit direction.
#include <glm/glm.hpp>

namespace engine {

struct Ray {
  glm::vec3 origin{0.0f};
  glm::vec3 direction{0, 0, 1};

  Ray() = default;
  // The direction is normalised; a zero direction stays zero.
  Ray(glm::vec3 o, glm::vec3 d) : origin(o), direction(glm::length(d) > 1e-5f ? glm::normalize(d) : glm::vec3(0.0f)) {}
  glm::vec3 get_point(float distance) const { return origin + direction * distance; }
};

}  // namespace engine
