#pragma once
// Reading a configuration file whose path the remote configuration names. Such a path must lie
// in the persistent-data folder or, for files shipped with the game, the streaming-assets
// folder: an absolute path inside one of them, or a path relative to the persistent-data folder
// (or, when no such file is there, to the streaming-assets folder). Anything else is refused
// with a warning and never opened.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/support/boxed.h"

namespace Quillfen::GameServices::Core::Internal {

// The full path for a remotely named path, or none (logged) when it leaves the data folders.
std::optional<std::filesystem::path> ResolveConfigFilePath(std::string_view path);

// The file's whole text; none when the path is refused or the file cannot be read, with the
// reason in `error`.
std::optional<std::string> ReadConfigFile(std::string_view path, std::string& error);

// The first entry of a configuration object whose value is text: its key and that text.
std::optional<std::pair<std::string, std::string>> FirstTextEntry(const engine::BoxedMap& object);

}  // namespace Quillfen::GameServices::Core::Internal
