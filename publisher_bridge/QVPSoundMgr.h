#pragma once
// Pause bookkeeping: which ad surfaces currently cover the game.
#include <utility>
#include <vector>

namespace Wexmoor::QVPlugins {

class QVPSoundMgr {
 public:
  enum class Caller { INTERSTITIAL = 0, REWARDED_ADS = 1, BANNERS = 2, OPEN_ADS = 3, REWARDED_INTER = 4 };
  static const char* CallerName(Caller caller);

  void PauseGameMusic(bool pause, Caller caller);
  const std::vector<std::pair<Caller, bool>>& Entries() const { return entries_; }

 private:
  std::vector<std::pair<Caller, bool>> entries_;  // in the order the callers first reported
};

}  // namespace Wexmoor::QVPlugins
