#pragma once
// Particle systems, as state: whether they play, how long, what they emitted.
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/render/color.h"

namespace engine {

// One colour, or a random pick between two.
struct MinMaxGradient {
  Color min = colors::white;
  Color max = colors::white;
  bool two_colors = false;
  MinMaxGradient() = default;
  MinMaxGradient(Color c) : min(c), max(c) {}  // NOLINT: a colour reads as a gradient
  MinMaxGradient(Color a, Color b) : min(a), max(b), two_colors(true) {}
};

class ParticleSystem : public Component {
 public:
  ParticleSystem();
  ~ParticleSystem() override;
  // Playing and stopping reach the particle systems of the children too, unless told not to.
  void play(bool with_children = true);
  void stop(bool with_children = true);
  void pause(bool with_children = true);
  void clear(bool with_children = true);
  void emit(int count);

  // Playing: started and not yet run out (a looping system plays until stopped).
  bool is_playing() const { return state_ == State::Playing; }
  bool is_paused() const { return state_ == State::Paused; }
  bool is_stopped() const { return state_ == State::Stopped; }
  bool is_emitting() const { return is_playing() && (loop_ || time_ + kTimeEpsilon < duration_); }
  int play_count() const { return play_count_; }
  int emitted_count() const { return emitted_; }
  float time() const { return time_; }

  float duration() const { return duration_; }
  void set_duration(float seconds) { duration_ = seconds; }
  bool loop() const { return loop_; }
  void set_loop(bool on) { loop_ = on; }
  bool play_on_awake() const { return play_on_awake_; }
  void set_play_on_awake(bool on) { play_on_awake_ = on; }
  float start_lifetime() const { return start_lifetime_; }
  void set_start_lifetime(float seconds) { start_lifetime_ = seconds; }
  MinMaxGradient start_color() const { return start_color_; }
  void set_start_color(MinMaxGradient g) { start_color_ = g; }

  // Colliders whose volume triggers particle callbacks.
  Object* trigger_collider(int index) const;
  void set_trigger_collider(int index, Object* collider);
  int trigger_collider_count() const { return static_cast<int>(triggers_.size()); }

  // Advances the play time; the render step calls it each frame.
  void simulate(float dt);

  void awake() override;
  void on_enable() override;
  void on_disable() override;

 private:
  // Frame times add up in float: a time this close to an end counts as reaching it.
  static constexpr float kTimeEpsilon = 1e-4f;
  enum class State { Stopped, Playing, Paused };
  template <class F>
  void each(bool with_children, F&& f);
  State state_ = State::Stopped;
  int play_count_ = 0;
  int emitted_ = 0;
  float time_ = 0;
  float duration_ = 5.0f;
  bool loop_ = false;
  bool play_on_awake_ = true;
  float start_lifetime_ = 5.0f;
  MinMaxGradient start_color_;
  std::vector<Ref<Object>> triggers_;
};

}  // namespace engine
