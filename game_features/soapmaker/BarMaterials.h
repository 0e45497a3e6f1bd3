#pragma once
// The two materials of a designed bar, shared by the soap maker and the stage editor: the base
// (slot 0 of every renderer of the six layers) and the dots (slot 1), new copies of their
// sources with the designed bar's shader values.
#include <memory>

#include "engine/render/material.h"

namespace bar_materials {

inline constexpr float kBackShininess = 0.01f;
inline constexpr float kFrontShininess = 0.313f;

struct Pair {
  std::shared_ptr<engine::Material> back, front;
};

inline Pair make(const engine::Material* back_source, const engine::Material* front_source) {
  Pair p;
  p.back = std::make_shared<engine::Material>(back_source ? *back_source : engine::Material("back"));
  p.back->set_float("_Shininess", kBackShininess);
  p.front = std::make_shared<engine::Material>(front_source ? *front_source : engine::Material("front"));
  p.front->set_float("_Shininess", kFrontShininess);
  p.front->set_color("_SpecColor", engine::Color(0, 0, 0, 1));
  // Tiling (x, y) and offset (z, w) of "_MainTex".
  p.front->set_color("_MainTex_ST", engine::Color(4, 4, 0, 0));
  return p;
}

}  // namespace bar_materials
