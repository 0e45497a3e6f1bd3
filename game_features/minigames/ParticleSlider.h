#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/render/particle_system.h"
#include "game_features/minigames/MiniGameManager.h"

// Lights the zone under the moving pointer of a knife-styled slider until the first tap.
class ParticleSlider : public engine::Component {
 public:
  static constexpr int kZoneCount = 5;

  engine::Ref<MiniGameManager> miniGManager;
  std::vector<engine::Ref<engine::ParticleSystem>> particles;  // one per zone, kZoneCount
  int counter = 0;  // taps since the slider was enabled

  void awake() override;
  void on_enable() override { counter = 0; }
  void update() override;

  // The highlighted zone at local x: 0 middle, 1 and 2 to the right, 3 and 4 to the left.
  static std::optional<int> ZoneAt(float x);

 private:
  void SetEmitting(int index, bool on);
};
