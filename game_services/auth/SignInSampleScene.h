#pragma once
// The developer scene that holds the sign-in sample ("SignInSample"). Its pool settings come from
// the configuration section "signInSample" (cognitoClientId, cognitoUserPoolId, cognitoEndpoint).
// Never part of the game's own scenes.
#include <optional>
#include <string_view>

#include "engine/support/json.h"

namespace Quillfen::GameServices::Sample {

inline constexpr const char* kSignInSampleScene = "SignInSample";

// Registers the scene with the engine; loading it creates the sample, which signs in at once.
void register_sign_in_sample_scene();

// A developer scene's settings: the JSON object of the configuration section of this name, or
// none when there is no such section or it is not an object.
std::optional<engine::Json> ReadSampleSettings(std::string_view section);

}  // namespace Quillfen::GameServices::Sample
