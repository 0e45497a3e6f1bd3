#pragma once
// The one connectivity monitor of the process, on its own object "_ConnectivityManager" that
// survives scene loads. It reads the status of the checker on the same object and can wait
// for a connection while the no-connection popup is shown.
#include "engine/async/task.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "foundation/connectivity/ConnectionChecker.h"

namespace Game::Connectivity {

class ConnectivityManager : public engine::Component {
 public:
  static constexpr const char* kObjectName = "_ConnectivityManager";

  // The one monitor, made (with its object and a checker that has polled once) when none is
  // alive.
  static ConnectivityManager* Instance();

  // True only while the checker's status is Connected.
  bool IsConnected() const;

  // Completes at once when connected. Otherwise shows the no-connection popup until the
  // checker reports Connected, then closes it and completes. While one wait shows the popup,
  // later calls wait for that one to end (without looking at the status again). A popup that
  // cannot be shown fails the wait, and the next wait starts afresh.
  engine::Task<void> WaitForConnectionAsync();

  ConnectionChecker* Checker() const { return _checker.get(); }
  bool IsWaiting() const { return _isWaiting; }

 private:
  void InitChecker();
  static engine::Task<void> WaitAsOwner(engine::Ref<ConnectivityManager> self);

  static engine::Ref<ConnectivityManager> _instance;
  engine::Ref<ConnectionChecker> _checker;
  bool _isWaiting = false;
};

}  // namespace Game::Connectivity
