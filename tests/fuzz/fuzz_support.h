#pragma once
// Shared pieces of the fuzz targets: the input as text, a private scratch folder, and a quiet
// engine log (the readers log every refusal).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <string_view>
#include <unistd.h>

#include "engine/support/log.h"

namespace fuzz_support {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A folder of this process's own, made once and removed at a normal exit: under
// $FROTHWICK_FUZZ_SCRATCH (which scripts/fuzz.sh sets and removes), else the temporary folder.
inline const std::filesystem::path& ScratchFolder() {
  struct Folder {
    std::filesystem::path path = Base() / ("frothwick-fuzz-" + std::to_string(::getpid()));
    static std::filesystem::path Base() {
      const char* base = std::getenv("FROTHWICK_FUZZ_SCRATCH");
      return base != nullptr && *base != 0 ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
    }
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Folder folder;
  return folder.path;
}

// Keeps the engine's log lines out of the fuzzer's output.
inline void QuietLog() { engine::log::set_stderr_enabled(false); }

}  // namespace fuzz_support
