#pragma once
// The analytics sink the game injects: session-state events go to the publisher's analytics.
#include "session_state/interfaces.h"

namespace Quillfen::GameServices::SessionState::Sample {

class QVPEventReporter : public IEventReporter {
 public:
  // Sent with timed and internal off, to the default analytics targets.
  void SendEvent(const std::string& eventName, const std::optional<engine::BoxedMap>& eventData) override;
};

}  // namespace Quillfen::GameServices::SessionState::Sample
