// A relative path named by outside input: the joined path stays inside its base, or none.
#include <cstdlib>

#include "engine/storage/files.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path base = "/data/base";
  const auto joined = engine::confine_path(base, fuzz_support::AsText(data, size));
  if (!joined) return 0;
  const auto relative = joined->lexically_relative(base);
  if (relative.empty() || *relative.begin() == ".." || *joined == base) std::abort();
  return 0;
}
