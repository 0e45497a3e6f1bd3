#pragma once
// Colours: red, green, blue and alpha, each 0 to 1.
#include <glm/glm.hpp>

namespace engine {

using Color = glm::vec4;

namespace colors {
inline constexpr Color white{1, 1, 1, 1};
inline constexpr Color black{0, 0, 0, 1};
inline constexpr Color clear{0, 0, 0, 0};
inline constexpr Color red{1, 0, 0, 1};
inline constexpr Color green{0, 1, 0, 1};
inline constexpr Color blue{0, 0, 1, 1};
inline constexpr Color yellow{1, 0.92156863f, 0.015686275f, 1};
inline constexpr Color gray{0.5f, 0.5f, 0.5f, 1};
}  // namespace colors

}  // namespace engine
