/*
 * Declares the static access point for privacy settings and consent: callers open the settings or
 * read the consent, and the nested delegate turns native messages into the close callback and the
 * inherited events.
 */
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/native/native_bridge.h"
#include "publisher_bridge/ConsentType.h"
#include "publisher_bridge/QVPEvents.h"
#include "publisher_bridge/QVPReceiver.h"

namespace Wexmoor::QVPlugins {

class QVPPrivacySettings : public QVPPrivacySettingsEvents {
 public:

  static void ShowPrivacySettings(std::function<void()> onClosed);
  static ConsentType CustomConsentGetConsent();
  // Off the phone: the consent mode is ready at once, with no form to show.
  static void NotifyRemoteConsentModeReady(ConsentFormType type = ConsentFormType::NONE);
  static void Reset();

  class PrivacySettingsDelegate : public QVPReceiver {
   public:
    PrivacySettingsDelegate();
    void OnPrivacySettingsPopUpClosed(const std::optional<std::string>& message);
    void OnRemoteConsentModeReady(const std::optional<std::string>& message);
    void OnConsentUpdate(const std::optional<std::string>& message);
    void OnConsentProcessDone(const std::optional<std::string>& message);
    void OnForgetMe(const std::optional<std::string>& message);
  };

 private:
  // None means no implementation was chosen, Empty that the included services leave privacy
  // settings out, and Native that calls go to the native object if it was found.
  enum class ImplKind { None, Empty, Native };
  static ImplKind Kind();
  static std::function<void()> _onPrivacySettingsClosedAction;
  // Set on the first Kind call whatever its outcome, so the choice is not made again until Reset.
  static bool _implMade;
  static ImplKind _kind;
  static engine::native::NativeObjectRef _impl;
};

}  // namespace Wexmoor::QVPlugins
