// The service layer's JSON reader on any text: a value or none, never a crash.
#include "publisher_bridge/QVPJson.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::QuietLog();
  Wexmoor::QVPlugins::QVPJson::Deserialize(fuzz_support::AsText(data, size));
  return 0;
}
