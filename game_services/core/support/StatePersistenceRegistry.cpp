/*
 * Builds a map from module name to the state reader and writer of each declared service that has
 * both. Every service is checked on the way, and the first misdeclaration throws, so a caller gets
 * either the complete map or none. The table is read afresh on each call.
 */
#include "game_services/core/support/StatePersistenceRegistry.h"

#include "game_services/core/support/GameServiceEnumerator.h"

namespace Quillfen::GameServices::Core::Support {

namespace {

// Returns the single member carrying `mark`, or null when there is none. The scan runs to the end,
// since a second marked member is an error.
const MemberInfo* find_state_method(const ServiceClass& service, Mark mark, const char* kind) {
  const MemberInfo* found = nullptr;
  for (const MemberInfo& member : service.members) {
    if (!member.Has(mark)) continue;
    if (found) throw ArgumentError("Core: " + service.name + " must have at most one " + kind + " method");
    found = &member;
  }
  // Checked after the scan, so two marked fields are reported as too many rather than as a
  // non-method.
  if (found && !found->isMethod)
    throw ArgumentError("Core: " + service.name + "." + found->name + " must be a static method");
  return found;
}

}  // namespace

std::map<std::string, std::shared_ptr<const PersistenceInterface>> StatePersistenceRegistry::GetPersistenceInterfaces() {
  std::map<std::string, std::shared_ptr<const PersistenceInterface>> interfaces;
  for (const ServiceClass* service : GameServiceEnumerator::GetAllServices()) {
    if (!service->isStatic)
      throw ArgumentError("Core: " + service->name + " has a GameService attribute, but is not a static class");
    const MemberInfo* reader = find_state_method(*service, Mark::ReadState, "reader");
    const MemberInfo* writer = find_state_method(*service, Mark::WriteState, "writer");
    // State must travel both ways: one half alone is an error, while a service with neither is
    // skipped below.
    if (writer && !reader) throw ArgumentError("Core: " + service->name + " has writer, but no reader method");
    if (reader && !writer) throw ArgumentError("Core: " + service->name + " has reader, but no writer method");
    if (!reader) continue;
    // Method() fills `readState` only for a parameterless function returning std::string; the
    // other tests cover members put together by hand.
    if (!reader->readState || !reader->parameters.empty() || !(reader->returnType == TypeRef::Of<std::string>()))
      throw ArgumentError("Core: " + service->name + "." + reader->name + " has invalid signature");
    if (!writer->writeState || writer->parameters.size() != 1 ||
        !(writer->parameters[0].type == TypeRef::Of<std::string>()) || !(writer->returnType == TypeRef::Of<void>()))
      throw ArgumentError("Core: " + service->name + "." + writer->name + " has invalid signature");
    // GetAllServices returns only classes with a module name and rejects duplicates, so value()
    // cannot throw and no entry is overwritten.
    const std::string& moduleName = service->gameService.value();
    interfaces[moduleName] = std::make_shared<const PersistenceInterface>(moduleName, reader->readState, writer->writeState);
  }
  return interfaces;
}

}  // namespace Quillfen::GameServices::Core::Support
