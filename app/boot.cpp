/*
 * Starts the session state with a fixed configuration and then loads a scene, the main one unless
 * another is named. The scenes have to be registered first, since the name is looked up in the
 * registry.
 */
#include "app/boot.h"

#include <memory>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/support/boxed.h"
#include "scenes/developer_scene.h"
#include "scenes/main_scene.h"
#include "session_state/profiles.h"
#include "session_state/qvp_event_reporter.h"
#include "session_state/session_state_plugin.h"
#include "session_state/sinks.h"

namespace frothwick {

namespace SS = Quillfen::GameServices::SessionState;

void register_game_content() {
  SS::register_session_state_content();
  main_scene::register_main_scene();
  developer_scene::register_developer_scene();
}

bool boot_scene(std::string_view name) {
  const std::string_view scene = name.empty() ? std::string_view(main_scene::kSceneName) : name;
  // Checked before anything is set up, so an unknown name leaves the session state untouched.
  if (!engine::SceneRegistry::has(scene)) return false;
  // The start-up scene's configuration: the production profile, the publisher's analytics as
  // the event sink, the game's JSON serializer, no cloud profile.
  SS::SessionStateConfig config;
  config.ProfileTemplate = SS::ProfileDefs::Production;
  config.EventReporter = std::make_shared<SS::Sample::QVPEventReporter>();
  config.DataSerializer = std::make_shared<JsonDataSerializer>();
  engine::BoxedMap remote;
  // Comes before the load, so the session state is initialised by the time the scene is loaded.
  SS::SessionStatePlugin::Init(&config, &remote, "");
  engine::Engine::get().load_scene(scene);
  return true;
}

}  // namespace frothwick
