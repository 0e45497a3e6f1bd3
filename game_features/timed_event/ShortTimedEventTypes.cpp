/*
 * Converts between the event's enumerations and text; parsing takes the setting names with
 * underscores, NameOf gives names without them, so most do not convert back.
 */
#include "game_features/timed_event/ShortTimedEventTypes.h"

namespace Wexmoor::ShortTimedEvent {

// The match is exact, including letter case: "mixed" gives none.
std::optional<AwardType> ParseAwardName(std::string_view name) {
  if (name == "Knives_Only") return AwardType::KnivesOnly;
  if (name == "Coins_Only") return AwardType::CoinsOnly;
  if (name == "Mixed") return AwardType::Mixed;
  return std::nullopt;
}

std::optional<DisplayType> ParseDisplayName(std::string_view name) {
  if (name == "Surprise_Box") return DisplayType::SurpriseBox;
  if (name == "Visible_Award") return DisplayType::VisibleAward;
  return std::nullopt;
}

const char* NameOf(AwardType type) {
  switch (type) {
    case AwardType::KnivesOnly: return "KnivesOnly";
    case AwardType::CoinsOnly: return "CoinsOnly";
    case AwardType::Mixed: return "Mixed";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

const char* NameOf(DisplayType type) { return type == DisplayType::SurpriseBox ? "SurpriseBox" : "VisibleAward"; }

}  // namespace Wexmoor::ShortTimedEvent
