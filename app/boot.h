#pragma once
// What the start-up scene does before the main scene: the content registrations, the session
// state started with the game's configuration, and the main scene loaded.
#include <string_view>

namespace frothwick {

void register_game_content();
// Starts the session state as the start-up scene starts it and loads the scene `name` (the main
// scene "Frothwick" when empty). False, with nothing loaded, when no scene has that name.
bool boot_scene(std::string_view name = {});

}  // namespace frothwick
