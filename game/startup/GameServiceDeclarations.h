#pragma once
// The game's entries in the game-services registry, declared by the start-up before it starts
// the registry (the registry cannot see the session state, which lives above it), and the
// wiring of the services into the parts of the game that ask them.
namespace frothwick::startup {

// Declares Coupons, EventsToggle, Authentication (no initializer) and SessionStatePlugin, in
// that order. Declaring twice does nothing.
void DeclareGameServices();

// The facade's native-campaign gate asks the events toggle.
void WireGameServices();

}  // namespace frothwick::startup
