/*
 * Holds shared helpers for the service wrappers: one-time creation of a native service, guarded
 * show and ready calls, message parsing, and calls to registered methods by name. The name lookup
 * lets one wrapper use another without a compile-time dependency, and an absent one shows up as a
 * false return.
 */
#include "publisher_bridge/QVPInternal.h"

#include "engine/support/log.h"
#include "publisher_bridge/QVPCore.h"
#include "publisher_bridge/QVPJson.h"
#include "publisher_bridge/QVPSupport.h"

namespace Wexmoor::QVPlugins::detail {

using engine::Boxed;
using engine::BoxedMap;
using engine::native::NativeBridge;
using engine::native::NativeObjectRef;

// Creation is attempted once, with the outcome kept in the caller's made, empty and impl. A
// switched-off service sets empty and returns true with impl still null, so true does not mean
// impl can be used. Off the phone with the service on, each call logs impl_failure and returns
// false.
bool make_impl(bool& made, bool& empty, std::unique_ptr<QVPNativeAdService>& impl, bool switched_off, const char* getter,
               const char* service_failure, const char* impl_failure) {
  if (!made) {
    made = true;
    if (switched_off) empty = true;
    else if (QVPCore::IsNativePlatform()) impl = std::make_unique<QVPNativeAdService>(getter, service_failure);
  }
  if (!empty && !impl) {
    engine::log::error(impl_failure);
    return false;
  }
  return true;
}

bool native_show(QVPNativeAdService* service, std::string_view location) {
  if (!service) return false;  // the empty implementation refuses
  NativeObjectRef object = service->Get();
  if (!object) return false;
  return NativeBridge::call(object, "show", {std::string(location)}).as_bool().value_or(false);
}

bool native_is_ready(QVPNativeAdService* service, std::string_view location) {
  if (!service) return false;
  NativeObjectRef object = service->Get();
  if (!object) return false;
  return NativeBridge::call(object, "isReady", {std::string(location)}).as_bool().value_or(false);
}

std::optional<engine::Json> read_record(const std::optional<std::string>& message) {
  if (!message || message->empty()) return std::nullopt;
  return JsonUtilityWrapper::FromJson(*message);
}

// The return value tells whether the method was found. What the method answered goes to result,
// which is left untouched on a miss.
bool call_by_name(std::string_view type, std::string_view method, const engine::BoxedList& args, engine::Boxed* result) {
  const auto* fn = QVPTypeRegistry::FindStaticMethod(type, method);
  if (!fn) return false;
  engine::Boxed r = (*fn)(args);
  if (result) *result = std::move(r);
  return true;
}

bool rate_us_back_handling() {
  engine::Boxed handled;
  // A method that is not registered and an answer that is not a bool both read as not handled.
  if (!call_by_name("Wexmoor.QVPlugins.QVPRateUs", "OnBackPressed", {}, &handled)) return false;
  return handled.as_bool().value_or(false);
}

std::string params_json(const BoxedMap* params) { return params ? QVPJson::Serialize(Boxed(*params)) : std::string("{}"); }

}  // namespace Wexmoor::QVPlugins::detail
