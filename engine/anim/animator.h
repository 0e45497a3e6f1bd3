#pragma once
// Animators: which state of their controller an object is in, how far through it, with which
// parameters; they advance in the animation step of each frame and call the events of their
// states by method name on the components of their object.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animator_controller.h"
#include "engine/core/object.h"
#include "engine/input/installed_system.h"

namespace engine {

struct AnimatorStateInfo {
  std::string name;
  float normalized_time = 0;  // passes through the state; past 1 once a state that does not loop has ended
  float length = 0;           // seconds one pass takes at the state's speed
  bool loop = false;
  float speed = 1;
  bool is_name(std::string_view n) const { return name == n; }
};

enum class AnimatorUpdateMode { Normal, UnscaledTime };

class Animator : public Component {
 public:
  Animator();
  ~Animator() override;

  // The controller; setting one puts the animator in its default state with the default
  // parameter values.
  const std::shared_ptr<AnimatorController>& controller() const { return controller_; }
  void set_controller(std::shared_ptr<AnimatorController> controller);
  // By asset name; false (with an error line) when no controller has that name.
  bool set_controller(std::string_view name);

  // Switches to a state at once. With no time given, a state that already plays goes on.
  void play(std::string_view state, std::optional<float> normalized_time = std::nullopt);
  // Blends into a state over the given seconds; the source state stays current until then.
  void cross_fade(std::string_view state, float duration_seconds, float normalized_offset = 0);

  AnimatorStateInfo current_state_info() const;
  // The state being blended into (empty name when not in a transition).
  AnimatorStateInfo next_state_info() const;
  bool is_in_transition() const { return next_.has_value(); }
  // The state is current and has not run out (a looping state never does).
  bool is_playing(std::string_view state) const;
  bool has_state(std::string_view state) const { return controller_ && controller_->find_state(state); }

  // Parameters. Unknown names, or names of another type, leave a warning and change nothing.
  void set_bool(std::string_view name, bool value);
  bool get_bool(std::string_view name) const;
  void set_float(std::string_view name, float value);
  float get_float(std::string_view name) const;
  void set_integer(std::string_view name, int value);
  int get_integer(std::string_view name) const;
  // A trigger stays set until a transition uses it (or it is reset).
  void set_trigger(std::string_view name);
  void reset_trigger(std::string_view name);
  bool is_trigger_set(std::string_view name) const;
  bool has_parameter(std::string_view name) const;

  float speed() const { return speed_; }
  void set_speed(float speed) { speed_ = speed; }
  AnimatorUpdateMode update_mode() const { return update_mode_; }
  void set_update_mode(AnimatorUpdateMode mode) { update_mode_ = mode; }
  // By default an animator starts over (default state and parameters) when it is enabled
  // again, as panels that animate in each time they are shown expect.
  bool keep_state_on_disable() const { return keep_state_on_disable_; }
  void set_keep_state_on_disable(bool keep) { keep_state_on_disable_ = keep; }

  // Back to the default state and parameter values.
  void rebind();
  // One animation step: transitions, then time and events. The animation system calls it.
  void advance(float dt);

  void awake() override;
  void on_enable() override;

 private:
  struct Playing {
    int state = -1;
    double time = 0;     // seconds into the state
    bool fresh = true;   // not yet stepped: events at time 0 are still due
  };
  struct Parameter {
    std::string name;
    AnimatorParameterType type;
    float f = 0;
    int i = 0;
    bool b = false;
  };
  const AnimatorStateDef* def(const Playing& p) const;
  AnimatorStateInfo info(const Playing& p) const;
  Parameter* param(std::string_view name, AnimatorParameterType type, const char* what);
  const Parameter* param(std::string_view name) const;
  bool condition_holds(const AnimatorCondition& c) const;
  void check_transitions();
  void begin(int state, float duration, double time);
  // Advances one playing state and fires its due events; false when an event changed the
  // animator's state (or destroyed it), so the step must stop.
  bool step(Playing& p, double dt);
  bool fire(const AnimatorStateDef& state, const AnimationEvent& e);

  std::shared_ptr<AnimatorController> controller_;
  std::vector<Parameter> parameters_;
  Playing current_;
  std::optional<Playing> next_;
  float transition_duration_ = 0;
  double transition_elapsed_ = 0;
  std::uint64_t generation_ = 0;
  float speed_ = 1;
  AnimatorUpdateMode update_mode_ = AnimatorUpdateMode::Normal;
  bool keep_state_on_disable_ = false;
};

// Advances every enabled animator in the animation step of the frame.
class AnimationSystem : public InstalledSystem {
 public:
  void on_animation(float dt) override;
};

}  // namespace engine
