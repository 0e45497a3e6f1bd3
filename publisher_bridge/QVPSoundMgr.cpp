/*
 * Keeps one pause flag per caller and turns the set of flags into a single pause or resume signal
 * for the game's music. PauseGameMusic updates the caller's flag, then decides from all flags
 * whether QVPCore::PauseGameMusicEvent is raised.
 */
#include "publisher_bridge/QVPSoundMgr.h"

#include <algorithm>

#include "engine/support/format.h"
#include "engine/support/log.h"
#include "publisher_bridge/QVPCore.h"

namespace Wexmoor::QVPlugins {

const char* QVPSoundMgr::CallerName(Caller caller) {
  switch (caller) {
    case Caller::INTERSTITIAL: return "INTERSTITIAL";
    case Caller::REWARDED_ADS: return "REWARDED_ADS";
    case Caller::BANNERS: return "BANNERS";
    case Caller::OPEN_ADS: return "OPEN_ADS";
    case Caller::REWARDED_INTER: return "REWARDED_INTER";
  }
  return "UNKNOWN";
}

void QVPSoundMgr::PauseGameMusic(bool pause, Caller caller) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == caller; });
  if (it == entries_.end()) entries_.emplace_back(caller, pause);
  else it->second = pause;
  for (const auto& [c, value] : entries_)
    engine::log::info(std::string("QVPSoundMgr::PauseGameMusic: current music pause dictionary entry :: ") + CallerName(c) +
                      ", " + engine::format_bool(value));
  const bool any_paused = std::any_of(entries_.begin(), entries_.end(), [](const auto& e) { return e.second; });
  // A pause is raised on every request, a resume only once no caller holds one. With BANNERS and
  // INTERSTITIAL paused, releasing INTERSTITIAL raises nothing; releasing BANNERS then raises
  // false.
  if (pause || !any_paused) QVPCore::PauseGameMusicEvent.raise(pause);
}

}  // namespace Wexmoor::QVPlugins
