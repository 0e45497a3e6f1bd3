#pragma once
// The static events of the rewards and bonus features, in one place. Each class that raises one
// keeps it under its own name as a static member reference (`BubbleController::OnBubblePopped`,
// `Wexmoor::ShortTimedEvent::ShortTimedEvent::EventEnded`).
#include <glm/glm.hpp>

#include "engine/core/event.h"

namespace feature_events {

// A bubble's pop animation ended: raised with the bubble's world position. The screen-coin
// spawner turns it into a coin that pays one on arrival.
namespace bubbles {
inline engine::Event<glm::vec3> OnBubblePopped;
}  // namespace bubbles

// The timed reward event's widget: declared for listeners, never raised.
namespace short_timed_event {
inline engine::Event<> EventEnded;
}  // namespace short_timed_event

}  // namespace feature_events
