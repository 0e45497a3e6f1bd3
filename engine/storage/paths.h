#pragma once
// The folders the engine reads and writes. The program sets them from its command-line options;
// tests point them at temporary folders. Unset, they fall back to:
//   persistent data    $FROTHWICK_DATA_DIR, else $XDG_DATA_HOME/frothwick, else ~/.local/share/frothwick
//   streaming assets   $FROTHWICK_STREAMING_ASSETS, else the first "content/assets" folder found
//                      beside the executable or in one of its parent folders, else
//                      "content/assets" under the working folder
//   temporary cache    $FROTHWICK_CACHE_DIR, else <system temp folder>/frothwick-cache
// The defaults are worked out on first use; nothing is created on disk here.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace engine {

class Paths {
 public:
  static std::filesystem::path persistent_data_path();
  static std::filesystem::path streaming_assets_path();
  static std::filesystem::path temporary_cache_path();
  // Changes whenever the persistent-data folder is set, so that paths built under it can be kept
  // and built again only when it moved.
  static std::uint64_t persistent_data_generation();

  // An empty path goes back to the default.
  static void set_persistent_data_path(const std::filesystem::path& path);
  static void set_streaming_assets_path(const std::filesystem::path& path);
  static void set_temporary_cache_path(const std::filesystem::path& path);
};

}  // namespace engine
