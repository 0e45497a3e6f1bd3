#pragma once
// The live-events toggle: the calendar-override file that the remote configuration entry
// "fileConfig_calendar_override" names, and the events it lists.
#include <optional>
#include <string_view>

#include "engine/support/boxed.h"
#include "game_services/EventData.h"
#include "game_services/core/support/ServiceDeclaration.h"

namespace Quillfen::GameServices {

class EventsToggle {
 public:
  static constexpr const char* ModuleName = "EventsToggle";

  // The initializer, with the remote configuration.
  static void Init(const engine::BoxedMap* remoteConfig);
  static const EventsOverride& GetEventsOverride();
  // The first event with exactly this id.
  static std::optional<EventData> GetEventById(std::string_view eventId);

  static Core::Support::ServiceClass Declaration();
  static void ResetForTests();

 private:
  static EventsOverride _eventsOverride;
  static bool _isInitialized;
};

}  // namespace Quillfen::GameServices
