// Fuzz target: the record archive's reader and the descriptor's parser must turn any bytes into
// a result or a refusal, never a crash, a hang or an unbounded allocation.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "session_state/CloudGetResponse.h"
#include "session_state/CloudUtils.h"
#include "session_state/sinks.h"

using Quillfen::GameServices::SessionState::Internal::CloudGetResponse;
using Quillfen::GameServices::SessionState::Internal::CloudUtils;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CloudUtils::Bytes bytes(data, data + size);
  try {
    for (const auto& name : CloudUtils::EnumerateZipEntryNames(bytes)) CloudUtils::ExtractEntryAsUtf8(bytes, name, nullptr);
  } catch (const std::exception&) {
  }
  CloudUtils::ExtractEntryAsUtf8(bytes, "gamestate", nullptr);

  JsonDataSerializer serializer;
  try {
    CloudGetResponse::Parse(serializer, std::string(bytes.begin(), bytes.end()));
  } catch (const std::exception&) {
  }
  return 0;
}
