#pragma once
// What the present asks of the level-end controller (the component on the scene object
// "GameManager"). GameManager implements it; the present and its flying coins find it by that
// object's name and reach it through a handle, so a controller that is gone is skipped.
#include "engine/core/object.h"

class IPresentHost {
 public:
  static constexpr const char* kObjectName = "GameManager";

  virtual ~IPresentHost() = default;
  // Leaves the opened box and goes on with the game.
  virtual void TapToContinue() = 0;
  // Asks for the doubling video of the box ("MysteryBoxDoubleCoin").
  virtual void WatchAd() = 0;
  // The box object made from the mystery-box template (`temp_mysteryBox`), or null.
  virtual engine::Object* MysteryBox() const = 0;

  // The host on the scene object "GameManager", or null.
  static IPresentHost* Find();
  // The host among the components of an object, or null.
  static IPresentHost* Of(const engine::Object* object);
};
