#pragma once
// What the start-up scene does before the main scene: the content registrations, the session
// state started with the game's configuration, and the main scene loaded.
namespace frothwick {

void register_game_content();
// Starts the session state as the start-up scene starts it and loads "Frothwick".
void boot_main_scene();

}  // namespace frothwick
