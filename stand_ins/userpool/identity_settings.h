#pragma once
// The settings both identity stand-ins read (the user pool and the game server's identity
// routes), one JSON file:
//   {"signingKey": "<text>", "poolId": "us-east-1_Example", "clientId": "<text>",
//    "tokenLifetimeSeconds": 3600,
//    "platformAccounts": [{"platformUserId": "...", "serverCode": "...", "username": "..."}]}
// The pool signs its tokens with the signing key and the game server checks them with it; a
// platform account's server code answers the pool's custom challenge for its user name and is
// what the game server's account mapping looks up.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace stand_ins {

struct PlatformAccount {
  std::string platform_user_id;
  std::string server_code;
  std::string username;  // the pool user it maps to; empty for a platform account with no mapping yet
};

struct IdentitySettings {
  std::string signing_key;
  std::string pool_id = "us-east-1_StandIn";
  std::string client_id = "standinclient0000000000000";
  long token_lifetime_seconds = 3600;
  std::vector<PlatformAccount> platform_accounts;
};

// nullopt (with a log line) when the file cannot be read or a field has the wrong type. A file
// with no signing key gets a random one, so nothing runs with a built-in key.
std::optional<IdentitySettings> load_identity_settings(const std::filesystem::path& path);
std::optional<IdentitySettings> parse_identity_settings(const std::string& text);

}  // namespace stand_ins
