#pragma once
// The timed reward event's content: the settings asset "ShortTimedEventConfig", the three widget
// templates and their animator controller.
//
//   "STE_CoinFlow" / "STE_KnifeFlow" / "STE_PresentFlow"   ShortTimedEvent, Timer, animator
//       0 "timer"                  the countdown's fill
//       1 "txt_timer"              the countdown text
//       2 "timerAward"             the award shown beside the countdown
//       3 "txt_coinsAmountTimer"   "+amount" beside the countdown (coins widgets)
//       4 "knifeFill"              a second fill over the knife (knife widget)
//       5 "btn_claim"              Claim, shown while the award is ready
//       6 "Reward"                 the award panel, shown from the claim to the collection
//           "award"  "txt_coinsAmount"  "btn_open" (TapToOpen)  "btn_collect" (Collect)
//
// The shipped settings keep the 5 s countdown and the 400 coins default; awards go by award
// number through the mixed list: a knife, 150 coins, 250 coins, a knife, 300 coins, a knife,
// 500 coins, then 400 coins each.
#include "game_features/timed_event/ShortTimedEventConfig.h"

namespace short_timed_event_content {
inline constexpr const char* kCoinFlow = "STE_CoinFlow";
inline constexpr const char* kKnifeFlow = "STE_KnifeFlow";
inline constexpr const char* kPresentFlow = "STE_PresentFlow";
inline constexpr const char* kController = "ShortTimedEvent";
inline constexpr const char* kClaimButton = "btn_claim";
inline constexpr const char* kOpenButton = "btn_open";
inline constexpr const char* kCollectButton = "btn_collect";

Wexmoor::ShortTimedEvent::ShortTimedEventConfig shipped_settings();
// Registers the asset (unless one is registered already), the templates and the controller.
// Calling it again does no harm.
void register_templates();
}  // namespace short_timed_event_content
