/*
 * Holds two name-keyed tables, one of component adders and one of static methods, behind a single
 * lazily built registry. Every access goes through registry(), so the built-in types are present
 * before the first lookup, addition or removal.
 */
#include "publisher_bridge/QVPSupport.h"

#include <map>

namespace Wexmoor::QVPlugins {

void register_builtin_qvp_types();  // QVPTypes.cpp

namespace {
struct Registry {
  std::map<std::string, QVPTypeRegistry::ComponentAdder, std::less<>> components;
  std::map<std::string, std::map<std::string, QVPTypeRegistry::StaticMethod, std::less<>>, std::less<>> statics;
  bool builtins = false;
};
Registry& registry() {
  static Registry r;
  if (!r.builtins) {
    // Set before registering, because the registration calls come back through registry(); with
    // the flag still false they would recurse without end.
    r.builtins = true;
    register_builtin_qvp_types();
  }
  return r;
}
}  // namespace

void QVPTypeRegistry::AddComponentType(std::string name, ComponentAdder adder) {
  registry().components[std::move(name)] = std::move(adder);
}

const QVPTypeRegistry::ComponentAdder* QVPTypeRegistry::FindComponentType(std::string_view name) {
  auto& r = registry();
  auto it = r.components.find(name);
  // The pointer refers to the map's own element, so it must not be used after RemoveType or
  // RestoreBuiltinTypes erases that entry.
  return it == r.components.end() ? nullptr : &it->second;
}

void QVPTypeRegistry::AddStaticMethod(std::string type, std::string method, StaticMethod fn) {
  // Creates the type's table on first use; adding the same type and method again replaces the
  // earlier function.
  registry().statics[std::move(type)][std::move(method)] = std::move(fn);
}

bool QVPTypeRegistry::HasType(std::string_view type) {
  auto& r = registry();
  return r.statics.find(type) != r.statics.end() || r.components.find(type) != r.components.end();
}

const QVPTypeRegistry::StaticMethod* QVPTypeRegistry::FindStaticMethod(std::string_view type, std::string_view method) {
  auto& r = registry();
  auto t = r.statics.find(type);
  if (t == r.statics.end()) return nullptr;
  auto m = t->second.find(method);
  return m == t->second.end() ? nullptr : &m->second;
}

void QVPTypeRegistry::RemoveType(std::string_view type) {
  auto& r = registry();
  if (auto t = r.statics.find(type); t != r.statics.end()) r.statics.erase(t);
  if (auto c = r.components.find(type); c != r.components.end()) r.components.erase(c);
}

// Types added by other code are dropped too, since both tables are emptied before the built-in
// ones go back in.
void QVPTypeRegistry::RestoreBuiltinTypes() {
  auto& r = registry();
  r.components.clear();
  r.statics.clear();
  register_builtin_qvp_types();
}

}  // namespace Wexmoor::QVPlugins
