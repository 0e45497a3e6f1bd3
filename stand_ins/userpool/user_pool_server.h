#pragma once
// The user-pool stand-in: a loopback HTTP server that speaks the pool's JSON protocol for
// SignUp, InitiateAuth (USER_SRP_AUTH, REFRESH_TOKEN_AUTH, CUSTOM_AUTH) and
// RespondToAuthChallenge (PASSWORD_VERIFIER, CUSTOM_CHALLENGE). It keeps accounts as SRP
// verifiers (never a password), checks the password claim and the custom answer (the platform
// server code of an account in the identity settings), signs its ID and access tokens with the
// settings' signing key and answers the pool's errors. Tests can hold or delay replies and make
// calls fail. Every call goes to a journal of JSON lines with passwords, tokens, SRP values,
// sessions and codes masked.
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "stand_ins/userpool/identity_directory.h"

namespace httplib {
class Server;
}

namespace stand_ins {

// What a scripted operation does ("SignUp", "InitiateAuth", "RespondToAuthChallenge", or "*").
struct PoolScript {
  bool hold = false;            // keep the reply until release_held() (or stop())
  double delay_seconds = 0;     // wait this long (real time) before answering
  int fail_status = 0;          // answer this status with the error below instead
  std::string fail_type = "InternalErrorException";
  std::string fail_message = "Internal server error.";
  int times = -1;               // how many calls it applies to; -1 for all
  std::string id_token;         // when set, replaces the ID token of a successful answer
};

class UserPoolServer {
 public:
  explicit UserPoolServer(std::shared_ptr<IdentityDirectory> directory);
  ~UserPoolServer();
  UserPoolServer(const UserPoolServer&) = delete;
  UserPoolServer& operator=(const UserPoolServer&) = delete;

  // Listens on 127.0.0.1 (port 0: any free port); false when it cannot.
  bool start(int port = 0);
  void stop();
  int port() const { return port_; }
  std::string url() const;  // "http://127.0.0.1:<port>/"

  void script(const std::string& operation, PoolScript script);
  void clear_scripts();
  void release_held();
  std::size_t held_count() const;
  // Every refresh token issued so far stops working.
  void revoke_refresh_tokens();

  bool has_user(const std::string& username) const;
  std::size_t user_count() const;
  std::size_t call_count(const std::string& operation) const;

  std::vector<std::string> journal() const;
  // Also appends each journal line to this file.
  void set_journal_file(std::filesystem::path path);

  IdentityDirectory& directory() { return *directory_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::shared_ptr<IdentityDirectory> directory_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace stand_ins
