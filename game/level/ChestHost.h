#pragma once
// What the key chest asks of the level-end controller (the component on the scene object
// "GameManager"): the special knives' sprites, its three heads-up key objects and the state of
// its coin flight, which carries the chest's coins to the coin counter. GameManager implements
// it; the chest reaches it through a handle, so a controller that is gone is skipped.
#include <memory>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/render/material.h"

// The level-end controller's coin-flight fields, by address: `speed`, `time`, `startTime`,
// `journeyLength` and `moving_coins`.
struct CoinFlightFields {
  float* speed = nullptr;
  float* time = nullptr;
  float* startTime = nullptr;
  float* journeyLength = nullptr;
  std::vector<engine::Ref<engine::Object>>* moving_coins = nullptr;
};

class IChestHost {
 public:
  static constexpr const char* kObjectName = "GameManager";

  virtual ~IChestHost() = default;
  // The sprite of special knife `number` (1 to 9) from `special_knifes`; null for an empty slot.
  virtual std::shared_ptr<const engine::Sprite> SpecialKnifeSprite(int number) const = 0;
  // Heads-up key object `index` (0 to 2) from `keys`, or null.
  virtual engine::Object* HudKey(int index) const = 0;
  virtual CoinFlightFields CoinFlight() = 0;

  // The host among the components of an object, or null.
  static IChestHost* Of(const engine::Object* object) {
    if (!object) return nullptr;
    for (const auto& c : object->components())
      if (auto* host = dynamic_cast<IChestHost*>(c.get())) return host;
    return nullptr;
  }
};
