#pragma once
// The timed reward event's enumerations.
#include <optional>
#include <string_view>

namespace Wexmoor::ShortTimedEvent {

enum class AwardType { KnivesOnly = 0, CoinsOnly = 1, Mixed = 2 };
enum class DisplayType { SurpriseBox = 0, VisibleAward = 1 };
// Names of the award setting.
enum class DefaultAwardType { Knives_Only = 0, Coins_Only = 1, Mixed = 2 };
// Names of the display setting.
enum class DefaultDisplayType { Visible_Award = 0, Surprise_Box = 1 };
// Not used by the logic.
enum class TestGroup {
  surprise_knives = 0,
  surprise_coins = 1,
  surprise_mixed = 2,
  visible_knives = 3,
  visible_coins = 4,
  visible_mixed = 5,
  control_group = 6
};

// The award setting's name to its award type; none for an unknown name.
std::optional<AwardType> ParseAwardName(std::string_view name);
// The display setting's name to its display type; none for an unknown name.
std::optional<DisplayType> ParseDisplayName(std::string_view name);
const char* NameOf(AwardType type);
const char* NameOf(DisplayType type);

}  // namespace Wexmoor::ShortTimedEvent
