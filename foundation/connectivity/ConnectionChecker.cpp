/*
 * Polls for reachability on a countdown driven by the frame update and raises an event when the
 * answer differs from the stored status. The same poll runs at creation and on every update, and
 * the status it finds selects the interval before the next one.
 */
#include "foundation/connectivity/ConnectionChecker.h"

#include "engine/core/engine.h"
#include "engine/support/format.h"
#include "engine/support/log.h"

namespace Game::Connectivity {

std::function<bool()> ConnectionChecker::ReachabilityTest;

const char* ConnectionStatusName(ConnectionStatus status) {
  switch (status) {
    case ConnectionStatus::Unknown: return "Unknown";
    case ConnectionStatus::Connected: return "Connected";
    case ConnectionStatus::Disconnected: return "Disconnected";
  }
  return "Unknown";
}

void ConnectionChecker::awake() { Poll(); }

void ConnectionChecker::update() { Poll(); }

void ConnectionChecker::Poll() {
  // The frame that uses up the countdown does not poll; the next one does. From 1.0 with frames of
  // 0.25 s, four updates bring it to 0 and the fifth polls.
  if (_remainingInterval > 0) {
    _remainingInterval -= engine::Time::delta_time();
    return;
  }
  ConnectionStatus status;
  if (enableDebug) status = debugStatus;
  else status = (ReachabilityTest && ReachabilityTest()) ? ConnectionStatus::Connected : ConnectionStatus::Disconnected;

  if (status != _currStatus) {
    const ConnectionStatus old = _currStatus;
    // Stored before the event is raised, so listeners that read CurrStatus() already see the new
    // value.
    _currStatus = status;
    engine::log::info(engine::format_text("[Connectivity] Connection status changed: {0} -> {1}",
                                          ConnectionStatusName(old), ConnectionStatusName(status)));
    // A listener's error leaves the countdown at 0, so the next frame polls again.
    OnStatusChanged.raise(old, status);
  }
  _remainingInterval = status == ConnectionStatus::Connected ? intervalConnecting : intervalNotConnecting;
}

}  // namespace Game::Connectivity
