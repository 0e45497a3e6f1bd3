/*
 * Holds each notification in a function-local static, built on first use, so every caller shares
 * one event.
 */
#include "session_state/CloudEvents.h"

namespace Quillfen::GameServices::SessionState {

engine::Event<>& CloudEvents::OnGameStateFetched() {
  static engine::Event<> event;
  return event;
}

engine::Event<>& CloudEvents::OnReadyToFetch() {
  static engine::Event<> event;
  return event;
}

}  // namespace Quillfen::GameServices::SessionState
