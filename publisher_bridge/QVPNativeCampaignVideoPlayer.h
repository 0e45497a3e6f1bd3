#pragma once
// The scene's player of the campaign video. It keeps what would be shown: the video's file,
// whether its image is visible and its button takes clicks, and whether it plays (looping).
#include <filesystem>
#include <string>

#include "engine/core/object.h"

namespace Wexmoor::QVPlugins {

class QVPNativeCampaignVideoPlayer : public engine::Component {
 public:
  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;

  // Plays the campaign video of the stored location. False when the native side gives no
  // usable properties, or names a file outside the folder it belongs in.
  bool Play(bool shouldOverrideForTesting);
  bool IsPlaying() const { return playing_; }
  void Stop();
  // A click on the video's image.
  void Click();
  const std::string& VideoId() const { return videoId_; }

  // What is shown.
  const std::filesystem::path& VideoPath() const { return videoPath_; }
  bool ImageVisible() const { return imageVisible_; }
  bool ButtonInteractable() const { return buttonInteractable_; }
  bool Looping() const { return looping_; }

 private:
  std::string videoId_;
  std::filesystem::path videoPath_;
  bool playing_ = false;
  bool imageVisible_ = false;
  bool buttonInteractable_ = false;
  bool looping_ = false;
  bool clickListener_ = false;
};

}  // namespace Wexmoor::QVPlugins
