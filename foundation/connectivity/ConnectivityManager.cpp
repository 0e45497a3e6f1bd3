/*
 * Owns the connectivity monitor and lets callers wait for a connection behind a popup. The checker
 * on the same object supplies the status, both for direct queries and through its change event.
 * The first caller to wait while offline owns the popup and sets _isWaiting; callers that come
 * meanwhile only wait for that flag to clear.
 */
#include "foundation/connectivity/ConnectivityManager.h"

#include <exception>
#include <memory>
#include <utility>

#include "engine/core/engine.h"
#include "foundation/common/AsyncUtil.h"
#include "foundation/common/CommonPopup.h"
#include "foundation/connectivity/ConnectivityUtil.h"

namespace Game::Connectivity {

using Game::Common::AsyncUtil;
using Game::Common::CommonPopup;

engine::Ref<ConnectivityManager> ConnectivityManager::_instance;

ConnectivityManager* ConnectivityManager::Instance() {
  // An object already marked for destruction can still be reached through the handle, so it is
  // refused here and replaced by a new monitor.
  if (ConnectivityManager* live = _instance.get(); live && !live->object().destroy_pending()) return live;
  engine::Engine& engine = engine::Engine::get();
  engine::Object* object = engine.create_object(kObjectName);
  engine.keep_across_loads(object);
  ConnectivityManager* monitor = object->add_component<ConnectivityManager>();
  _instance = monitor;
  monitor->InitChecker();
  return monitor;
}

void ConnectivityManager::InitChecker() {
  if (_checker) return;
  ConnectionChecker* checker = object().get_component<ConnectionChecker>();
  if (!checker) checker = object().add_component<ConnectionChecker>();  // polls once, intervals still 0
  _checker = checker;
  // The checker's first poll ran with both intervals at 0, so its next update polls again, and
  // only then does the one-second spacing begin.
  checker->set_IntervalConnecting(1.0f);
  checker->set_IntervalNotConnecting(1.0f);
}

bool ConnectivityManager::IsConnected() const {
  const ConnectionChecker* checker = _checker.get();
  return checker && checker->CurrStatus() == ConnectionStatus::Connected;
}

engine::Task<void> ConnectivityManager::WaitForConnectionAsync() {
  if (IsConnected()) return engine::completed_task();
  engine::Ref<ConnectivityManager> self(this);
  if (_isWaiting) {
    // The predicate holds a handle, not a raw pointer, so it answers false and ends the wait if
    // the monitor has gone.
    const engine::WaitInstruction waitWhile = engine::WaitWhile{[self] {
      const ConnectivityManager* monitor = self.get();
      return monitor && monitor->_isWaiting;
    }};
    return AsyncUtil::YieldToTask(waitWhile, engine::Ref<engine::Component>(this));
  }
  return WaitAsOwner(self);
}

engine::Task<void> ConnectivityManager::WaitAsOwner(engine::Ref<ConnectivityManager> self) {
  // Set before the first co_await, so a call made while the popup loads joins this wait and does
  // not open a second popup.
  self->_isWaiting = true;
  self->InitChecker();
  std::exception_ptr failure;
  try {
    auto connected = std::make_shared<engine::TaskCompletionSource<void>>();
    // Listen before asking for the popup: a connection that comes while it loads still counts.
    engine::Subscription listening = self->_checker->OnStatusChanged.subscribe(
        [connected](ConnectionStatus, ConnectionStatus to) {
          // Connected may be reported more than once before the popup closes; the try form lets
          // the later reports pass without effect.
          if (to == ConnectionStatus::Connected) connected->try_set_result();
        });
    engine::Ref<CommonPopup> popup = co_await ConnectivityUtil::ShowNoConnectionPopupAsync();
    co_await connected->task();
    listening.reset();
    co_await ConnectivityUtil::ClosePopupAsync(popup);
  } catch (...) {
    failure = std::current_exception();
  }
  // Cleared on every path, so that later waits are not left waiting for this one for ever.
  if (ConnectivityManager* monitor = self.get()) monitor->_isWaiting = false;
  if (failure) std::rethrow_exception(failure);
}

}  // namespace Game::Connectivity
