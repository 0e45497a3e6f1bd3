#pragma once
#include <string>

#include "engine/core/handle.h"
#include "engine/core/object.h"

namespace Wexmoor::QVPlugins {

class QVPRateUs {
 public:
  static constexpr const char* kAppLauncher = "com.wexmoor.qvplugins.qvpcore.common.QVPAppLauncher";
  static constexpr const char* kNotConnectedCanvas = "QVPRateUsNotConnectedCanvas";

  static std::string _iconFileExtenstion;
  static engine::Ref<engine::Object> _rateUsCanvas;
  static engine::Ref<engine::Object> _notConnectedCanvas;

  static void Popup();
  static void Button();
  // The back key: closes an open rate-us dialog (with the later choice) and an open
  // no-connection dialog; true when either was open.
  static bool OnBackPressed();
  static void Later();
  static void Reset();

 private:
  static void LogPopUpEvent(const std::string& eventName, bool showrateus, bool noInternet, const std::string& response);
  static void GoToRate();
  static void InformNoInternet();
};

}  // namespace Wexmoor::QVPlugins
