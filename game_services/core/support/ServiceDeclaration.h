#pragma once
// The declaration table of the game services. C++ has no attributes to read back at run time,
// so every class that takes part in the registry is described here by a ServiceClass record:
// its name, whether it is static, its GameService module name and DependsOn list, and its
// members with their marks (Init, ReadState, WriteState), parameters and the attribute that
// binds each parameter.
//
// Members are usually built with Method(...) from a function pointer, so that the parameter
// and return types in the table are the function's own and cannot disagree with what is called.
// The registry validates the table exactly as it would validate attributes: a misdeclared
// service (two initializers, a marked field, no module name, a wrong parameter type, a cycle,
// ...) is reported by Main::Init or StatePersistenceRegistry, not rejected here.
#include <any>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/async/task.h"
#include "engine/support/boxed.h"

namespace Quillfen::GameServices::Core::Support {

// A C++ type as the registry compares and names it.
struct TypeRef {
  std::type_index id = typeid(void);
  std::string name;  // the short name used in error texts

  template <class T>
  static TypeRef Of();
  friend bool operator==(const TypeRef& a, const TypeRef& b) { return a.id == b.id; }
};

// The short names the registry prints: String for text, BoxedMap for the remote-configuration
// map, Void for no value; any other type is "Object" unless a name is given.
template <class T>
TypeRef TypeRef::Of() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, std::string>) return {typeid(std::string), "String"};
  else if constexpr (std::is_same_v<U, engine::BoxedMap>) return {typeid(engine::BoxedMap), "BoxedMap"};
  else if constexpr (std::is_void_v<U>) return {typeid(void), "Void"};
  else return {typeid(U), "Object"};
}

// The type a parameter of C++ type P stands for in the table: text for std::string and
// std::string_view (by value or const reference), the map for BoxedMap by pointer or reference,
// the class for a pointer to a class.
template <class P>
TypeRef ParameterType() {
  using U = std::remove_cvref_t<P>;
  if constexpr (std::is_same_v<U, std::string_view> || std::is_same_v<U, std::string>) return TypeRef::Of<std::string>();
  else if constexpr (std::is_pointer_v<U>) return TypeRef::Of<std::remove_cv_t<std::remove_pointer_t<U>>>();
  else return TypeRef::Of<U>();
}

// The attribute on a parameter.
enum class Binding { None, InstallationId, RemoteConfig, ZarpFile, Inject };

struct ParameterInfo {
  std::string name;
  TypeRef type;
  Binding binding = Binding::None;
  std::string feature;   // ZarpFile only
  std::string filename;  // ZarpFile only
};

// What a table entry says about one parameter; its type comes from the function.
struct ParameterSpec {
  std::string name;
  Binding binding = Binding::None;
  std::string feature;
  std::string filename;
};
inline ParameterSpec InstallationId(std::string name) { return {std::move(name), Binding::InstallationId, {}, {}}; }
inline ParameterSpec RemoteConfig(std::string name) { return {std::move(name), Binding::RemoteConfig, {}, {}}; }
inline ParameterSpec ZarpFile(std::string name, std::string feature, std::string filename) {
  return {std::move(name), Binding::ZarpFile, std::move(feature), std::move(filename)};
}
inline ParameterSpec Inject(std::string name) { return {std::move(name), Binding::Inject, {}, {}}; }
inline ParameterSpec Unmarked(std::string name) { return {std::move(name), Binding::None, {}, {}}; }

enum class Mark { Init, ReadState, WriteState };

// Argument values handed to an invoker, one per parameter: std::string for text,
// const engine::BoxedMap* for the map, void* (the object's full address) for an injected object.
using Arguments = std::vector<std::any>;

struct MemberInfo {
  std::string name;
  bool isMethod = true;  // false: a field or property that carries a mark
  std::vector<Mark> marks;
  std::vector<ParameterInfo> parameters;
  TypeRef returnType = TypeRef::Of<void>();
  bool isAsync = false;  // returns a task the registry waits for
  // Calls the method; gives its task when it is asynchronous.
  std::function<std::optional<engine::Task<void>>(const Arguments&)> invoke;
  // State reader and writer calls (only for a text() / void(text) signature).
  std::function<std::string()> readState;
  std::function<void(const std::string&)> writeState;

  bool Has(Mark mark) const {
    for (Mark m : marks)
      if (m == mark) return true;
    return false;
  }
  MemberInfo& Marked(Mark mark) {
    marks.push_back(mark);
    return *this;
  }
};

namespace detail {

template <class P>
P ArgumentAs(const std::any& value) {
  using U = std::remove_cvref_t<P>;
  if constexpr (std::is_same_v<U, std::string_view> || std::is_same_v<U, std::string>) {
    return P(std::any_cast<const std::string&>(value));
  } else if constexpr (std::is_same_v<U, const engine::BoxedMap*> || std::is_same_v<U, engine::BoxedMap*>) {
    return const_cast<U>(std::any_cast<const engine::BoxedMap*>(value));
  } else if constexpr (std::is_pointer_v<U>) {
    return static_cast<U>(std::any_cast<void*>(value));
  } else {
    return std::any_cast<U>(value);
  }
}

template <class R, class... P, std::size_t... I>
std::optional<engine::Task<void>> Call(R (*fn)(P...), const Arguments& args, std::index_sequence<I...>) {
  if (args.size() != sizeof...(P)) throw std::invalid_argument("wrong number of arguments");
  if constexpr (std::is_same_v<R, engine::Task<void>>) {
    return fn(ArgumentAs<P>(args[I])...);
  } else {
    fn(ArgumentAs<P>(args[I])...);
    return std::nullopt;
  }
}

}  // namespace detail

// A static method, its parameters named and bound in order (one spec per parameter).
template <class R, class... P, class... Specs>
MemberInfo Method(std::string name, R (*fn)(P...), Specs... specs) {
  static_assert(sizeof...(Specs) == sizeof...(P), "name every parameter of the method");
  MemberInfo m;
  m.name = std::move(name);
  m.isMethod = true;
  m.returnType = TypeRef::Of<R>();
  m.isAsync = std::is_same_v<R, engine::Task<void>>;
  std::vector<ParameterSpec> given{specs...};
  std::vector<TypeRef> types{ParameterType<P>()...};
  for (std::size_t i = 0; i < given.size(); ++i)
    m.parameters.push_back({given[i].name, types[i], given[i].binding, given[i].feature, given[i].filename});
  m.invoke = [fn](const Arguments& args) { return detail::Call(fn, args, std::index_sequence_for<P...>{}); };
  if constexpr (std::is_same_v<R, std::string> && sizeof...(P) == 0) m.readState = [fn] { return fn(); };
  if constexpr (std::is_void_v<R> && sizeof...(P) == 1) {
    if constexpr ((std::is_same_v<std::remove_cvref_t<P>, std::string> && ...) ||
                  (std::is_same_v<std::remove_cvref_t<P>, std::string_view> && ...))
      m.writeState = [fn](const std::string& state) { fn(state); };
  }
  return m;
}

// A marked member that is not a method (a field or property).
inline MemberInfo Field(std::string name) {
  MemberInfo m;
  m.name = std::move(name);
  m.isMethod = false;
  return m;
}

// One class of the table.
struct ServiceClass {
  std::string name;
  bool isStatic = true;
  std::optional<std::string> gameService;  // the GameService attribute's ModuleName; none: no attribute
  std::vector<std::string> dependsOn;      // class names of the DependsOn attribute
  std::vector<MemberInfo> members;

  explicit ServiceClass(std::string className) : name(std::move(className)) {}
  ServiceClass& GameService(std::string moduleName) {
    gameService = std::move(moduleName);
    return *this;
  }
  ServiceClass& DependsOn(std::vector<std::string> classes) {
    dependsOn = std::move(classes);
    return *this;
  }
  ServiceClass& NotStatic() {
    isStatic = false;
    return *this;
  }
  ServiceClass& Init(MemberInfo member) { return With(std::move(member.Marked(Mark::Init))); }
  ServiceClass& ReadState(MemberInfo member) { return With(std::move(member.Marked(Mark::ReadState))); }
  ServiceClass& WriteState(MemberInfo member) { return With(std::move(member.Marked(Mark::WriteState))); }
  ServiceClass& With(MemberInfo member) {
    members.push_back(std::move(member));
    return *this;
  }
};

// The registry's argument error (a misdeclaration or a wrong argument).
class ArgumentError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

}  // namespace Quillfen::GameServices::Core::Support
