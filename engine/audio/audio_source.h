#pragma once
// Audio sources, as state: which clip, whether it plays, how loud. A clip with a known length
// stops playing on its own once that much game time has passed (unless it loops).
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace engine {

class AudioSource : public Component {
 public:
  const std::string& clip() const { return clip_; }
  void set_clip(std::string clip) { clip_ = std::move(clip); }
  // Seconds of the clip; 0 when unknown (the clip then plays until stopped).
  float clip_length() const { return clip_length_; }
  void set_clip_length(float seconds) { clip_length_ = seconds; }

  void play();
  void pause();
  void unpause();
  void stop();
  // A clip played over whatever plays; recorded, it does not change the state.
  void play_one_shot(std::string clip, float volume_scale = 1.0f);

  bool is_playing() const;
  bool is_paused() const { return paused_; }
  int play_count() const { return play_count_; }
  const std::vector<std::string>& one_shots() const { return one_shots_; }
  // Seconds into the clip.
  float time() const;

  float volume() const { return volume_; }
  void set_volume(float v) { volume_ = v < 0 ? 0 : v > 1 ? 1 : v; }
  bool mute() const { return mute_; }
  void set_mute(bool m) { mute_ = m; }
  bool loop() const { return loop_; }
  void set_loop(bool l) { loop_ = l; }
  bool play_on_awake() const { return play_on_awake_; }
  void set_play_on_awake(bool on) { play_on_awake_ = on; }
  float pitch() const { return pitch_; }
  void set_pitch(float p) { pitch_ = p; }

  void on_enable() override;
  void on_disable() override;

 private:
  double now() const;
  bool playing_ = false;
  bool paused_ = false;
  double started_at_ = 0;   // game time the clip (re)started, less the time already played
  double paused_at_ = 0;
  int play_count_ = 0;
  std::string clip_;
  float clip_length_ = 0;
  float volume_ = 1;
  bool mute_ = false;
  bool loop_ = false;
  bool play_on_awake_ = false;
  float pitch_ = 1;
  std::vector<std::string> one_shots_;
};

}  // namespace engine
