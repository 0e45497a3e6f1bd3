#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "game/level/MiniGameRewards.h"
#include "game_features/minigames/MiniGameConfig.h"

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
