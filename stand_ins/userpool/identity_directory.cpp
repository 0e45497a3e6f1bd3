/*
 * Maps platform server codes to pool users and records the first link made for each account.
 * Lookups and links go through one mutex because both touch the same account list. Links change
 * just the settings held in memory, so they end with the object.
 */
#include "stand_ins/userpool/identity_directory.h"

#include <openssl/crypto.h>

namespace stand_ins {

namespace {

bool same_code(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string IdentityDirectory::issuer() const {
  // For us-east-1_StandIn the region is us-east-1; an id without an underscore is used whole.
  std::string region = settings_.pool_id.substr(0, settings_.pool_id.find('_'));
  return "https://cognito-idp." + region + ".amazonaws.com/" + settings_.pool_id;
}

std::optional<std::string> IdentityDirectory::username_for_code(const std::string& server_code) const {
  std::lock_guard lock(mutex_);
  for (const auto& a : settings_.platform_accounts) {
    if (same_code(a.server_code, server_code)) return a.username;
  }
  return std::nullopt;
}

bool IdentityDirectory::link_or_check(const std::string& server_code, const std::string& username) {
  std::lock_guard lock(mutex_);
  for (auto& a : settings_.platform_accounts) {
    if (!same_code(a.server_code, server_code)) continue;
    // A linked account keeps its first user, so another name gets false below.
    if (a.username.empty()) a.username = username;
    return a.username == username;
  }
  return false;
}

}  // namespace stand_ins
