#pragma once
// Decides when and where bubbles rise over the bar. Each layer (or peel strip) has N evenly
// spaced checkpoints of its progress; passing one gives a bubble with probability one half. On
// a bonus level every coin taken gives a bubble. The spawner removes its own object when the
// feature is off.
//
// What this spawner does beyond the plain rules:
//   - N of 0 or less means no checkpoints at all (nothing is divided by it);
//   - a bubble rises at the centre of the piece's box collider, or of its other collider (the
//     bonus bars' coins are spheres); a piece without a collider, or a peel step before any
//     segment was touched, spawns nothing;
//   - on a bonus level a coin that cannot become a bubble (a layer below the first shown layer,
//     or no bubble could be made) is paid at once, as it would be without the feature.
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "game_features/bubbles/BubblesData.h"

class BubblePopper;

class BubblesSpawner : public engine::Component {
 public:
  std::string bubbleTemplate = "Bubble";
  std::shared_ptr<const BubblesData> bubblesData;  // the "BubblesData" asset when unset
  engine::Ref<BubblePopper> bubblePopper;           // the popper on this object when unset
  float currentLayer = 1;
  float spawnBubbleThreshold = 0;
  float currentTreshold = 0;
  engine::Ref<engine::Object> activePlane;
  engine::Ref<engine::Object> peeledObject;

  void awake() override;
  void on_destroy() override;

  void OnLayersSet(engine::Object* plane);
  void OnLayerChange(engine::Object* plane);
  void OnCut(engine::Object* piece);
  void OnPeel(engine::Object* segment);
  void OnPeeled(float fraction);

  bool IsReadyToShowBubble(float progress);
  // Null when nothing could be spawned.
  engine::Object* SpawnBubble(engine::Object* piece);
  glm::vec3 GetPosition(const engine::Object& piece, glm::vec3 colliderCenter, float height) const;

 private:
  engine::Subscription layersSet_, layerChange_, cut_, peel_, peeled_;
};
