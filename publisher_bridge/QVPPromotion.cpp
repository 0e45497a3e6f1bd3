/*
 * Shows a promotion stand through a native service object and gives control back to the game
 * through one stored continuation. ShowStand stores the action, the native side reports the close
 * as a message, and the delegate then runs it; on a native platform, a stand that fails to show
 * runs it at once instead. The service object is fetched on first use and kept in static state
 * until Reset drops it.
 */
#include "publisher_bridge/QVPPromotion.h"

#include "engine/support/log.h"
#include "publisher_bridge/QVPCore.h"
#include "publisher_bridge/QVPSupport.h"

namespace Wexmoor::QVPlugins {

using engine::native::NativeBridge;
using engine::native::NativeObjectRef;

std::function<void()> QVPPromotion::_onContinueAction;
bool QVPPromotion::_implMade = false;
bool QVPPromotion::_hasImpl = false;
NativeObjectRef QVPPromotion::_impl;

bool QVPPromotion::HasImpl() {
  if (!_implMade) {
    // Set before the platform check so that the answer is taken once and kept until Reset; a
    // missing implementation is still logged on every call.
    _implMade = true;
    _hasImpl = QVPCore::IsNativePlatform();
  }
  if (!_hasImpl) engine::log::error("QVPPromotion::Impl: failed to create native impl");
  return _hasImpl;
}

NativeObjectRef QVPPromotion::Service() {
  if (!HasImpl()) return nullptr;
  // A failed fetch is not final here: while _impl is null, the next call asks the core again.
  if (!_impl) {
    _impl = QVPCore::GetServiceJavaObject("getPromotion");
    if (!_impl) engine::log::error("QVPPromotion::AndroidImpl: failed to get promotion native instance.");
  }
  return _impl;
}

bool QVPPromotion::ShowStand(std::string_view location, std::function<void()> onContinueAction) {
  QVPLogger::Log("QVPPromotion::ShowStand:location=" + std::string(location));
  _onContinueAction = std::move(onContinueAction);
  if (!HasImpl()) return false;
  auto s = Service();
  if (s && NativeBridge::call(s, "showStand", {std::string(location)}).as_bool().value_or(false)) return true;
  auto action = std::move(_onContinueAction);
  // A moved-from std::function has an unspecified state, hence the explicit null. It comes before
  // the call so that an action which calls ShowStand again keeps its new continuation.
  _onContinueAction = nullptr;
  if (action) action();
  return false;
}

bool QVPPromotion::IsReady() {
  auto s = Service();
  return s ? NativeBridge::call(s, "isStandReady").as_bool().value_or(false) : false;
}

void QVPPromotion::Reset() {
  ReadyEvent.clear();
  _onContinueAction = nullptr;
  _implMade = false;
  _hasImpl = false;
  _impl.reset();
}

QVPPromotion::PromotionDelegate::PromotionDelegate() {
  Receive("OnPromotionLoaded", &PromotionDelegate::OnPromotionLoaded);
  Receive("OnPromotionClosed", &PromotionDelegate::OnPromotionClosed);
}

void QVPPromotion::PromotionDelegate::OnPromotionLoaded(const std::optional<std::string>& message) {
  // Missing or empty text skips the parser and leaves no record, but the ready event is raised all
  // the same.
  auto record = message && !message->empty() ? JsonUtilityWrapper::FromJson(*message) : std::nullopt;
  ReadyEvent.raise(JsonUtilityWrapper::Bool(record, "loaded"));
}

void QVPPromotion::PromotionDelegate::OnPromotionClosed(const std::optional<std::string>&) {
  engine::log::info("PromotionDelegate::OnPromotionClosed");
  // The stand's continuation runs once, even if the native side reports the close twice.
  auto action = std::move(_onContinueAction);
  _onContinueAction = nullptr;
  if (action) action();
}

}  // namespace Wexmoor::QVPlugins
