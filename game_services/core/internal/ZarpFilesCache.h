#pragma once
// The ZARP files: configuration files on the device that the remote configuration names, per
// feature ("fileConfig_" + feature maps file names to local paths). Each (feature, filename) is
// read at most once per process; failures are kept too.
#include <map>
#include <string>
#include <utility>

#include "engine/support/boxed.h"

namespace Quillfen::GameServices::Core::Internal {

class ZarpFilesCache {
 public:
  explicit ZarpFilesCache(engine::BoxedMap remoteConfig) : _remoteConfig(std::move(remoteConfig)) {}

  // The cached text for the pair, else the file's text ("" when it cannot be had), cached.
  std::string GetOrLoadFile(const std::string& feature, const std::string& filename);

 private:
  std::string LoadZarpFile(const std::string& feature, const std::string& filename) const;

  engine::BoxedMap _remoteConfig;
  std::map<std::pair<std::string, std::string>, std::string> _cache;
};

}  // namespace Quillfen::GameServices::Core::Internal
