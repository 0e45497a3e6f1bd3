#pragma once
// The developer scene that holds the sign-in sample ("SignInSample"). Its pool settings come from
// the configuration section "signInSample" (cognitoClientId, cognitoUserPoolId, cognitoEndpoint).
// Never part of the game's own scenes.
namespace Quillfen::GameServices::Sample {

inline constexpr const char* kSignInSampleScene = "SignInSample";

// Registers the scene with the engine; loading it creates the sample, which signs in at once.
void register_sign_in_sample_scene();

}  // namespace Quillfen::GameServices::Sample
