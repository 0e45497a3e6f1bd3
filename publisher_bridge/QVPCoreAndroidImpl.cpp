/*
 * Carries core calls to the native side in two hops: a communication object fetched once in the
 * constructor, and a service manager obtained from it on demand. Setup and GetPackageInfo use the
 * first directly, while the remaining queries start from GetServiceManager and walk a chain of
 * getters. Each hop is checked before the next, and a gap ends in a neutral answer such as false,
 * 0, null or an empty string.
 */
#include "publisher_bridge/QVPCoreAndroidImpl.h"

#include "engine/support/log.h"
#include "publisher_bridge/QVPInternal.h"

namespace Wexmoor::QVPlugins {

using engine::native::NativeBridge;
using engine::native::NativeObjectRef;
using detail::rate_us_back_handling;

QVPCoreAndroidImpl::QVPCoreAndroidImpl() {
  // The class is probed before getInstance is called on it. If it is not found, communication_
  // stays null for this object's lifetime, since nothing else assigns it.
  if (NativeBridge::find_class(kCommunicationInterface))
    communication_ = NativeBridge::call_static(kCommunicationInterface, "getInstance").as_object();
  engine::log::info("QVPCore::AndroidImpl created");
  if (!communication_)
    engine::log::error("QVPCore::AndroidImpl: could not find class of native android service manager.");
}

void QVPCoreAndroidImpl::Setup() {
  engine::log::info("QVPCore::AndroidImpl::Setup");
  if (!communication_) {
    engine::log::error("QVPCore::AndroidImpl::Setup: the main activity (QVPCommunicationInterface) is missing.");
    return;
  }
  NativeBridge::call(communication_, "setup");
}

NativeObjectRef QVPCoreAndroidImpl::GetServiceManager() {
  // Only a non-null manager is reused; a failed attempt is repeated on the next call.
  if (service_manager_) return service_manager_;
  if (!communication_) {
    engine::log::error("QVPCore::AndroidImpl:GetServiceJavaObject could not get instance of QVPCommunicationInterface.");
    return nullptr;
  }
  service_manager_ = NativeBridge::call(communication_, "getServiceManager").as_object();
  if (!service_manager_)
    engine::log::error("QVPCore::AndroidImpl:GetServiceJavaObject could not get instance of native android service manager.");
  return service_manager_;
}

// The getter is called by the name given, so the caller decides which service comes back. The
// result is not cached here.
NativeObjectRef QVPCoreAndroidImpl::GetServiceJavaObject(std::string_view getter) {
  auto manager = GetServiceManager();
  if (!manager) return nullptr;
  return NativeBridge::call(manager, getter).as_object();
}

bool QVPCoreAndroidImpl::IsConnectedToTheInternet() {
  auto manager = GetServiceManager();
  if (!manager) return false;
  auto connectivity = NativeBridge::call(manager, "getConnectivityManager").as_object();
  if (!connectivity) return false;
  return NativeBridge::call(connectivity, "isConnectedToTheInternet").as_bool().value_or(false);
}

bool QVPCoreAndroidImpl::OnBackPressed() {
  engine::log::info("QVPCore::AndroidImpl:OnBackPressed");
  // Both sides are asked before the results are combined. Putting the calls straight into the ||
  // would skip the native onBackPressed whenever the dialog took the press.
  const bool closed_dialog = rate_us_back_handling();
  bool native_consumed = false;
  if (auto manager = GetServiceManager()) native_consumed = NativeBridge::call(manager, "onBackPressed").as_bool().value_or(false);
  return closed_dialog || native_consumed;
}

// Follows manager, configuration, section and then toString. nullopt means that some step gave no
// object or the last gave no text, so an empty string remains a distinct answer.
std::optional<std::string> QVPCoreAndroidImpl::GetConfigurationJson(std::string_view serviceName) {
  auto manager = GetServiceManager();
  if (!manager) return std::nullopt;
  auto configuration = NativeBridge::call(manager, "getQvpConfiguration").as_object();
  if (!configuration) return std::nullopt;
  auto section = NativeBridge::call(configuration, "getConfiguration", {std::string(serviceName)}).as_object();
  if (!section) return std::nullopt;
  auto text = NativeBridge::call(section, "toString");
  if (const std::string* t = text.as_text()) return *t;
  return std::nullopt;
}

NativeObjectRef QVPCoreAndroidImpl::GetCurrentActivity() {
  auto manager = GetServiceManager();
  return manager ? NativeBridge::call(manager, "getActivity").as_object() : nullptr;
}

std::string QVPCoreAndroidImpl::GetPackageInfo() {
  if (!communication_) return {};
  return NativeBridge::call(communication_, "getPackageInfo").text_or_empty();
}

bool QVPCoreAndroidImpl::IsRemoteConfigExistAndEnabled() {
  auto manager = GetServiceManager();
  if (!manager) return false;
  auto remote = NativeBridge::call(manager, "getRemoteConfig").as_object();
  return remote ? NativeBridge::call(remote, "isEnabled").as_bool().value_or(false) : false;
}

int QVPCoreAndroidImpl::GetSessionNumber() {
  auto manager = GetServiceManager();
  if (!manager) return 0;
  auto sessions = NativeBridge::call(manager, "getSessionMgr").as_object();
  if (!sessions) return 0;
  auto n = NativeBridge::call(sessions, "getSessionNumber").as_integer().value_or(0);
  // A number outside the int range becomes 0 instead of being narrowed: 3000000000 gives 0, while
  // 42 passes through.
  return n < INT32_MIN || n > INT32_MAX ? 0 : static_cast<int>(n);
}

}  // namespace Wexmoor::QVPlugins
