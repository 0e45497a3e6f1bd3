#pragma once
// Keeps a current internet-reachability status by asking the service layer's reachability test
// about once a second, and announces every change.
#include <functional>

#include "engine/core/event.h"
#include "engine/core/object.h"

namespace Game::Connectivity {

enum class ConnectionStatus { Unknown = 0, Connected = 1, Disconnected = 2 };

const char* ConnectionStatusName(ConnectionStatus status);

class ConnectionChecker : public engine::Component {
 public:
  // The reachability test a poll asks. The foundation does not reach the service layer itself:
  // the game installs QVPCore::IsConnectedToTheInternet here when it registers its content.
  // Until then every poll answers "not connected", as a service layer that is not set up does.
  static std::function<bool()> ReachabilityTest;

  // ---- fields, in declaration order ----------------------------------------------------------
  float intervalConnecting = 0;     // seconds between polls while Connected
  float intervalNotConnecting = 0;  // seconds between polls otherwise
  float _remainingInterval = 0;     // seconds left until the next poll
  engine::Event<ConnectionStatus, ConnectionStatus> OnStatusChanged;  // (from, to), after each change
  bool enableDebug = false;         // polls answer debugStatus instead of asking the service layer
  ConnectionStatus debugStatus = ConnectionStatus::Disconnected;

  ConnectionStatus CurrStatus() const { return _currStatus; }
  float IntervalConnecting() const { return intervalConnecting; }
  void set_IntervalConnecting(float seconds) { intervalConnecting = seconds; }
  float IntervalNotConnecting() const { return intervalNotConnecting; }
  void set_IntervalNotConnecting(float seconds) { intervalNotConnecting = seconds; }

  // The first poll runs at creation, then one step every frame.
  void awake() override;
  void update() override;

 private:
  void Poll();

  ConnectionStatus _currStatus = ConnectionStatus::Unknown;  // written only by the poll
};

}  // namespace Game::Connectivity
