/*
 * Keeps playback as flags and start times read from the engine's game clock, and makes no sound
 * itself. Position and end of clip are worked out on request from the time elapsed since the
 * start, so nothing has to be updated each frame.
 */
#include "engine/audio/audio_source.h"

#include <cmath>

#include "engine/core/engine.h"

namespace engine {

double AudioSource::now() const {
  Engine* e = Engine::instance();
  return e ? e->time().time : 0.0;
}

void AudioSource::on_enable() {
  if (play_on_awake_) play();
}

void AudioSource::on_disable() {
  playing_ = false;
  paused_ = false;
}

void AudioSource::play() {
  playing_ = true;
  paused_ = false;
  started_at_ = now();
  ++play_count_;
}

void AudioSource::pause() {
  if (!is_playing()) return;
  paused_ = true;
  paused_at_ = now();
}

void AudioSource::unpause() {
  if (!paused_) return;
  paused_ = false;
  // Moves the start forward by the length of the pause: started at 10, paused at 12, resumed at 15
  // gives a start of 13, so time() is still 2.
  started_at_ += now() - paused_at_;
}

void AudioSource::stop() {
  playing_ = false;
  paused_ = false;
}

void AudioSource::play_one_shot(std::string clip, float) { one_shots_.push_back(std::move(clip)); }

float AudioSource::time() const {
  if (!playing_) return 0;
  double t = (paused_ ? paused_at_ : now()) - started_at_;
  if (clip_length_ > 0 && loop_) t = std::fmod(t, static_cast<double>(clip_length_));
  return static_cast<float>(t);
}

bool AudioSource::is_playing() const {
  if (!playing_ || paused_) return false;
  if (loop_ || clip_length_ <= 0) return true;
  // Frame times add up in float: within a hair of the end counts as the end.
  return now() - started_at_ + 1e-5 < clip_length_;
}

}  // namespace engine
