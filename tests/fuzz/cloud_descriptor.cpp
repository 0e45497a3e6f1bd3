// The record descriptor the game server answers: any text gives a descriptor with a link, no
// descriptor, or a refusal (an exception the cloud module catches), never a crash.
#include <cstdlib>
#include <exception>
#include <string>

#include "session_state/CloudGetResponse.h"
#include "session_state/sinks.h"
#include "tests/fuzz/fuzz_support.h"

using Quillfen::GameServices::SessionState::Internal::CloudGetResponse;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::QuietLog();
  static JsonDataSerializer serializer;
  const std::string text(fuzz_support::AsText(data, size));
  try {
    std::optional<CloudGetResponse> descriptor = CloudGetResponse::Parse(serializer, text);
    // A descriptor is only ever given with the link the archive is fetched from.
    if (descriptor && descriptor->fileURL.empty()) std::abort();
  } catch (const std::exception&) {
  }
  return 0;
}
