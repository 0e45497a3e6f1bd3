/*
 * Plays the campaign video as scene state: Play asks the campaign for the location's properties,
 * checks the file they name, then shows the image and listens for clicks. Stop undoes this and
 * reports back to the campaign. The component registers itself on enable and unregisters on
 * destroy, so a disabled player stays registered but loses the permission to show.
 */
#include "publisher_bridge/QVPNativeCampaignVideoPlayer.h"

#include <filesystem>

#include "engine/storage/files.h"
#include "engine/storage/paths.h"
#include "engine/support/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "publisher_bridge/QVPNativeCampaign.h"
#include "publisher_bridge/QVPSupport.h"

namespace Wexmoor::QVPlugins {

void QVPNativeCampaignVideoPlayer::awake() {
  image_ = object().get_component<engine::Image>();
  button_ = object().get_component<engine::Button>();
  // Starts hidden; the references above must be fetched first, as Show applies the state through
  // them.
  Show(false);
}

void QVPNativeCampaignVideoPlayer::on_enable() { QVPNativeCampaign::AddVideoPlayer(this); }

void QVPNativeCampaignVideoPlayer::on_disable() { QVPNativeCampaign::isShowingAllowed = false; }

void QVPNativeCampaignVideoPlayer::on_destroy() {
  click_.reset();
  QVPNativeCampaign::RemoveVideoPlayer(this);
}

void QVPNativeCampaignVideoPlayer::Show(bool shown) {
  imageVisible_ = shown;
  buttonInteractable_ = shown;
  if (engine::Image* i = image_.get()) i->set_enabled(shown);
  if (engine::Button* b = button_.get()) b->set_interactable(shown);
}

bool QVPNativeCampaignVideoPlayer::Play(bool) {
  const std::string location = QVPNativeCampaign::Location();
  auto text = QVPNativeCampaign::GetVideoProperties(location);
  if (!text) return false;
  auto record = JsonUtilityWrapper::FromJson(*text);
  if (!record) return false;
  const std::string path = JsonUtilityWrapper::Text(record, "path");
  const bool local = JsonUtilityWrapper::Bool(record, "localFile");
  const auto base = local ? engine::Paths::streaming_assets_path() : engine::Paths::temporary_cache_path();
  // The path comes from the native side, so it is resolved against its folder and refused if it
  // would leave it, as "../x" would.
  auto full = engine::confine_path(base, path);
  if (!full) {
    engine::log::error("QVPNativeCampaignVideoPlayer::Play: refusing the video path \"" + path + "\": it leaves " +
                       (local ? "the streaming-assets folder" : "the temporary cache folder"));
    return false;
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(*full, ec)) {
    engine::log::warning("QVPNativeCampaignVideoPlayer::Play: there is no video file at " + full->string());
    return false;
  }
  // State changes only from here on, after every check has passed, so a failed Play leaves an
  // earlier video's id, path and playing flag as they were.
  videoId_ = JsonUtilityWrapper::Text(record, "videoId");
  videoPath_ = *full;
  looping_ = true;
  playing_ = true;
  // Prepared at once: the file is there and nothing decodes it headless.
  Show(true);
  clickListener_ = true;
  // The active() test keeps a second Play without a Stop from subscribing twice, which would
  // report each click twice.
  if (engine::Button* b = button_.get(); b && !click_.active()) click_ = b->on_click().subscribe([this] { Click(); });
  return true;
}

void QVPNativeCampaignVideoPlayer::Stop() {
  Show(false);
  clickListener_ = false;
  click_.reset();
  // Remembered so that a repeated Stop reports the end of the video once. The flag is cleared
  // before the callback, which therefore sees a stopped player.
  const bool was_playing = playing_;
  playing_ = false;
  if (was_playing) QVPNativeCampaign::OnPlayerStopped(videoId_);
}

void QVPNativeCampaignVideoPlayer::Click() {
  if (clickListener_) QVPNativeCampaign::OnClicked(QVPNativeCampaign::Location());
}

}  // namespace Wexmoor::QVPlugins
