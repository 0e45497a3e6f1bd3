#pragma once
// The project's physics-layer table: the numbered and named layers that cutting rests on, and
// the layer-collision matrix the game starts from.
//
//   9   "knife"              the knife and its blade colliders
//   10  "sliced_box"         a piece the blade has just freed (flies up)
//   11  "layer1"             pieces of a bar's first layer; also the peel segments (tag "Bone")
//   12  "layer2" ... 16 "layer6"   pieces of layers 2 to 6: layer k on number 10 + k
//   17  "sliced_box_static"  a freed piece that has landed
//   18  "bubbles"            tappable bubbles (ray casts)
//   0   "Default"            the resting surface
//
// The bar switches collisions between 9 and 12..16 off when it is prepared and back on layer by
// layer; everything else stays as set here.
#include <string_view>

struct SoapPhysicsLayers {
  static constexpr int Default = 0;
  static constexpr int Knife = 9;
  static constexpr int SlicedBox = 10;
  static constexpr int PeelSegment = 11;
  static constexpr int FirstBarLayer = 11;  // "layer1"
  static constexpr int LastBarLayer = 16;   // "layer6"
  static constexpr int SlicedBoxStatic = 17;
  static constexpr int Bubbles = 18;
  static constexpr int LayerCount = 6;

  // Physics-layer number of bar layer k (1 to 6): 10 + k.
  static constexpr int bar_layer(int k) { return 10 + k; }

  static constexpr std::string_view KnifeName = "knife";
  static constexpr std::string_view SlicedBoxName = "sliced_box";
  static constexpr std::string_view SlicedBoxStaticName = "sliced_box_static";
  static constexpr std::string_view BubblesName = "bubbles";

  // Names the layers (process-wide, idempotent).
  static void apply_names();
  // Names the layers and sets the collision matrix of the running engine's physics world.
  // Call once the engine exists, before the main scene's objects are built.
  static void apply();
};
