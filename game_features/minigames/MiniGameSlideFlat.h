#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/render/particle_system.h"
#include "game/level/SliderReward.h"
#include "game_features/minigames/MiniGameManager.h"

// One multiplier zone of a slider: lo < x < hi (both bounds exclusive).
struct SliderZone {
  float lo = 0;
  float hi = 0;
  int multiplier = 1;
};

class MiniGameSlideFlat : public engine::Component, public ISliderReward {
 public:
  // The pointer is this child of the slider; its local x decides the zone.
  static constexpr int kPointerChild = 2;

  // ---- fields ----------------------------------------------------------------------------------
  engine::Ref<engine::Animator> anim;  // the pointer's swing, taken at start
  int multiplyby = 0;                  // not used
  TestGroupMiniGame TestGroup = TestGroupMiniGame::defoult;
  std::shared_ptr<MiniGameConfig> config;  // not used
  int num = 0;                         // the multiplied coins
  bool isFlat = false;                 // not used
  bool isKnife = false;                // not used
  engine::Ref<MiniGameSlideFlat> instance;  // not used
  engine::Ref<MiniGameManager> miniGManager;
  engine::Ref<engine::Object> priceMachine;  // the key chest window
  std::vector<engine::Ref<engine::ParticleSystem>> particles;  // not used here

  MiniGameSlideFlat();
  void start() override;
  // A tap stops the pointer and multiplies the claimable coins by its zone.
  void update() override;

  // The zones of a slider variant, tested in this order (middle outward); empty for the
  // non-slider variants.
  static const std::vector<SliderZone>& Zones(TestGroupMiniGame variant);
  // The multiplier at local x, or nullopt when x lies in no zone (a bound counts as outside).
  static std::optional<int> MultiplierAt(TestGroupMiniGame variant, float x);

  // The tap handling of one frame in which the pointer went down.
  void OnTap();

  int MultipliedCoins() const override { return num; }
};
