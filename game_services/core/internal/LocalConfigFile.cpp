/*
 * Turns a configuration path into a full path within the data folders and reads the file there.
 * ReadConfigFile opens only what ResolveConfigFilePath returned, so the folder rule is applied in
 * one place. Absolute paths are tested by `inside`, relative ones by engine::confine_path.
 */
#include "game_services/core/internal/LocalConfigFile.h"

#include <algorithm>
#include <system_error>

#include "engine/storage/files.h"
#include "engine/storage/paths.h"
#include "engine/support/log.h"

namespace Quillfen::GameServices::Core::Internal {

namespace {

// Folds "." and ".." by text alone, so the file need not exist; if the absolute form cannot be
// had, the path is used as given.
std::filesystem::path normal_absolute(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(p, ec);
  if (ec) abs = p;
  return abs.lexically_normal();
}

// True when `path` (absolute, normalized) lies strictly inside `folder`.
bool inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  // An empty base could have no parts to compare, and then the loop below would reject nothing.
  if (folder.empty()) return false;
  std::filesystem::path base = normal_absolute(folder);
  // "/data/app/" ends in an empty part that would never equal the "x" of "/data/app/x".
  if (!base.has_filename()) base = base.parent_path();  // drop a trailing separator
  auto p = path.begin();
  // Whole parts are compared, not characters, so "/data/app2/x" does not count as inside
  // "/data/app".
  for (auto b = base.begin(); b != base.end(); ++b, ++p)
    if (p == path.end() || *p != *b) return false;
  // Something must remain after the folder's own parts; the folder itself is refused.
  return p != path.end() && !p->empty();
}

}  // namespace

std::optional<std::filesystem::path> ResolveConfigFilePath(std::string_view path) {
  const auto persistent = engine::Paths::persistent_data_path();
  const auto streaming = engine::Paths::streaming_assets_path();
  std::optional<std::filesystem::path> resolved;
  // System calls end a path at a NUL, so the name checked and the name opened could differ.
  if (path.find('\0') == std::string_view::npos && !path.empty()) {
    const std::filesystem::path given{std::string(path)};
    if (given.is_absolute()) {
      const std::filesystem::path p = given.lexically_normal();
      if (inside(p, persistent) || inside(p, streaming)) resolved = p;
    } else if (auto in_data = engine::confine_path(persistent, path)) {
      resolved = *in_data;
      // When neither folder has the file, the persistent path stays the result, and a failed read
      // names that one.
      if (!engine::file_exists(*in_data))
        if (auto shipped = engine::confine_path(streaming, path); shipped && engine::file_exists(*shipped))
          resolved = *shipped;
    }
  }
  if (!resolved)
    engine::log::warning("GameServices: refused the configuration path \"" + std::string(path) +
                         "\"; it is outside the app's data folders");
  return resolved;
}

std::optional<std::string> ReadConfigFile(std::string_view path, std::string& error) {
  const auto resolved = ResolveConfigFilePath(path);
  if (!resolved) {
    error = "the path \"" + std::string(path) + "\" is outside the app's data folders";
    return std::nullopt;
  }
  auto text = engine::read_all_text(*resolved);
  if (!text) error = "could not read the file \"" + resolved->string() + "\"";
  return text;
}

std::optional<std::pair<std::string, std::string>> FirstTextEntry(const engine::BoxedMap& object) {
  for (const auto& [key, value] : object)
    if (const std::string* text = value.as_text()) return std::make_pair(key, *text);
  return std::nullopt;
}

}  // namespace Quillfen::GameServices::Core::Internal
