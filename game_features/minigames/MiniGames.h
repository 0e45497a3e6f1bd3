#pragma once
// The end-of-level reward variants: a plain doubling and four multiplier sliders, in which a
// pointer swings along a bar and a tap stops it over a zone that multiplies the claimable coins.
//
// MiniGameManager chooses the variant at every level start from five selection flags, first set
// flag wins; nothing in the game sets them, so every level runs the default variant (both sliders
// hidden, `isdefoult` on). MiniGameSlideFlat is the slider, ParticleSlider highlights the zone
// under the pointer of the knife-styled sliders, MiniGameConfig is the settings asset.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/render/particle_system.h"
#include "engine/ui/graphic.h"
#include "game/level/MiniGameRewards.h"
#include "game/level/SliderReward.h"

enum class TestGroupMiniGame {
  defoult = 0,
  double_coins = 1,
  flat_minigame = 2,
  knife_minigame = 3,
  flat_large_multipliers = 4,
  knife_large_multipliers = 5,
};

// Settings asset of the variants; the logic does not read it.
struct MiniGameConfig {
  engine::Ref<engine::Object> RegularButton;
  engine::Ref<engine::Object> FlatMiniGame;
  engine::Ref<engine::Object> KnifeMiniGame;
  int coinAmiount = 10;
  bool variable_result = false;
  TestGroupMiniGame defoultGroup = TestGroupMiniGame::defoult;
};

class MiniGameManager : public engine::Component, public IMiniGameRewards {
 public:

  // ---- fields ----------------------------------------------------------------------------------
  static TestGroupMiniGame TestGroup;  // double_coins from the start; not read
  std::shared_ptr<MiniGameConfig> config;  // not read
  // The flat-styled and knife-styled sliders (set with the scene); child 0 holds the regular
  // multipliers, child 1 the large ones.
  engine::Ref<engine::Object> Flat_MiniGame;
  engine::Ref<engine::Object> Knife_MiniGame;
  engine::Ref<engine::Text> ClaimCoinsAmount;  // not used
  engine::Ref<MiniGameManager> instance;       // not used
  int claimC = 0;          // coins a slider multiplies
  std::string claimCoin;   // emptied at start; not read
  int GetGoins = 0;        // base claimable coins
  bool isdefoult = false;  // the default variant runs
  bool isdoubleCoin = false;
  bool isflat_minigame = false;
  bool isknife_minigame = false;
  bool isflat_large_multipliers = false;
  bool isknife_large_multipliers = false;
  engine::Ref<engine::Component> abt;  // the developer group picker; not used

  MiniGameManager();

  // Start-up: base coins, flags cleared, the variant choice listens to every level start. The
  // listener goes with the manager.
  void awake() override;
  void on_destroy() override { levelStarted_.reset(); }

  // The variant choice of one level start.
  void InitFlow();
  // Runs the start-up again when `isReady`.
  void InitializeTestGroup(bool isReady);
  void DefoultGroup() {}
  void start() override {}

  // The variant whose zone table a slider tap uses: the first flag set in the order flat, knife,
  // knife large, flat large; nullopt with none set.
  std::optional<TestGroupMiniGame> SliderVariant() const;
  bool IsKnifeVariant() const { return isknife_minigame || isknife_large_multipliers; }

  // ---- what the level end reads ----------------------------------------------------------------
  bool IsDefaultVariant() const override { return isdefoult; }
  bool IsDoubleCoinsVariant() const override { return isdoubleCoin; }
  bool IsFlatMiniGame() const override { return isflat_minigame; }
  bool IsKnifeMiniGame() const override { return isknife_minigame; }
  bool IsFlatLargeMultipliers() const override { return isflat_large_multipliers; }
  bool IsKnifeLargeMultipliers() const override { return isknife_large_multipliers; }
  int BaseCoins() const override { return GetGoins; }

 private:
  void StartUp();
  void ShowSlider(engine::Object* shown, engine::Object* hidden, bool large);

  engine::Subscription levelStarted_;
};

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

// Turns the pointer (child 2) of a slider to and fro while its animator runs, so the scene's
// sliders swing without a clip of their own. Stopping the animator (speed 0 or disabled) leaves
// the pointer where it is.
class SliderSwing : public engine::Component {
 public:
  float minX = -340;
  float maxX = 333;
  float period = 1.5f;  // seconds for one way

  void update() override;

 private:
  float phase_ = 0;
};

namespace minigame_content {
inline constexpr const char* kSliderController = "MiniGameSlider";
inline constexpr const char* kFlatSlider = "MiniGame_Flat";
inline constexpr const char* kKnifeSlider = "MiniGame_Knife";
inline constexpr const char* kMiniGameObject = "MiniGame";
// Registers the slider templates, the variant object "MiniGame" (with its manager and both
// sliders) and the slider animator controller. Calling it again does no harm.
void register_templates();
}  // namespace minigame_content
