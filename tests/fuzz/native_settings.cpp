// The native stand-in's settings file on any text.
#include "stand_ins/native/native_settings.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::QuietLog();
  stand_ins::parse_native_settings(fuzz_support::AsText(data, size), "fuzz");
  return 0;
}
