#include "game/soap/physics_layers.h"

#include <string>

#include "engine/physics/physics.h"

void SoapPhysicsLayers::apply_names() {
  using engine::Physics;
  Physics::set_layer_name(Knife, std::string(KnifeName));
  Physics::set_layer_name(SlicedBox, std::string(SlicedBoxName));
  for (int k = 1; k <= LayerCount; ++k) Physics::set_layer_name(bar_layer(k), "layer" + std::to_string(k));
  Physics::set_layer_name(SlicedBoxStatic, std::string(SlicedBoxStaticName));
  Physics::set_layer_name(Bubbles, std::string(BubblesName));
}

void SoapPhysicsLayers::apply() {
  using engine::Physics;
  apply_names();
  // Resting pieces are kinematic: pairs among them are never reported, so the physics world
  // need not look for them at all.
  for (int a = FirstBarLayer; a <= LastBarLayer; ++a)
    for (int b = a; b <= LastBarLayer; ++b) Physics::ignore_layer_collision(a, b, true);
  // A freed piece flies clear of the bar, the knife and the other freed pieces, and lands on
  // the resting surface.
  for (int b = FirstBarLayer; b <= LastBarLayer; ++b) Physics::ignore_layer_collision(SlicedBox, b, true);
  Physics::ignore_layer_collision(SlicedBox, Knife, true);
  Physics::ignore_layer_collision(SlicedBox, SlicedBox, true);
  Physics::ignore_layer_collision(SlicedBox, SlicedBoxStatic, true);
  // A landed piece only rests on the surface until it leaves the view.
  for (int b = 0; b < engine::kLayerCount; ++b)
    if (b != Default) Physics::ignore_layer_collision(SlicedBoxStatic, b, true);
}
