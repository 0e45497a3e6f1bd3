// An asset bundle's text: parsed and checked, never a crash.
#include "engine/core/bundle.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::QuietLog();
  engine::AssetBundle::load_from_text(fuzz_support::AsText(data, size), "fuzz");
  return 0;
}
