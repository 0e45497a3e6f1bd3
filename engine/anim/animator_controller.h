#pragma once
// Animator controllers: the states an animator can be in (with their lengths, loop flags and
// events), its parameters, and the transitions between states that parameters drive.
// Controllers are assets, shared by every animator that uses them.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"

namespace engine {

// A call by method name at a time (seconds) within a state; a time at or past the state's
// length fires at its end.
struct AnimationEvent {
  float time = 0;
  std::string function;
  MethodArg argument;
};

struct AnimatorStateDef {
  std::string name;
  float length = 1.0f;  // seconds at speed 1
  bool loop = false;
  float speed = 1.0f;
  std::vector<AnimationEvent> events;  // kept in time order
};

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

struct AnimatorParameterDef {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Bool;
  float default_float = 0;
  int default_int = 0;
  bool default_bool = false;
};

enum class ConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
  std::string parameter;
  ConditionMode mode = ConditionMode::If;
  float threshold = 0;
};

struct AnimatorTransitionDef {
  std::string from;  // empty: from any state
  std::string to;
  std::vector<AnimatorCondition> conditions;  // all must hold
  bool has_exit_time = false;
  float exit_time = 1.0f;      // normalised time of the source state
  float duration = 0.0f;       // seconds of blending
  bool can_transition_to_self = false;  // any-state transitions only
};

class AnimatorController {
 public:
  explicit AnimatorController(std::string name = "Controller") : name_(std::move(name)) {}

  const std::string& name() const { return name_; }

  // The first state added is the default state unless another is named.
  AnimatorStateDef& add_state(std::string name, float length, bool loop = false);
  AnimatorController& add_event(std::string_view state, float time, std::string function, MethodArg argument = {});
  AnimatorController& add_bool(std::string name, bool value = false);
  AnimatorController& add_float(std::string name, float value = 0);
  AnimatorController& add_int(std::string name, int value = 0);
  AnimatorController& add_trigger(std::string name);
  AnimatorTransitionDef& add_transition(std::string from, std::string to);
  void set_default_state(std::string name) { default_state_ = std::move(name); }

  const std::string& default_state() const;
  const AnimatorStateDef* find_state(std::string_view name) const;
  int state_index(std::string_view name) const;
  const std::vector<AnimatorStateDef>& states() const { return states_; }
  const std::vector<AnimatorParameterDef>& parameters() const { return parameters_; }
  const AnimatorParameterDef* find_parameter(std::string_view name) const;
  const std::vector<AnimatorTransitionDef>& transitions() const { return transitions_; }

  // Registers the controller as an asset under its name.
  static void register_asset(std::shared_ptr<AnimatorController> controller);
  static std::shared_ptr<AnimatorController> load(std::string_view name);

 private:
  AnimatorController& add_parameter(AnimatorParameterDef def);
  std::string name_;
  std::string default_state_;
  std::vector<AnimatorStateDef> states_;
  std::vector<AnimatorParameterDef> parameters_;
  std::vector<AnimatorTransitionDef> transitions_;
};

}  // namespace engine
