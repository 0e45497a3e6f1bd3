#pragma once
// Developer colour probe and screen grab. At its first frame it reports the material colour of
// what the main camera looks at; the space key grabs the screen after the next rendered frame
// and shows the picture on `m_Display`.
#include <memory>
#include <string>

#include "engine/async/routine.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/render/color.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/ui/graphic.h"

class ReadPixels : public engine::Component {
 public:
  static constexpr float kProbeDistance = 100.0f;
  bool grab = false;
  engine::Ref<engine::Renderer> m_Display;
  engine::Ref<engine::Text> text;
  // The last grabbed picture.
  std::shared_ptr<const engine::Texture> grabbed;

  static std::string ColorText(engine::Color c);

  void start() override;
  void update() override;

 private:
  engine::Routine GrabAfterRender();
  bool waiting_ = false;
};
