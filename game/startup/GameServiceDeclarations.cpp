/*
 * Declares the game's services to the registry and connects the live-event lookup to the events
 * toggle. DeclareGameServices leaves descriptions for the registry to start from, while
 * WireGameServices installs a callback that QVPManager can use to ask about an event.
 */
#include "game/startup/GameServiceDeclarations.h"

#include <optional>
#include <string_view>

#include "game_services/Coupons.h"
#include "game_services/EventsToggle.h"
#include "game_services/core/support/GameServiceEnumerator.h"
#include "publisher_bridge/QVPManager.h"
#include "session_state/session_state_plugin.h"

namespace frothwick::startup {

namespace S = Quillfen::GameServices::Core::Support;
using Quillfen::GameServices::Coupons;
using Quillfen::GameServices::EventsToggle;
using Quillfen::GameServices::SessionState::SessionStatePlugin;

void DeclareGameServices() {
  // Coupons stands for the whole set: it is declared first, so finding it means an earlier call
  // has run and nothing is declared again.
  if (S::GameServiceEnumerator::IsDeclared("Coupons")) return;
  S::GameServiceEnumerator::DeclareClass(Coupons::Declaration());
  S::GameServiceEnumerator::DeclareClass(EventsToggle::Declaration());
  // Sign-in is a service of its own, started by its own call, never by the registry.
  S::GameServiceEnumerator::DeclareClass(S::ServiceClass("Authentication").GameService("Authentication"));
  S::ServiceClass sessionState("SessionStatePlugin");
  sessionState.GameService(SessionStatePlugin::GameServiceName)
      .Init(S::Method("Init", &SessionStatePlugin::Init, S::Inject("sessionStateConfig"), S::RemoteConfig("remoteConfig"),
                      S::ZarpFile("zarpFile", "cloud", "sessionState.json")));
  S::GameServiceEnumerator::DeclareClass(std::move(sessionState));
}

void WireGameServices() {
  QVPManager::SetEventLookup([](std::string_view eventId) -> std::optional<LiveEventWindow> {
    // Looked up on each call, so the answer reflects the toggle's present state; an unknown id
    // gives nullopt rather than a disabled window.
    auto event = EventsToggle::GetEventById(eventId);
    if (!event) return std::nullopt;
    return LiveEventWindow{event->enabled, event->StartDate(), event->duration};
  });
}

}  // namespace frothwick::startup
