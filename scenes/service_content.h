#pragma once
// The publisher services' parts of the main scene: the banner controller and the banner
// backdrop template "BannersBackground", the native-campaign frame and its video player, and
// the rate-us no-connection dialog template "QVPRateUsNotConnectedCanvas".
namespace engine {
class Object;
}

namespace service_content {

inline constexpr const char* kBannerBackdrop = "BannersBackground";
inline constexpr const char* kNativeFrame = "NativeFrame";
inline constexpr const char* kCampaignPlayer = "NativeCampaignVideoPlayer";

// Registers the two templates (again after the resources were cleared).
void register_templates();
// Places the banner controller, hands the facade its backdrop template, and builds the
// campaign frame and video player on `canvas`.
void build(engine::Object* canvas);

}  // namespace service_content
