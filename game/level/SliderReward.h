#pragma once
// What the level-end controller reads of a multiplier slider: the coins its last tap made.
// MiniGameSlideFlat implements it.
class ISliderReward {
 public:
  virtual ~ISliderReward() = default;
  virtual int MultipliedCoins() const = 0;
};
