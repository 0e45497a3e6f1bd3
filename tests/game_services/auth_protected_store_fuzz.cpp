// Fuzz target: whatever bytes lie in the protected-store file, opening them gives the secrets or
// nothing, never a crash. The first 32 bytes of the input serve as the key when there are enough.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "game_services/auth/protected_store.h"

using namespace Quillfen::GameServices::Internal::Auth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> key(32, 0x5a);
  std::span<const std::uint8_t> input(data, size);
  open_protected(key, input);
  if (size > 32) {
    std::vector<std::uint8_t> own(data, data + 32);
    open_protected(own, input.subspan(32));
    auto sealed = seal_protected(own, std::string_view(reinterpret_cast<const char*>(data + 32), size - 32));
    if (!open_protected(own, sealed)) __builtin_trap();
  }
  return 0;
}
