/*
 * Routes calls by class and method name to the one installed native layer and turns each failure
 * into a null value. Static calls and construction look the class up anew each time through
 * find_class, while call goes straight to the object it is given. Lookup itself is silent; the
 * callers log what was missing.
 */
#include "engine/native/native_bridge.h"

#include "engine/support/log.h"

namespace engine::native {

std::optional<bool> NativeValue::as_bool() const {
  if (const bool* b = std::get_if<bool>(&value_)) return *b;
  return std::nullopt;
}

// A 32-bit value is widened, so callers need not know which width the native side chose. Booleans
// and text give nullopt.
std::optional<std::int64_t> NativeValue::as_integer() const {
  if (const auto* i = std::get_if<std::int32_t>(&value_)) return *i;
  if (const auto* l = std::get_if<std::int64_t>(&value_)) return *l;
  return std::nullopt;
}

NativeObjectRef NativeValue::as_object() const {
  if (const auto* o = std::get_if<NativeObjectRef>(&value_)) return *o;
  return nullptr;
}

std::string NativeValue::text_or_empty() const {
  if (const std::string* t = as_text()) return *t;
  return {};
}

namespace {
// Made on first use, so a layer can be installed at any point of program start.
std::shared_ptr<NativeLayer>& installed_layer() {
  static std::shared_ptr<NativeLayer> layer;
  return layer;
}
}  // namespace

void NativeBridge::install(std::shared_ptr<NativeLayer> layer) { installed_layer() = std::move(layer); }

std::shared_ptr<NativeLayer> NativeBridge::layer() { return installed_layer(); }

// The local copy keeps the layer alive during the lookup, even if another is installed meanwhile.
std::shared_ptr<NativeClass> NativeBridge::find_class(std::string_view name) {
  auto layer = installed_layer();
  if (!layer) return nullptr;
  return layer->find_class(name);
}

NativeValue NativeBridge::call_static(std::string_view class_name, std::string_view method, const NativeArgs& args) {
  auto cls = find_class(class_name);
  if (!cls) {
    log::error("NativeBridge: class not found: " + std::string(class_name));
    return {};
  }
  // The optional tells a missing method from a method that returned null: only the first is
  // logged, though the caller gets a null value for both.
  auto result = cls->invoke_static(method, args);
  if (!result) {
    log::error("NativeBridge: no static method " + std::string(method) + " on class " + std::string(class_name));
    return {};
  }
  return *result;
}

NativeValue NativeBridge::call(const NativeObjectRef& target, std::string_view method, const NativeArgs& args) {
  if (!target) {
    log::error("NativeBridge: call of " + std::string(method) + " on a null native object");
    return {};
  }
  auto result = target->invoke(method, args);
  if (!result) {
    log::error("NativeBridge: no method " + std::string(method) + " on class " + target->class_name());
    return {};
  }
  return *result;
}

NativeObjectRef NativeBridge::new_object(std::string_view class_name, const NativeArgs& args) {
  auto cls = find_class(class_name);
  if (!cls) {
    log::error("NativeBridge: class not found: " + std::string(class_name));
    return nullptr;
  }
  auto object = cls->construct(args);
  if (!object) log::error("NativeBridge: class " + std::string(class_name) + " could not be constructed");
  return object;
}

}  // namespace engine::native
