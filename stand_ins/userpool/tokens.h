#pragma once
// The stand-ins' signed tokens: JWTs signed with HMAC-SHA256 under the shared signing key.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "engine/support/json.h"

namespace stand_ins {

std::string sign_token(const engine::Json& claims, std::string_view key);

// The claims of a token whose signature checks out under the key and whose "exp" lies after
// `now`; nullopt otherwise. `use` names the "token_use" claim wanted ("id", "access").
std::optional<engine::Json> verify_token(std::string_view token, std::string_view key, std::string_view use,
                                         std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace stand_ins
