/*
 * Builds and searches the data that animators play. States, parameters and transitions stay in
 * vectors in the order they were added, and lookups scan them by name. Adding a state or parameter
 * under a known name updates that entry in place, while transitions may repeat, since their order
 * decides which is tried first. Controllers are stored in and loaded from Resources by name.
 */
#include "engine/anim/animator_controller.h"

#include <algorithm>

#include "engine/core/resources.h"
#include "engine/support/log.h"

namespace engine {

// A known state keeps its index, speed and events; only length and loop change. The returned
// reference holds until another state is added.
AnimatorStateDef& AnimatorController::add_state(std::string name, float length, bool loop) {
  for (auto& s : states_)
    if (s.name == name) {
      s.length = std::max(0.0f, length);
      s.loop = loop;
      return s;
    }
  AnimatorStateDef def;
  def.name = std::move(name);
  def.length = std::max(0.0f, length);
  def.loop = loop;
  states_.push_back(std::move(def));
  return states_.back();
}

// The state must have been added before its events.
AnimatorController& AnimatorController::add_event(std::string_view state, float time, std::string function, MethodArg argument) {
  for (auto& s : states_)
    if (s.name == state) {
      AnimationEvent e{std::max(0.0f, time), std::move(function), std::move(argument)};
      // Finds the place after events of equal time, so they fire in the order added: a new event
      // at 0.5 goes behind one already at 0.5.
      auto at = std::upper_bound(s.events.begin(), s.events.end(), e.time,
                                 [](float t, const AnimationEvent& x) { return t < x.time; });
      s.events.insert(at, std::move(e));
      return *this;
    }
  // function is still whole here, as it is moved only in the branch that returns.
  log::error("Animator controller " + name_ + " has no state " + std::string(state) + " for the event " + function);
  return *this;
}

// Replaces the whole definition, type included, but keeps its position.
AnimatorController& AnimatorController::add_parameter(AnimatorParameterDef def) {
  for (auto& p : parameters_)
    if (p.name == def.name) {
      p = std::move(def);
      return *this;
    }
  parameters_.push_back(std::move(def));
  return *this;
}

AnimatorController& AnimatorController::add_bool(std::string name, bool value) {
  AnimatorParameterDef d;
  d.name = std::move(name);
  d.type = AnimatorParameterType::Bool;
  d.default_bool = value;
  return add_parameter(std::move(d));
}

AnimatorController& AnimatorController::add_float(std::string name, float value) {
  AnimatorParameterDef d;
  d.name = std::move(name);
  d.type = AnimatorParameterType::Float;
  d.default_float = value;
  return add_parameter(std::move(d));
}

AnimatorController& AnimatorController::add_int(std::string name, int value) {
  AnimatorParameterDef d;
  d.name = std::move(name);
  d.type = AnimatorParameterType::Int;
  d.default_int = value;
  return add_parameter(std::move(d));
}

AnimatorController& AnimatorController::add_trigger(std::string name) {
  AnimatorParameterDef d;
  d.name = std::move(name);
  d.type = AnimatorParameterType::Trigger;
  return add_parameter(std::move(d));
}

// Names are not checked here. The caller fills in the rest through the reference, before adding
// another transition; with neither conditions nor an exit time it is never taken.
AnimatorTransitionDef& AnimatorController::add_transition(std::string from, std::string to) {
  AnimatorTransitionDef t;
  t.from = std::move(from);
  t.to = std::move(to);
  transitions_.push_back(std::move(t));
  return transitions_.back();
}

const std::string& AnimatorController::default_state() const {
  // Gives the returned reference something lasting to point to when there are no states.
  static const std::string none;
  if (!default_state_.empty()) return default_state_;
  return states_.empty() ? none : states_.front().name;
}

const AnimatorStateDef* AnimatorController::find_state(std::string_view name) const {
  for (auto& s : states_)
    if (s.name == name) return &s;
  return nullptr;
}

// An index stays valid as the controller grows, because states are only appended.
int AnimatorController::state_index(std::string_view name) const {
  for (std::size_t i = 0; i < states_.size(); ++i)
    if (states_[i].name == name) return static_cast<int>(i);
  return -1;
}

const AnimatorParameterDef* AnimatorController::find_parameter(std::string_view name) const {
  for (auto& p : parameters_)
    if (p.name == name) return &p;
  return nullptr;
}

void AnimatorController::register_asset(std::shared_ptr<AnimatorController> controller) {
  if (!controller) return;
  // Copied first, since the pointer is moved away in the call below.
  std::string name = controller->name();
  Resources::add_asset<AnimatorController>(std::move(name), std::move(controller));
}

std::shared_ptr<AnimatorController> AnimatorController::load(std::string_view name) {
  return Resources::load<AnimatorController>(name);
}

}  // namespace engine
