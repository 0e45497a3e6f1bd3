#pragma once
// Settings asset of the timed reward event: the three widget templates, the award lists by
// award number, the countdown length and the coins given when a list has no entry.
#include <string>
#include <vector>

#include "game_features/timed_event/ShortTimedEventTypes.h"

namespace Wexmoor::ShortTimedEvent {

class ShortTimedEventConfig {
 public:
  static constexpr const char* kAssetName = "ShortTimedEventConfig";

  bool debug = false;  // start before remote configuration is ready
  std::string presentFlow;  // the surprise-box widget
  std::string knifeFlow;    // the visible knife widget
  std::string coinFlow;     // the visible coins widget
  std::vector<int> coinAwardsCoinsOnly;
  std::vector<int> coinAwardsMixed;       // 0 = a knife, else that many coins
  std::vector<int> coinAwardsKnivesOnly;  // an entry = a knife is due; its value is the widget's coins
  DefaultAwardType defaultAwardType = DefaultAwardType::Knives_Only;        // not read
  ::Wexmoor::ShortTimedEvent::DefaultDisplayType DefaultDisplayType =
      ::Wexmoor::ShortTimedEvent::DefaultDisplayType::Surprise_Box;  // not read
  float defaultInterval = 5;
  int defaultCoinsAward = 400;
};

}  // namespace Wexmoor::ShortTimedEvent
