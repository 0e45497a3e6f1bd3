#pragma once
// Helpers that several wrappers of the layer share; only the layer's own sources use them.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/support/boxed.h"
#include "engine/support/json.h"
#include "publisher_bridge/QVPNativeAdService.h"

namespace Wexmoor::QVPlugins::detail {

// Makes a wrapper's implementation on first use: empty when its switch is off, the native
// service on the phone, none elsewhere (logged each time it is needed).
bool make_impl(bool& made, bool& empty, std::unique_ptr<QVPNativeAdService>& impl, bool switched_off, const char* getter,
               const char* service_failure, const char* impl_failure);

// Show and readiness of an ad service at a location; false for the empty implementation.
bool native_show(QVPNativeAdService* service, std::string_view location);
bool native_is_ready(QVPNativeAdService* service, std::string_view location);

// The record of a native message; none for a missing or empty message.
std::optional<engine::Json> read_record(const std::optional<std::string>& message);

// Calls a static method of a layer type found by name; false when the type or method is absent.
bool call_by_name(std::string_view type, std::string_view method, const engine::BoxedList& args = {},
                  engine::Boxed* result = nullptr);

// The rate-us back handling, looked up by name: whether it closed a dialog.
bool rate_us_back_handling();

// Event parameters as JSON text, "{}" for none.
std::string params_json(const engine::BoxedMap* params);

}  // namespace Wexmoor::QVPlugins::detail
