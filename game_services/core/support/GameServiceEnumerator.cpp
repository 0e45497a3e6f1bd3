/*
 * Keeps the process-wide table of declared classes and answers lookups by class name or module
 * name. Declaring checks nothing; duplicate module names surface only when GetAllServices runs.
 * Pointers handed out point into the table and hold until ResetForTests clears it.
 */
#include "game_services/core/support/GameServiceEnumerator.h"

#include <deque>
#include <set>

namespace Quillfen::GameServices::Core::Support {

namespace {

// A deque keeps the addresses handed out by GetAllServices stable while classes are added.
std::deque<ServiceClass>& declared() {
  // Built on first use, so a declaration can come before any other use of the table.
  static std::deque<ServiceClass> classes;
  return classes;
}

}  // namespace

void GameServiceEnumerator::DeclareClass(ServiceClass serviceClass) { declared().push_back(std::move(serviceClass)); }

bool GameServiceEnumerator::IsDeclared(const std::string& className) { return FindClass(className) != nullptr; }

const ServiceClass* GameServiceEnumerator::FindClass(const std::string& className) {
  // With two classes of one name, the earlier declaration wins.
  for (const ServiceClass& c : declared())
    if (c.name == className) return &c;
  return nullptr;
}

std::vector<const ServiceClass*> GameServiceEnumerator::GetAllServices() {
  std::vector<const ServiceClass*> services;
  std::set<std::string> names;
  for (const ServiceClass& c : declared()) {
    // Classes without a module name remain reachable through FindClass.
    if (!c.gameService) continue;
    if (!names.insert(*c.gameService).second)
      throw ArgumentError("Core: duplicate module name detected -- " + *c.gameService);
    services.push_back(&c);
  }
  return services;
}

void GameServiceEnumerator::ResetForTests() { declared().clear(); }

}  // namespace Quillfen::GameServices::Core::Support
