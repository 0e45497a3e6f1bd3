#pragma once
// The scene's player of the campaign video, on an object with the video's image and button: it
// keeps the video's file and whether it plays (looping), shows the image and makes the button
// interactable while it plays, and reports the button's clicks.
#include <filesystem>
#include <string>

#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"

namespace Wexmoor::QVPlugins {

class QVPNativeCampaignVideoPlayer : public engine::Component {
 public:
  void awake() override;
  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;

  // Plays the campaign video of the stored location. False when the native side gives no
  // usable properties, names a file outside the folder it belongs in, or a file that is not
  // there.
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
  void Show(bool shown);

  engine::Ref<engine::Image> image_;
  engine::Ref<engine::Button> button_;
  engine::Subscription click_;
  std::string videoId_;
  std::filesystem::path videoPath_;
  bool playing_ = false;
  bool imageVisible_ = false;
  bool buttonInteractable_ = false;
  bool looping_ = false;
  bool clickListener_ = false;
};

}  // namespace Wexmoor::QVPlugins
