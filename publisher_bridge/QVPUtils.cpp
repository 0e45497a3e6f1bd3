/*
 * Reads a whole file from the streaming-assets folder, going through three gates in turn: path
 * confinement, existence, then the read itself. Each gate logs its own error, so the log tells
 * which one stopped the request.
 */
#include "publisher_bridge/QVPSupport.h"

#include "engine/storage/files.h"
#include "engine/storage/paths.h"
#include "engine/support/log.h"

namespace Wexmoor::QVPlugins {

std::optional<std::vector<std::uint8_t>> QVPUtils::ReadDataFromStreamingAssets(std::string_view path) {
  auto base = engine::Paths::streaming_assets_path();
  // Comes before any disk access, so a path that leaves the folder is not even probed for
  // existence.
  auto full = engine::confine_path(base, path);
  if (!full) {
    engine::log::error("QVPUtils::ReadDataFromStreamingAssets: refusing the path \"" + std::string(path) +
                       "\": it leaves the streaming-assets folder");
    return std::nullopt;
  }
  if (!engine::file_exists(*full)) {
    engine::log::error("QVPUtils::ReadDataFromStreamingAssets: file not found: " + full->string());
    return std::nullopt;
  }
  auto bytes = engine::read_all_bytes(*full);
  if (!bytes) engine::log::error("QVPUtils::ReadDataFromStreamingAssets: cannot read " + full->string());
  return bytes;
}

}  // namespace Wexmoor::QVPlugins
