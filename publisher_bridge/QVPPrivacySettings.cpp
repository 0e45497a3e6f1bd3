/*
 * Connects the game to the native privacy settings and consent flow. Kind decides once which
 * implementation applies, and the calls that open the settings or read the consent go through it.
 * Answers come back as native messages to the delegate, which runs the stored close callback or
 * raises the matching event. The choice, the native object and the callback are static and last
 * until Reset.
 */
#include "publisher_bridge/QVPPrivacySettings.h"

#include "engine/support/log.h"
#include "engine/support/text.h"
#include "publisher_bridge/QVPCore.h"
#include "publisher_bridge/QVPSupport.h"

namespace Wexmoor::QVPlugins {

using engine::native::NativeBridge;
using engine::native::NativeObjectRef;

std::function<void()> QVPPrivacySettings::_onPrivacySettingsClosedAction;
bool QVPPrivacySettings::_implMade = false;
QVPPrivacySettings::ImplKind QVPPrivacySettings::_kind = QVPPrivacySettings::ImplKind::None;
NativeObjectRef QVPPrivacySettings::_impl;

QVPPrivacySettings::ImplKind QVPPrivacySettings::Kind() {
  if (!_implMade) {
    _implMade = true;
    const QVPIncludedServices* s = QVPCore::IncludedServices();
    // Only a known service list that leaves privacy settings out selects Empty. With no list at
    // all, the platform check decides.
    if (s && !s->privacySettings) {
      _kind = ImplKind::Empty;
    } else if (QVPCore::IsNativePlatform()) {
      // Stays Native even if the lookup below fails, so users of _impl must test it as well as the
      // kind.
      _kind = ImplKind::Native;
      _impl = QVPCore::GetServiceJavaObject("getPrivacySettings");
      if (!_impl) engine::log::error("QVPPrivacySettings::AndroidImpl: failed to get privacy settings native instance.");
    }
  }
  // Off a native platform the kind remains None, and this is logged on every call, not just the
  // first.
  if (_kind == ImplKind::None) engine::log::error("QVPPrivacySettings::Impl: failed to create native impl");
  return _kind;
}

void QVPPrivacySettings::ShowPrivacySettings(std::function<void()> onClosed) {
  // Stored before the native call so that the close message finds it. It replaces any earlier
  // callback, and an empty one is allowed.
  _onPrivacySettingsClosedAction = std::move(onClosed);
  if (Kind() == ImplKind::Native && _impl) NativeBridge::call(_impl, "showPrivacySettings");
}

ConsentType QVPPrivacySettings::CustomConsentGetConsent() {
  ImplKind kind = Kind();
  if (kind != ImplKind::Native) return ConsentType::UNKNOWN;
  // A native platform without its service object reads as NE, while a missing or unrecognised
  // answer reads as UNKNOWN.
  if (!_impl) return ConsentType::NE;
  auto v = NativeBridge::call(_impl, "getConsentStr");
  const std::string* text = v.as_text();
  if (!text) return ConsentType::UNKNOWN;
  // Matching ignores ASCII case: "NPA" becomes "npa" and gives ConsentType::NPA.
  const std::string lower = engine::ascii_lower(*text);
  if (lower == "pa") return ConsentType::PA;
  if (lower == "npa") return ConsentType::NPA;
  if (lower == "ua") return ConsentType::UA;
  if (lower == "ne") return ConsentType::NE;
  return ConsentType::UNKNOWN;
}

void QVPPrivacySettings::NotifyRemoteConsentModeReady(ConsentFormType type) {
  if (OnRemoteConsentModeReadyEvent.empty()) {
    engine::log::info("QVPPrivacySettings::OnRemoteConsentModeReadyEvent fired but no one is registered to it.");
    return;
  }
  OnRemoteConsentModeReadyEvent.raise(type);
}

// Drops all subscribers along with the cached choice, so listeners must subscribe again and the
// next Kind call looks the service up anew.
void QVPPrivacySettings::Reset() {
  OnRemoteConsentModeReadyEvent.clear();
  OnForgetMeEvent.clear();
  _onConsentProcessDoneEvent.clear();
  _onConsentUpdateEvent.clear();
  _onPrivacySettingsClosedAction = nullptr;
  _implMade = false;
  _kind = ImplKind::None;
  _impl.reset();
}

QVPPrivacySettings::PrivacySettingsDelegate::PrivacySettingsDelegate() {
  Receive("OnPrivacySettingsPopUpClosed", &PrivacySettingsDelegate::OnPrivacySettingsPopUpClosed);
  Receive("OnRemoteConsentModeReady", &PrivacySettingsDelegate::OnRemoteConsentModeReady);
  Receive("OnConsentUpdate", &PrivacySettingsDelegate::OnConsentUpdate);
  Receive("OnConsentProcessDone", &PrivacySettingsDelegate::OnConsentProcessDone);
  Receive("OnForgetMe", &PrivacySettingsDelegate::OnForgetMe);
}

void QVPPrivacySettings::PrivacySettingsDelegate::OnPrivacySettingsPopUpClosed(const std::optional<std::string>&) {
  engine::log::info(std::string("OnPrivacySettingsPopUpClosed ") + (_onPrivacySettingsClosedAction ? "NOT null" : "null"));
  // Runs a copy, because the action may open the settings again and so replace the stored function
  // while it is still running. The stored one is kept, so a second close message runs it again.
  if (auto action = _onPrivacySettingsClosedAction) action();
}

void QVPPrivacySettings::PrivacySettingsDelegate::OnRemoteConsentModeReady(const std::optional<std::string>& message) {
  engine::log::info("QVPPrivacySettings::OnRemoteConsentModeReady jsonMessage: " + message.value_or(""));
  auto record = message && !message->empty() ? JsonUtilityWrapper::FromJson(*message) : std::nullopt;
  const std::string type = JsonUtilityWrapper::Text(record, "consentFormType");
  // The event is raised whatever the message holds: a missing, empty or unknown form type is
  // passed on as NONE, so listeners waiting for consent mode are not left hanging. The comparison
  // is case-sensitive, unlike the consent string's.
  ConsentFormType parsed = ConsentFormType::NONE;
  if (type == "ANY") parsed = ConsentFormType::ANY;
  else if (type == "NO_PURCHASE") parsed = ConsentFormType::NO_PURCHASE;
  NotifyRemoteConsentModeReady(parsed);
}

void QVPPrivacySettings::PrivacySettingsDelegate::OnConsentUpdate(const std::optional<std::string>&) {
  engine::log::info("PrivacySettingsDelegate::OnConsentUpdate");
  _onConsentUpdateEvent.raise();
}

void QVPPrivacySettings::PrivacySettingsDelegate::OnConsentProcessDone(const std::optional<std::string>&) {
  engine::log::info("PrivacySettingsDelegate::OnConsentProcessDone");
  _onConsentProcessDoneEvent.raise();
}

void QVPPrivacySettings::PrivacySettingsDelegate::OnForgetMe(const std::optional<std::string>&) {
  engine::log::info("PrivacySettingsDelegate::OnForgetMe");
  if (OnForgetMeEvent.empty()) {
    engine::log::info("QVPPrivacySettings::OnForgetMe fired but no one is registered to it.");
    return;
  }
  OnForgetMeEvent.raise();
}

}  // namespace Wexmoor::QVPlugins
