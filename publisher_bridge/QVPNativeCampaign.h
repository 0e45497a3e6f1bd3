/*
 * Declares the static front of the native campaign, which links three parties: game code that
 * shows and hides, the one registered video player, and the native service with its messages.
 * Video players register themselves here, and the delegate turns native messages into the same
 * show and stop steps that game code uses.
 */
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/handle.h"
#include "engine/native/native_bridge.h"
#include "publisher_bridge/QVPEvents.h"
#include "publisher_bridge/QVPNativeCampaignVideoPlayer.h"
#include "publisher_bridge/QVPReceiver.h"

namespace Wexmoor::QVPlugins {

class QVPNativeCampaign : public QVPNativeCampaignEvents {
 public:
  // Set by Show even if playback then fails, so a later native request can still start the video.
  static bool isShowingAllowed;

  static bool Show(std::string_view location);
  static bool Hide();
  static bool IsReady(std::string_view location);
  // The native side's properties of the campaign video ({"videoId","path","localFile"}).
  static std::optional<std::string> GetVideoProperties(std::string_view location);
  static void OnClicked(std::string_view location);
  // Called by the player once it has stopped.
  static void OnPlayerStopped(const std::string& videoId);

  static void AddVideoPlayer(QVPNativeCampaignVideoPlayer* player);
  static void RemoveVideoPlayer(QVPNativeCampaignVideoPlayer* player);
  static QVPNativeCampaignVideoPlayer* VideoPlayer() { return _videoPlayer.get(); }
  static const std::string& Location() { return _location; }
  static void Reset();

  class NativeCampaignDelegate : public QVPReceiver {
   public:
    NativeCampaignDelegate();
    void OnNativeCampaignIsReady(const std::optional<std::string>& message);
    void OnNativeCampaignRequestShow(const std::optional<std::string>& message);
    void OnNativeCampaignRequestHide(const std::optional<std::string>& message);
  };

 private:
  static bool TryShow();
  static void StopPlayer();
  static engine::native::NativeObjectRef Service();

  static std::string _location;
  // The latest player to register wins; there is one slot, not one per location.
  static engine::Ref<QVPNativeCampaignVideoPlayer> _videoPlayer;
  // Records that the lookup was attempted, not that it succeeded.
  static bool _implMade;
  static engine::native::NativeObjectRef _impl;
};

}  // namespace Wexmoor::QVPlugins
