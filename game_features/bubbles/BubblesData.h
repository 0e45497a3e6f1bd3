#pragma once
// Settings of the bubble bonus: which pops are on, how many checkpoints a layer has, from which
// layer bubbles appear and how high and large they are. The scene's asset is registered under
// kAssetName (see BubblesContent.h).
class BubblesData {
 public:
  static constexpr const char* kAssetName = "BubblesData";

  bool tapToPop = false;
  bool autoPop = false;
  int maxBubblesPerLayerRegular = 5;
  int maxBubblesPerLayerCustom = 5;
  int showBubblesFromLayer = 1;  // 1-based
  float bubblesMinHeight = 5;
  float bubblesMaxHeight = 5;
  float bubblesMinSize = 1;
  float bubblesMaxSize = 1;

  bool IsTapToPop() const { return tapToPop; }
  bool IsAutoPop() const { return autoPop; }
  bool IsActive() const { return tapToPop || autoPop; }
};
