#include "stand_ins/native/native_objects.h"

#include "engine/support/log.h"
#include "stand_ins/native/native_service_layer.h"

namespace stand_ins {

using engine::native::NativeArgs;
using engine::native::NativeObjectRef;
using engine::native::NativeValue;

// Kinds must match exactly: a 32-bit integer does not fit 'j', and null fits 's' and 'o' alone. An
// unknown letter fits nothing, so a mistyped signature makes the method refuse every call.
bool matches_signature(std::string_view signature, const NativeArgs& args) {
  if (signature.size() != args.size()) return false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const NativeValue& a = args[i];
    switch (signature[i]) {
      case 's': if (!(a.is_null() || a.kind() == NativeValue::Kind::Text)) return false; break;
      case 'z': if (a.kind() != NativeValue::Kind::Bool) return false; break;
      case 'i': if (a.kind() != NativeValue::Kind::Int) return false; break;
      case 'j': if (a.kind() != NativeValue::Kind::Long) return false; break;
      case 'o': if (!(a.is_null() || a.kind() == NativeValue::Kind::Object)) return false; break;
      default: return false;
    }
  }
  return true;
}

namespace {

std::string short_name(const std::string& class_name) {
  auto dot = class_name.rfind('.');
  return dot == std::string::npos ? class_name : class_name.substr(dot + 1);
}

// Runs a method of a table, with journal and argument checks.
std::optional<NativeValue> run_method(const std::vector<StandInMethod>& table, const std::weak_ptr<NativeServiceLayer>& weak,
                                      const std::string& target, const std::string& display, std::string_view method,
                                      const NativeArgs& args) {
  // The answer is made in place: moving a null answer into the optional makes GCC report the
  // variant's unused storage as maybe uninitialized at -O2 with the sanitizers.
  std::optional<NativeValue> answer(std::in_place);
  // The lock also keeps the layer alive while the handler runs. With the layer gone there is no
  // journal either, so the null answer leaves no entry.
  auto layer = weak.lock();
  if (!layer) return answer;
  for (const auto& m : table) {
    if (m.name != method) continue;
    // The first method with the name decides; there are no overloads, and a second one added under
    // the same name is never reached.
    if (!matches_signature(m.signature, args)) {
      engine::log::error("NativeStandIn: " + target + "." + std::string(method) + " called with arguments that do not fit (" +
                         m.signature + ")");
      // A mismatch answers with a null value, whereas an unknown name answers nullopt. The journal
      // shows a null result for both.
      layer->journal().record_call(display, method, args, *answer);
      return answer;
    }
    answer.emplace(m.fn(*layer, args));
    // Recorded after the handler because the entry holds its result, so anything the handler
    // itself journals comes first.
    layer->journal().record_call(display, method, args, *answer);
    return answer;
  }
  layer->journal().record_call(display, method, args, NativeValue{});
  return std::nullopt;
}

}  // namespace

StandInObject::StandInObject(std::string class_name, std::uint64_t id, std::weak_ptr<NativeServiceLayer> layer)
    : class_name_(std::move(class_name)), id_(id), layer_(std::move(layer)) {}

std::optional<NativeValue> StandInObject::invoke(std::string_view method, const NativeArgs& args) {
  // The error log gets the full class name, the journal the short name with the id that tells
  // instances apart.
  return run_method(methods_, layer_, class_name_, describe(), method, args);
}

void StandInObject::add(std::string name, std::string signature, StandInMethod::Fn fn) {
  methods_.push_back({std::move(name), std::move(signature), std::move(fn)});
}

std::string StandInObject::describe() const { return short_name(class_name_) + "#" + std::to_string(id_); }

StandInClass::StandInClass(std::string name, std::weak_ptr<NativeServiceLayer> layer)
    : name_(std::move(name)), layer_(std::move(layer)) {}

std::optional<NativeValue> StandInClass::invoke_static(std::string_view method, const NativeArgs& args) {
  return run_method(statics_, layer_, name_, name_, method, args);
}

NativeObjectRef StandInClass::construct(const NativeArgs& args) {
  auto layer = layer_.lock();
  // A class without a constructor gives null and leaves no journal entry, unlike arguments that do
  // not fit, which are logged and recorded.
  if (!layer || !constructor_) return nullptr;
  NativeObjectRef made;
  if (matches_signature(constructor_signature_, args)) made = constructor_(*layer, args);
  else engine::log::error("NativeStandIn: new " + name_ + " called with arguments that do not fit (" + constructor_signature_ + ")");
  layer->journal().record_call(name_, "<init>", args, NativeValue(made));
  return made;
}

void StandInClass::add_static(std::string name, std::string signature, StandInMethod::Fn fn) {
  statics_.push_back({std::move(name), std::move(signature), std::move(fn)});
}

// There is one constructor per class; setting another replaces it.
void StandInClass::set_constructor(std::string signature, Constructor fn) {
  constructor_signature_ = std::move(signature);
  constructor_ = std::move(fn);
}

std::string describe_native_object(const NativeObjectRef& object) {
  if (!object) return "null";
  // Objects of other NativeObject types have no id to show, so they fall back to their class name.
  if (auto* s = dynamic_cast<StandInObject*>(object.get())) return s->describe();
  return object->class_name();
}

}  // namespace stand_ins
