#pragma once
// Typed reads of remote configuration and the small scene components that show ad surfaces.
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/async/routine.h"
#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "publisher_bridge/QVPEvents.h"

class RemoteConfigHelper : public engine::Component, public RemoteConfigHelperEvents {
 public:
  float RemoteTimeOut = 4.0f;
  static bool isRemoteReady;

  RemoteConfigHelper();
  void awake() override;
  void on_destroy() override;

  static int GetInt(std::string_view key, int defaultVal);
  static bool GetBool(std::string_view key, bool defaultVal);
  static float GetFloat(std::string_view key, float defaultVal);
  static std::string GetString(std::string_view key, std::string_view defaultVal);
  static bool IsRemoteReady() { return isRemoteReady; }

  // Waits for the remote fetch, at most `remainingTime` seconds, then reports ready.
  engine::Routine TimeOutRemoteConfig(float remainingTime);

  static void Reset();

 private:
  static void SetRemoteReady();
  engine::Subscription fetchCompleted_;
};

// Asks for the banner one second after its scene starts.
class BannerController : public engine::Component {
 public:
  void start() override;

 private:
  engine::Routine ShowBannerAfterDelay();
};

// A rectangle on the screen: position of its lower-left corner and its size, in pixels.
struct ScreenRect {
  float x = 0, y = 0, width = 0, height = 0;
  bool contains(glm::vec2 point) const {
    return point.x >= x && point.x < x + width && point.y >= y && point.y < y + height;
  }
};

// The frame around the native-campaign video: the image on its own object and a border object,
// shown while the campaign shows.
class NativeController : public engine::Component {
 public:
  engine::Ref<engine::Object> border;
  engine::Ref<engine::Image> image;  // the frame's image, taken from its own object when it wakes
  bool nativeStatus = false;
  ScreenRect NativeControllerRect;
  static ScreenRect NativeController_Rect;

  void awake() override;
  void start() override;
  void on_destroy() override;

  void ToggleNative(bool toggle);
  void ShowBorder();
  void HideBorder();

 private:
  engine::Subscription shown_;
  engine::Subscription hidden_;
  engine::Subscription toggle_;
};

namespace RVSupport {

// Greys out a rewarded-video button (the Button on its own object) while no video is ready,
// with the texts and images that belong to it.
class RVButtonChecker : public engine::Component {
 public:
  std::vector<engine::Ref<engine::Text>> button_Text;
  std::vector<engine::Ref<engine::Image>> image_Color;

  void on_enable() override;
  void on_disable() override;
  void SetRewardedButtonState(bool isRvReady);

 private:
  engine::Subscription ready_;
};

}  // namespace RVSupport

// The native-campaign demo scene's components.
class NativeCampaignDemoScene : public engine::Component {};

class NativeCampaignDemoSceneCubeRotator : public engine::Component {
 public:
  float speed = 2.0f;  // degrees per second
  void update() override;
};
