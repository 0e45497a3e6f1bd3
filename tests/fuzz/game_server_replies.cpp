// Fuzz target for what the game server and the stored preferences hand the update check: the
// update-status reply and the stored late answer. The first byte picks the reader, the rest is
// the text. The sign-in and cloud issues add the identity and descriptor readers here.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/support/log.h"
#include "game_services/ForceUpdate.h"
#include "game_services/ForceUpdateService.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (engine::log::set_stderr_enabled(false), true);
  (void)quiet;
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 2) {
    case 0: {
      auto reply = Quillfen::GameServices::Internal::ForceUpdate::ForceUpdateService::ReadReply(text);
      if (reply && static_cast<int>(reply->updateType) > 2) __builtin_trap();
      break;
    }
    case 1: {
      auto stored = Quillfen::GameServices::ForceUpdate::ForceUpdateData::FromJson(text);
      if (stored && Quillfen::GameServices::ForceUpdate::ForceUpdateData::FromJson(stored->ToJson())->appVersion != stored->appVersion)
        __builtin_trap();
      break;
    }
  }
  return 0;
}
