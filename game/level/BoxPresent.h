#pragma once
// What the level-end controller asks of the present in the mystery box (the component on the
// box's child 0): the coins the box holds, its texts and effect, and a coin burst that pays.
// PresentAnimator implements it.
namespace engine {
class Object;
class Text;
}  // namespace engine

class IBoxPresent {
 public:
  virtual ~IBoxPresent() = default;
  // The coins this box holds; the controller writes (and doubles) them.
  virtual int HeldCoins() const = 0;
  virtual void SetHeldCoins(int coins) = 0;
  // The box's coin balance text, or null.
  virtual engine::Text* CoinsText() const = 0;
  // The winning text object (with an animator and a text), or null.
  virtual engine::Object* WinningText() const = 0;
  // The effect shown after a doubling, or null.
  virtual engine::Object* DoublingEffect() const = 0;
  // Bursts coins toward the box's coin icon and pays them.
  virtual void SpawnCoins(int coins) = 0;
};
