#pragma once
// What the level-end controller and the level completion read of the end-of-level reward
// variants (the manager on the object "MiniGame"): which variant runs this level and the base
// claimable coins. MiniGameManager implements it.
class IMiniGameRewards {
 public:
  // The base claimable coins, also when there is no variant manager.
  static constexpr int kBaseCoins = 10;

  virtual ~IMiniGameRewards() = default;
  // The default variant runs (no doubling, no slider).
  virtual bool IsDefaultVariant() const = 0;
  virtual bool IsDoubleCoinsVariant() const = 0;
  // The four sliders: flat- or knife-styled, with regular or large multipliers.
  virtual bool IsFlatMiniGame() const = 0;
  virtual bool IsKnifeMiniGame() const = 0;
  virtual bool IsFlatLargeMultipliers() const = 0;
  virtual bool IsKnifeLargeMultipliers() const = 0;
  // The base claimable coins of this level.
  virtual int BaseCoins() const = 0;

  // A flat-styled slider runs (regular or large multipliers).
  bool IsFlatSliderVariant() const { return IsFlatMiniGame() || IsFlatLargeMultipliers(); }
  // A knife-styled slider runs (regular or large multipliers).
  bool IsKnifeSliderVariant() const { return IsKnifeMiniGame() || IsKnifeLargeMultipliers(); }
};
