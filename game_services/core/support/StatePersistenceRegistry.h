#pragma once
// Collects the state readers and writers that game services declare (ReadState / WriteState
// marks in the declaration table), keyed by module name.
#include <map>
#include <memory>
#include <string>

#include "game_services/core/support/PersistenceInterface.h"

namespace Quillfen::GameServices::Core::Support {

class StatePersistenceRegistry {
 public:
  // A new map on every call; a misdeclared state method fails the whole call with an argument
  // error.
  static std::map<std::string, std::shared_ptr<const PersistenceInterface>> GetPersistenceInterfaces();
};

}  // namespace Quillfen::GameServices::Core::Support
