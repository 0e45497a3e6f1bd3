/*
 * Looks up a file's path in the remote configuration, reads it through ReadConfigFile and
 * remembers the text. GetOrLoadFile is the entry and the only writer of the cache; LoadZarpFile
 * does the lookup and reports each failure to the log as an empty string.
 */
#include "game_services/core/internal/ZarpFilesCache.h"

#include "engine/support/format.h"
#include "engine/support/log.h"
#include "game_services/core/internal/LocalConfigFile.h"

namespace Quillfen::GameServices::Core::Internal {

std::string ZarpFilesCache::GetOrLoadFile(const std::string& feature, const std::string& filename) {
  // The feature is part of the key, so equal file names under two features stay separate entries.
  const auto key = std::make_pair(feature, filename);
  if (auto it = _cache.find(key); it != _cache.end()) return it->second;
  std::string text = LoadZarpFile(feature, filename);
  // An empty result is stored as well, so a failed load logs once and is not retried.
  _cache.emplace(key, text);
  return text;
}

std::string ZarpFilesCache::LoadZarpFile(const std::string& feature, const std::string& filename) const {
  // Feature "chat" is looked up as "fileConfig_chat"; an entry that is not a map counts as no
  // feature.
  const engine::Boxed* entry = _remoteConfig.find("fileConfig_" + feature);
  const engine::BoxedMap* files = entry ? entry->as_map() : nullptr;
  if (!files) {
    engine::log::warning("Core: couldn't load zarp file; no feature named \"" + feature + "\"");
    return "";
  }
  const engine::Boxed* path = files->find(filename);
  if (!path || !path->is_text()) {
    engine::log::warning("Core: couldn't load zarp file; no filename \"" + filename + "\" from feature \"" + feature +
                         "\"");
    return "";
  }
  std::string error;
  auto text = ReadConfigFile(*path->as_text(), error);
  if (!text) {
    engine::log::error(engine::format_text("Core: exception when loading zarp file; {0}", error));
    return "";
  }
  return *text;
}

}  // namespace Quillfen::GameServices::Core::Internal
