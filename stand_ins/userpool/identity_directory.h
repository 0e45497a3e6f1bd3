#pragma once
// What the identity stand-ins share while they run: the settings, and the platform accounts'
// links to pool users (a first custom sign-in with an unlinked platform account's code links it).
#include <mutex>
#include <optional>
#include <string>

#include "stand_ins/userpool/identity_settings.h"

namespace stand_ins {

class IdentityDirectory {
 public:
  explicit IdentityDirectory(IdentitySettings settings) : settings_(std::move(settings)) {}

  const std::string& signing_key() const { return settings_.signing_key; }
  const std::string& pool_id() const { return settings_.pool_id; }
  const std::string& client_id() const { return settings_.client_id; }
  long token_lifetime_seconds() const { return settings_.token_lifetime_seconds; }
  std::string issuer() const;

  // The pool user a platform server code maps to: nullopt for an unknown code, an empty text
  // for a known code with no user yet.
  std::optional<std::string> username_for_code(const std::string& server_code) const;
  // Links the code's platform account to the user when it has none; true when the code now
  // maps to that user.
  bool link_or_check(const std::string& server_code, const std::string& username);

 private:
  mutable std::mutex mutex_;
  IdentitySettings settings_;
};

}  // namespace stand_ins
