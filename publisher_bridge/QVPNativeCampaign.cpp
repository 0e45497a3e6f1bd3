/*
 * Shows and hides one native ad campaign through the scene's registered video player and tells the
 * native service what happened. Show stores the location and permission, then TryShow raises the
 * will-show event, starts the player and reports onShown. Hiding runs the other way: StopPlayer
 * raises the will-hide event and stops the player, which calls back into OnPlayerStopped to report
 * onHidden. The native side can also ask for a show or a hide through the delegate. All state is
 * static and lasts until Reset.
 */
#include "publisher_bridge/QVPNativeCampaign.h"

#include "engine/support/log.h"
#include "publisher_bridge/QVPCore.h"
#include "publisher_bridge/QVPNativeCampaignVideoPlayer.h"

namespace Wexmoor::QVPlugins {

using engine::native::NativeBridge;
using engine::native::NativeObjectRef;

bool QVPNativeCampaign::isShowingAllowed = false;
std::string QVPNativeCampaign::_location;
engine::Ref<QVPNativeCampaignVideoPlayer> QVPNativeCampaign::_videoPlayer;
bool QVPNativeCampaign::_implMade = false;
NativeObjectRef QVPNativeCampaign::_impl;

NativeObjectRef QVPNativeCampaign::Service() {
  // The lookup runs once: the flag is set before it, so a failed one is not repeated until Reset,
  // and each later call just logs the error and returns an empty reference.
  if (!_implMade) {
    _implMade = true;
    if (QVPCore::IsNativePlatform()) {
      _impl = QVPCore::GetServiceJavaObject("getNativeCampaign");
      if (!_impl) engine::log::error("QVPNativeCampaign::AndroidImpl: failed to get native instance.");
    }
  }
  if (!_impl) engine::log::error("QVPNativeCampaign::Impl: failed to create native impl");
  return _impl;
}

bool QVPNativeCampaign::IsReady(std::string_view location) {
  auto s = Service();
  return s ? NativeBridge::call(s, "isReady", {std::string(location)}).as_bool().value_or(false) : false;
}

std::optional<std::string> QVPNativeCampaign::GetVideoProperties(std::string_view location) {
  auto s = Service();
  if (!s) return std::nullopt;
  auto v = NativeBridge::call(s, "getProperties", {std::string(location)});
  if (const std::string* t = v.as_text()) return *t;
  return std::nullopt;
}

void QVPNativeCampaign::OnClicked(std::string_view location) {
  if (auto s = Service()) NativeBridge::call(s, "onClicked", {std::string(location)});
}

void QVPNativeCampaign::OnPlayerStopped(const std::string& videoId) {
  // An empty id means the properties named no video; TryShow sent no onShown for it either, so the
  // two reports stay paired.
  if (videoId.empty()) return;
  engine::log::info("QVPNativeCampaign::OnHide: " + videoId);
  if (auto s = Service()) NativeBridge::call(s, "onHidden", {videoId});
}

bool QVPNativeCampaign::TryShow() {
  QVPNativeCampaignVideoPlayer* player = _videoPlayer.get();
  if (!player) {
    engine::log::warning("QVPNativeCampaign::Show: " + _location + " there is no video player for this location in the scene.");
    return false;
  }
  engine::log::info("QVPNativeCampaign::Show: " + _location + " will be played with the video player " + player->object().name());
  // Handlers hear of the show before playback starts, and only when the native side says the
  // location is ready. Play is tried whatever that answer was.
  if (!OnWillShow.empty() && IsReady(_location)) OnWillShow.raise();
  player = _videoPlayer.get();  // a handler may have removed it
  if (!player) return false;
  const bool played = player->Play(false);
  if (!played) {
    engine::log::warning("QVPNativeCampaign::Show:videoPlayer " + player->object().name() + " returned false, so returning false.");
    return false;
  }
  // Reported only after Play has succeeded, because Play is what fills in the video id.
  if (!player->VideoId().empty()) {
    engine::log::info("QVPNativeCampaign::OnShown: " + player->VideoId());
    if (auto s = Service()) NativeBridge::call(s, "onShown", {player->VideoId(), _location});
  }
  return true;
}

bool QVPNativeCampaign::Show(std::string_view location) {
  isShowingAllowed = true;
  _location = std::string(location);
  return TryShow();
}

void QVPNativeCampaign::StopPlayer() {
  // Needs a registered player, since the pointer is used unchecked; both callers test _videoPlayer
  // first.
  QVPNativeCampaignVideoPlayer* player = _videoPlayer.get();
  engine::log::info("QVPNativeCampaign::Hide: " + _location + " the video player " + player->object().name() + " will stop");
  if (!OnWillHide.empty() && player->IsPlaying()) OnWillHide.raise();
  // Fetched again because a will-hide handler may have removed the player.
  if ((player = _videoPlayer.get())) player->Stop();
}

bool QVPNativeCampaign::Hide() {
  // Permission is withdrawn even when there is no player, so a later native show request is
  // ignored.
  isShowingAllowed = false;
  if (!_videoPlayer) {
    engine::log::warning("QVPNativeCampaign::Hide: " + _location + " there is no video player for this location in the scene.");
    return false;
  }
  StopPlayer();
  return true;
}

void QVPNativeCampaign::AddVideoPlayer(QVPNativeCampaignVideoPlayer* player) { _videoPlayer = player; }

void QVPNativeCampaign::RemoveVideoPlayer(QVPNativeCampaignVideoPlayer* player) {
  // Only the registered player may unregister itself. If player B has replaced A, destroying A
  // leaves B and the stored location alone.
  if (_videoPlayer.get() != player) return;
  _videoPlayer.reset();
  _location.clear();
}

void QVPNativeCampaign::Reset() {
  OnWillShow.clear();
  OnWillHide.clear();
  isShowingAllowed = false;
  _location.clear();
  _videoPlayer.reset();
  _implMade = false;
  _impl.reset();
}

QVPNativeCampaign::NativeCampaignDelegate::NativeCampaignDelegate() {
  Receive("OnNativeCampaignIsReady", &NativeCampaignDelegate::OnNativeCampaignIsReady);
  Receive("OnNativeCampaignRequestShow", &NativeCampaignDelegate::OnNativeCampaignRequestShow);
  Receive("OnNativeCampaignRequestHide", &NativeCampaignDelegate::OnNativeCampaignRequestHide);
}

void QVPNativeCampaign::NativeCampaignDelegate::OnNativeCampaignIsReady(const std::optional<std::string>&) {
  engine::log::info("QVPNativeCampaign::Delegate OnNativeCampaignIsReady");
}

void QVPNativeCampaign::NativeCampaignDelegate::OnNativeCampaignRequestShow(const std::optional<std::string>&) {
  engine::log::info("QVPNativeCampaign::Delegate OnNativeCampaignRequestShow");
  // A native request replays the stored location, and only between a Show and whatever next
  // withdraws permission: Hide, Reset or the player being disabled.
  if (isShowingAllowed) TryShow();
}

void QVPNativeCampaign::NativeCampaignDelegate::OnNativeCampaignRequestHide(const std::optional<std::string>&) {
  engine::log::info("QVPNativeCampaign::Delegate OnNativeCampaignRequestHide");
  if (_videoPlayer) StopPlayer();
}

}  // namespace Wexmoor::QVPlugins
