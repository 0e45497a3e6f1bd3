#pragma once
// Creates the timed reward event's widget at a level start, once remote configuration is ready,
// and chooses its award from the award number (the count of collected awards, kept in the
// engine's stored preferences under "STE_awardNumber").
//
// Stored values are checked before they index anything: an award number below 0 counts as 0,
// and a stored knife outside 1 to 9 is drawn again.
#include <memory>
#include <string>

#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/render/material.h"
#include "engine/ui/graphic.h"
#include "game_features/timed_event/ShortTimedEventConfig.h"
#include "game_features/timed_event/ShortTimedEventTypes.h"

class GameManager;

namespace Wexmoor::ShortTimedEvent {

class ShortTimedEvent;

class ShortTimedEventsManager : public engine::Component {
 public:
  static constexpr const char* kAwardNumberKey = "STE_awardNumber";
  static constexpr const char* kCurrentKnifeAwardKey = "STE_CurrentKnifeAward";
  static constexpr const char* kStartTimeKey = "STE_StartTime";
  static constexpr int kSpecialKnives = 9;
  static constexpr int kNoKnife = 100;
  // The award and display settings of this game.
  static constexpr const char* kAwardSetting = "Mixed";
  static constexpr const char* kDisplaySetting = "Visible_Award";

  static inline std::string testGroup = "surprise_knives";  // not read
  static inline DisplayType displayType = DisplayType::VisibleAward;
  static inline AwardType awardType = AwardType::Mixed;
  static inline float interval = 5;

  std::shared_ptr<const ShortTimedEventConfig> config;  // the "ShortTimedEventConfig" asset when unset
  engine::Ref<engine::Object> targetCanvas;
  engine::Ref<GameManager> gameManager;
  engine::Ref<engine::Object> knife_model;
  std::shared_ptr<const engine::Sprite> coinsAwardSprite;
  engine::Ref<engine::Text> txt_coins;
  int awardNumber = 0;
  engine::Ref<ShortTimedEvent> current_STE;
  std::string chosen_STE;
  AwardType lastRewardType = AwardType::CoinsOnly;
  std::shared_ptr<const engine::Sprite> knifeAwardSprite;
  int currentKnifeAward = kNoKnife;

  void awake() override;
  void on_destroy() override;

  void InitChosenFlow();
  void InitializeTestGroup(bool isReady);
  void InitCoinFlow();
  void ResetFlow();

  // Special knives owned (distinct numbers 1 to 9).
  static int OwnedSpecialKnives();
  // The award number as stored, checked (never below 0).
  int StoredAwardNumber() const;

 private:
  void StartUp();
  void ChooseAward();
  void GetKnifeReward();
  void InitCurrentFlow();
  int CoinsFor(int n) const;
  bool started_ = false;
  engine::Subscription levelStarted_;
};

}  // namespace Wexmoor::ShortTimedEvent
