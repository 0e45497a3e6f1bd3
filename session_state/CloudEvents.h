#pragma once
// The cloud save's notifications for the host: a fetched game state, and a signal (raised by the
// host) that a fetch can start.
#include "engine/core/event.h"

namespace Quillfen::GameServices::SessionState {

class CloudEvents {
 public:
  static engine::Event<>& OnGameStateFetched();
  static engine::Event<>& OnReadyToFetch();
  static void RaiseGameStateFetched() { OnGameStateFetched().raise(); }
  static void RaiseReadyToFetch() { OnReadyToFetch().raise(); }
};

}  // namespace Quillfen::GameServices::SessionState
