#pragma once
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/render/camera.h"

// A key or coin pickup on a bar. The key's pickup animation calls InsKey at its end.
class Key : public engine::Component {
 public:
  std::string key_template;   // template of the flying icon
  glm::vec3 screenPos{0.0f};
  engine::Ref<engine::Camera> cam;               // the main camera, looked up at start
  engine::Ref<engine::Object> particleEffect;
  engine::Ref<engine::Object> obj;               // the visible pickup

  // Seconds after which a collected pickup is destroyed.
  static constexpr float kDestroyDelay = 1.0f;

  Key();
  void start() override;

  // Shows the effect, sends the flying icon off from the pickup's screen point, hides the
  // pickup and destroys it a second later.
  void InsKey();
  // The same without the flying icon.
  void RemoveCoin();

 private:
  void collect(bool with_icon);
  bool collected_ = false;
};
