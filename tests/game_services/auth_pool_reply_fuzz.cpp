// Fuzz target: the user-pool client's readers of the pool's replies, and the stand-in's token
// check, must turn any bytes into a result or an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game_services/auth/user_pool_client.h"
#include "stand_ins/userpool/tokens.h"

using namespace Quillfen::GameServices::Internal::Auth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  for (long status : {200L, 400L}) {
    PoolHttpReply reply{status, body, ""};
    try {
      parse_auth_reply(reply);
    } catch (const UserPoolError&) {
    }
    try {
      parse_sign_up_reply(reply);
    } catch (const UserPoolError&) {
    }
  }
  stand_ins::verify_token(body, "fuzz-key", "id");
  return 0;
}
