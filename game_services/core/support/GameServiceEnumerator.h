#pragma once
// The classes the registry knows: what would be the program's loaded types. The start-up
// declares them by explicit calls (DeclareClass) before it starts the registry; GetAllServices
// gives those that carry a GameService module name, in declaration order.
#include <string>
#include <vector>

#include "game_services/core/support/ServiceDeclaration.h"

namespace Quillfen::GameServices::Core::Support {

class GameServiceEnumerator {
 public:
  // Adds a class to the table (at the end).
  static void DeclareClass(ServiceClass serviceClass);
  // True when a class of this name was declared.
  static bool IsDeclared(const std::string& className);

  // Every declared class with a GameService attribute, in order. Fails with an argument error
  // when two share a module name.
  static std::vector<const ServiceClass*> GetAllServices();
  // The declared class of this name, or null.
  static const ServiceClass* FindClass(const std::string& className);

  // Forgets every declaration (tests only).
  static void ResetForTests();
};

}  // namespace Quillfen::GameServices::Core::Support
