#pragma once
// One game service's state as text, for packing into the player's cloud record and back.
#include <functional>
#include <string>
#include <utility>

namespace Quillfen::GameServices::Core::Support {

class PersistenceInterface {
 public:
  PersistenceInterface(std::string moduleName, std::function<std::string()> reader,
                       std::function<void(const std::string&)> writer)
      : ModuleName(std::move(moduleName)), ReadState(std::move(reader)), WriteState(std::move(writer)) {}

  const std::string ModuleName;
  const std::function<std::string()> ReadState;
  const std::function<void(const std::string&)> WriteState;
};

}  // namespace Quillfen::GameServices::Core::Support
