/*
 * Carries analytics calls over the native bridge. Each method asks Service() for the native
 * object, converts its arguments to text, numbers and flags, and calls a Java method by name. A
 * null service or an answer of the wrong type turns into a neutral result, so callers see no
 * error.
 */
#include "publisher_bridge/QVPAnalytics.h"

#include "engine/support/log.h"
#include "publisher_bridge/QVPCore.h"
#include "publisher_bridge/QVPInternal.h"

namespace Wexmoor::QVPlugins {

using engine::BoxedMap;
using engine::native::NativeBridge;
using detail::params_json;

// Only a successful fetch is kept. After a failure service_ stays null, so the next call tries
// again and logs again if that fails too.
engine::native::NativeObjectRef QVPAnalyticsAndroidImpl::Service() {
  if (!service_) {
    service_ = QVPCore::GetServiceJavaObject("getAnalytics");
    if (!service_) engine::log::error("QVPAnalytics::AndroidImpl: failed to get analytics native instance.");
  }
  return service_;
}

void QVPAnalyticsAndroidImpl::LogEvent(std::int64_t targets, std::string_view eventName, const BoxedMap* eventParams, bool timed,
                                       bool qvpInternal) {
  if (auto s = Service())
    NativeBridge::call(s, "logEvent", {targets, std::string(eventName), params_json(eventParams), timed, qvpInternal});
}

void QVPAnalyticsAndroidImpl::AddExtras(const BoxedMap* extras) {
  if (auto s = Service()) NativeBridge::call(s, "addExtras", {params_json(extras)});
}

void QVPAnalyticsAndroidImpl::RemoveExtras(const std::vector<std::string>& keys) {
  std::string joined;
  // The separator goes before every key but the first: a and b give "a;b", and an empty list gives
  // empty text, which is still sent.
  for (std::size_t i = 0; i < keys.size(); ++i) joined += (i ? ";" : "") + keys[i];
  if (auto s = Service()) NativeBridge::call(s, "removeExtras", {joined});
}

std::string QVPAnalyticsAndroidImpl::GetRemoteStringSync(std::string_view key) {
  auto s = Service();
  if (!s) return "";
  return NativeBridge::call(s, "getStringValue", {std::string(key)}).text_or_empty();
}

bool QVPAnalyticsAndroidImpl::IsRemoteFetchComplete() {
  auto s = Service();
  // An answer that is not a boolean counts as false.
  return s ? NativeBridge::call(s, "didFetchComplete").as_bool().value_or(false) : false;
}

void QVPAnalyticsAndroidImpl::SetUserProperties(std::string_view json) {
  if (auto s = Service()) NativeBridge::call(s, "setUserProperties", {std::string(json)});
}

std::optional<std::string> QVPAnalyticsAndroidImpl::GetUserProperties() {
  auto s = Service();
  if (!s) return std::nullopt;
  auto v = NativeBridge::call(s, "getUserPropertiesJSON");
  // An answer that is not text becomes nullopt, which QVPAnalytics::GetUserProperties passes on as
  // its own nullopt.
  if (const std::string* t = v.as_text()) return *t;
  return std::nullopt;
}

void QVPAnalyticsAndroidImpl::RestoreUserProperties(std::string_view accountId, std::string_view json) {
  if (auto s = Service()) NativeBridge::call(s, "restoreUserProperties", {std::string(accountId), std::string(json)});
}

}  // namespace Wexmoor::QVPlugins
