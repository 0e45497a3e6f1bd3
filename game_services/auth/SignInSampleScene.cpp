/*
 * Builds the developer scene around one Test component and fills that component's pool settings
 * from configuration. Registration only stores the build function under the scene's name, so it
 * has to happen before the scene is loaded.
 */
#include "game_services/auth/SignInSampleScene.h"

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/support/json.h"
#include "engine/support/log.h"
#include "game_services/auth/Test.h"
#include "publisher_bridge/IQVPCoreInternal.h"
#include "publisher_bridge/QVPCore.h"

namespace Quillfen::GameServices::Sample {

namespace {

void build(engine::Scene&) {
  engine::Object* host = engine::create_object("SignInSample");
  // The fields below are filled after the component is added, and they must be in place before its
  // start() runs, because the sign-in reads them there. Without a configuration section the
  // component stays, with empty pool settings.
  auto* test = host->add_component<Test>();
  std::optional<engine::Json> json = ReadSampleSettings("signInSample");
  if (!json) {
    engine::log::error("SignInSample: no \"signInSample\" configuration section; the sample has no pool");
    return;
  }
  test->CLIENT_ID = json->value("cognitoClientId", "");
  test->POOL_ID = json->value("cognitoUserPoolId", "");
  test->Endpoint = json->value("cognitoEndpoint", "");
}

}  // namespace

std::optional<engine::Json> ReadSampleSettings(std::string_view section) {
  // A core of another type, a missing section, unparsable text and JSON that is not an object all
  // end as the same nullopt.
  auto* core = dynamic_cast<Wexmoor::QVPlugins::IQVPCoreInternal*>(Wexmoor::QVPlugins::QVPCore::Impl());
  std::optional<std::string> text = core ? core->GetConfigurationJson(section) : std::nullopt;
  std::optional<engine::Json> json = text ? engine::parse_json(*text) : std::nullopt;
  if (!json || !json->is_object()) return std::nullopt;
  return json;
}

void register_sign_in_sample_scene() { engine::SceneRegistry::add(kSignInSampleScene, build); }

}  // namespace Quillfen::GameServices::Sample
