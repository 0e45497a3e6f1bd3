#include "publisher_bridge/RemoteConfigHelper.h"

#include <charconv>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/ui/selectable.h"
#include "engine/support/format.h"
#include "engine/support/log.h"
#include "engine/support/text.h"
#include "publisher_bridge/QVPAds.h"
#include "publisher_bridge/QVPAnalytics.h"
#include "publisher_bridge/QVPCore.h"
#include "publisher_bridge/QVPManager.h"
#include "publisher_bridge/QVPReceiver.h"
#include "publisher_bridge/QVPSupport.h"

using Wexmoor::QVPlugins::QVPAnalytics;
using Wexmoor::QVPlugins::QVPRewardedAds;

bool RemoteConfigHelper::isRemoteReady = false;
ScreenRect NativeController::NativeController_Rect;

RemoteConfigHelper::RemoteConfigHelper() {
  register_routine("TimeOutRemoteConfig", [this] { return TimeOutRemoteConfig(RemoteTimeOut); });
}

void RemoteConfigHelper::awake() {
  fetchCompleted_ = QVPAnalytics::OnRemoteFetchCompletedEvent.subscribe([](bool) { SetRemoteReady(); });
  // The start-up scene sets the service layer up, so its fetch may have completed before the
  // scene that holds this helper was loaded: a report it can no longer hear still counts.
  if (QVPAnalytics::IsRemoteFetchComplete()) SetRemoteReady();
}

void RemoteConfigHelper::on_destroy() { fetchCompleted_.reset(); }

void RemoteConfigHelper::SetRemoteReady() {
  isRemoteReady = true;
  if (!OnRemoteReady.empty()) OnRemoteReady.raise(true);
}

void RemoteConfigHelper::Reset() {
  isRemoteReady = false;
  OnRemoteReady.clear();
}

namespace {
std::string remote_text(std::string_view key) { return QVPAnalytics::GetStringValue(key).value_or(""); }

std::string_view trimmed(std::string_view t) {
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
  return t;
}
}  // namespace

int RemoteConfigHelper::GetInt(std::string_view key, int defaultVal) {
  const std::string text = remote_text(key);
  if (text.empty()) return defaultVal;
  std::string_view t = trimmed(text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  int value = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), value);
  if (!t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size()) return value;
  engine::log::warning(engine::format_text("can't parse firebase value {0} for key {1}, returning default value ({2})", text,
                                           std::string(key), defaultVal));
  return defaultVal;
}

bool RemoteConfigHelper::GetBool(std::string_view key, bool defaultVal) {
  if (key == "glitter_designed" || key == "glitter_sfx_designed" || key == "glitter_simple" || key == "glitter_sfx_simple")
    return false;
  const std::string text = remote_text(key);
  if (text.empty()) return defaultVal;
  const std::string lower = engine::ascii_lower(trimmed(text));
  if (lower == "true") return true;
  if (lower == "false") return false;
  if (text == "1") return true;
  if (text == "0") return false;
  return defaultVal;
}

float RemoteConfigHelper::GetFloat(std::string_view key, float defaultVal) {
  const std::string text = remote_text(key);
  std::string_view t = trimmed(text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  float value = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), value);
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return defaultVal;
  return value;
}

std::string RemoteConfigHelper::GetString(std::string_view key, std::string_view defaultVal) {
  std::string text = remote_text(key);
  return text.empty() ? std::string(defaultVal) : text;
}

engine::Routine RemoteConfigHelper::TimeOutRemoteConfig(float remainingTime) {
  while (true) {
    if (QVPAnalytics::IsRemoteFetchComplete() || remainingTime <= 0) {
      SetRemoteReady();
      co_return;
    }
    co_yield engine::WaitSeconds{1.0f};
    remainingTime -= 1.0f;
  }
}

// ---- banner controller --------------------------------------------------------------------

void BannerController::start() { start_routine(ShowBannerAfterDelay()); }

engine::Routine BannerController::ShowBannerAfterDelay() {
  co_yield engine::WaitSeconds{1.0f};
  if (QVPManager* manager = QVPManager::Instance.get()) manager->ShowBanner();
}

// ---- native-campaign frame ----------------------------------------------------------------

void NativeController::awake() {
  image = object().get_component<engine::Image>();
  HideBorder();
  NativeController_Rect = NativeControllerRect;
}

void NativeController::start() {
  if (QVPManager* manager = QVPManager::Instance.get()) {
    shown_ = manager->OnNativeShown.subscribe([this] { ShowBorder(); });
    hidden_ = manager->OnNativeHidden.subscribe([this] { HideBorder(); });
  }
  toggle_ = QVPManager::ToggleNativeCampaing.subscribe([this](bool toggle) { ToggleNative(toggle); });
}

void NativeController::on_destroy() {
  shown_.reset();
  hidden_.reset();
  toggle_.reset();
}

// The frame is its image and its border; the object itself stays active, so that the frame
// can follow the next will-show after a hide.
void NativeController::ToggleNative(bool toggle) {
  if (toggle) ShowBorder();
  else HideBorder();
}

void NativeController::ShowBorder() {
  if (engine::Image* i = image.get()) i->set_enabled(true);
  if (engine::Object* b = border.get()) b->set_active(true);
}

void NativeController::HideBorder() {
  if (engine::Image* i = image.get()) i->set_enabled(false);
  if (engine::Object* b = border.get()) b->set_active(false);
}

// ---- rewarded-video button ----------------------------------------------------------------

namespace RVSupport {

void RVButtonChecker::on_enable() {
  ready_ = QVPRewardedAds::ReadyEvent.subscribe([this](bool ready) { SetRewardedButtonState(ready); });
  SetRewardedButtonState(QVPRewardedAds::IsReady());
}

void RVButtonChecker::on_disable() { ready_.reset(); }

void RVButtonChecker::SetRewardedButtonState(bool isRvReady) {
  auto* button = object().get_component<engine::Button>();
  if (!button) return;
  button->set_interactable(isRvReady);
  const engine::Color colour = isRvReady ? engine::Color{1, 1, 1, 1} : engine::Color{0.5f, 0.5f, 0.5f, 1};
  for (auto& t : button_Text)
    if (engine::Text* text = t.get()) text->set_color(colour);
  for (auto& i : image_Color)
    if (engine::Image* img = i.get()) img->set_color(colour);
}

}  // namespace RVSupport

void NativeCampaignDemoSceneCubeRotator::update() {
  glm::vec3 euler = transform().local_euler_angles();
  euler.y += speed * engine::Time::delta_time();
  transform().set_local_euler_angles(euler);
}
