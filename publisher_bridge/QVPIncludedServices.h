/*
 * Plain on/off switches, each defaulting to true, so a freshly built instance disables nothing;
 * QVPCore::Setup loads one and shares it read-only through QVPCore::IncludedServices().
 */
#pragma once
// The service switches asset ("qvpIncludedServices", else "qvpIncludedServices_gp").

namespace Wexmoor::QVPlugins {

struct QVPIncludedServices {
  bool appsFlyer = true;
  bool adjust = true;
  bool analytics = true;
  bool banners = true;
  bool interstitials = true;
  bool rvs = true;
  bool crashTool = true;
  bool privacySettings = true;
  bool rateUs = true;
  bool openAds = true;
  bool rvInter = true;
  bool promotion = true;
  bool facebook = true;
  bool social = true;
  bool pushNotifications = true;
};

}  // namespace Wexmoor::QVPlugins
