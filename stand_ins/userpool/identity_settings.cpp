/*
 * Turns settings JSON into an IdentitySettings, or nullopt at the first field that does not fit.
 * Absent fields keep the struct's defaults, so "{}" already gives a full set. Loading adds the
 * file read and the log lines, while parsing itself logs nothing.
 */
#include "stand_ins/userpool/identity_settings.h"

#include "engine/storage/files.h"
#include "engine/support/base64.h"
#include "engine/support/crypto_random.h"
#include "engine/support/json.h"
#include "engine/support/log.h"

namespace stand_ins {

namespace {

// False means a value of the wrong type. A missing or null key succeeds and leaves out untouched,
// which is how the defaults survive.
bool read_text(const engine::Json& j, const char* key, std::string& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace

std::optional<IdentitySettings> parse_identity_settings(const std::string& text) {
  std::optional<engine::Json> json = engine::parse_json(text);
  if (!json || !json->is_object()) return std::nullopt;
  IdentitySettings s;
  if (!read_text(*json, "signingKey", s.signing_key) || !read_text(*json, "poolId", s.pool_id) ||
      !read_text(*json, "clientId", s.client_id)) {
    return std::nullopt;
  }
  auto lifetime = json->find("tokenLifetimeSeconds");
  // Unlike the text fields, an explicit null is refused here, as are 0 and 3600.5.
  if (lifetime != json->end()) {
    if (!lifetime->is_number_integer() || lifetime->get<long>() <= 0) return std::nullopt;
    s.token_lifetime_seconds = lifetime->get<long>();
  }
  auto accounts = json->find("platformAccounts");
  if (accounts != json->end()) {
    if (!accounts->is_array()) return std::nullopt;
    for (const auto& a : *accounts) {
      if (!a.is_object()) return std::nullopt;
      PlatformAccount p;
      // The server code is required because lookups go by it: an empty one would match a request
      // that sent no code.
      if (!read_text(a, "platformUserId", p.platform_user_id) || !read_text(a, "serverCode", p.server_code) ||
          !read_text(a, "username", p.username) || p.server_code.empty()) {
        return std::nullopt;
      }
      s.platform_accounts.push_back(std::move(p));
    }
  }
  // A missing, null or empty key all end up here. Each parse draws a new key, so tokens signed
  // under it do not verify after a restart.
  if (s.signing_key.empty()) s.signing_key = engine::base64_encode(engine::crypto_random_bytes(32));
  return s;
}

std::optional<IdentitySettings> load_identity_settings(const std::filesystem::path& path) {
  std::optional<std::string> text = engine::read_all_text(path);
  if (!text) {
    engine::log::error("IdentitySettings: cannot read " + path.string());
    return std::nullopt;
  }
  std::optional<IdentitySettings> s = parse_identity_settings(*text);
  if (!s) engine::log::error("IdentitySettings: " + path.string() + " is not a valid settings file");
  return s;
}

}  // namespace stand_ins
