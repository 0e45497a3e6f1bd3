/*
 * Runs a state machine per object: each frame AnimationSystem takes a snapshot of the living
 * animators and advances the active ones, and advance tries transitions, then moves time on and
 * fires the events it passed. The playing state is an index into the shared controller's states,
 * and a second one exists only while blending. Event receivers may run code that changes or
 * destroys the animator, so rebind and begin raise generation_, and a step that finds it changed
 * stops at once.
 */
#include "engine/anim/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/async/main_context.h"
#include "engine/core/engine.h"
#include "engine/support/log.h"

namespace engine {

namespace {
// Holds plain pointers without owning them; the constructor and destructor keep the list equal to
// the animators alive. Nothing locks it.
std::vector<Animator*>& animator_list() {
  static std::vector<Animator*> list;
  return list;
}
// A pass through a looping state may be very short: a step crosses at most this many passes.
constexpr int kMaxPassesPerStep = 1000;
// Frame times add up in float: a time this close to an event counts as reaching it.
constexpr double kTimeEpsilon = 1e-5;
}  // namespace

Animator::Animator() { animator_list().push_back(this); }
Animator::~Animator() { std::erase(animator_list(), this); }

void Animator::awake() {
  if (Engine::instance()) installed_system<AnimationSystem>();
}

// Values set while the animator was disabled are lost here too, unless the state is kept.
void Animator::on_enable() {
  if (!keep_state_on_disable_) rebind();
}

void Animator::set_controller(std::shared_ptr<AnimatorController> controller) {
  controller_ = std::move(controller);
  rebind();
}

bool Animator::set_controller(std::string_view name) {
  auto c = AnimatorController::load(name);
  if (!c) {
    log::error("Animator controller " + std::string(name) + " not found");
    return false;
  }
  set_controller(std::move(c));
  return true;
}

// Parameters are copied from the controller's defaults, so a parameter added to the controller
// later is unknown here until the next rebind.
void Animator::rebind() {
  ++generation_;
  parameters_.clear();
  next_.reset();
  current_ = Playing{};
  if (!controller_) return;
  for (auto& d : controller_->parameters())
    parameters_.push_back({d.name, d.type, d.default_float, d.default_int, d.default_bool});
  // Gives -1 when the default state is not among the states; advance then does nothing.
  current_.state = controller_->state_index(controller_->default_state());
}

// The pointer leads into the controller's own vector, so it holds only while that controller lives
// and gets no new states.
const AnimatorStateDef* Animator::def(const Playing& p) const {
  if (!controller_ || p.state < 0 || p.state >= static_cast<int>(controller_->states().size())) return nullptr;
  return &controller_->states()[static_cast<std::size_t>(p.state)];
}

AnimatorStateInfo Animator::info(const Playing& p) const {
  AnimatorStateInfo out;
  const AnimatorStateDef* d = def(p);
  if (!d) return out;
  out.name = d->name;
  out.loop = d->loop;
  out.speed = d->speed;
  // A state of length 2 at speed 0.5 takes 4 seconds; speed 0 reports the plain length, which
  // avoids dividing by zero.
  out.length = d->speed != 0 ? d->length / std::abs(d->speed) : d->length;
  // Time 3 in a state of length 2 gives 1.5. A state without length has no scale: it is at 0
  // before its first step and at 1 after it.
  if (d->length > 0) out.normalized_time = static_cast<float>(p.time / d->length);
  else out.normalized_time = p.fresh ? 0.0f : 1.0f;
  return out;
}

AnimatorStateInfo Animator::current_state_info() const { return info(current_); }

bool Animator::is_playing(std::string_view state) const {
  const AnimatorStateDef* d = def(current_);
  if (!d || d->name != state) return false;
  // A state without length plays only until its first step.
  return d->loop || (d->length > 0 ? current_.time + kTimeEpsilon < d->length : current_.fresh);
}
AnimatorStateInfo Animator::next_state_info() const { return next_ ? info(*next_) : AnimatorStateInfo{}; }

// With no duration the new state replaces the current one and ends any blend. Otherwise only next_
// changes: a blend begun during another replaces its target, while the source plays on.
void Animator::begin(int state, float duration, double time) {
  ++generation_;
  Playing p;
  p.state = state;
  p.time = time;
  // Makes an event exactly at the start time due: starting at 0.5 fires an event at 0.5, but not
  // one at 0.4.
  p.fresh = true;
  if (duration <= 0) {
    current_ = p;
    next_.reset();
  } else {
    next_ = p;
    transition_duration_ = duration;
    transition_elapsed_ = 0;
  }
}

void Animator::play(std::string_view state, std::optional<float> normalized_time) {
  int index = controller_ ? controller_->state_index(state) : -1;
  if (index < 0) {
    log::warning("Animator.Play: state " + std::string(state) + " not found on " + name());
    return;
  }
  // During a blend this does not apply: playing the source state again restarts it and drops the
  // blend.
  if (!normalized_time && !next_ && current_.state == index) return;
  const float length = controller_->states()[static_cast<std::size_t>(index)].length;
  begin(index, 0, normalized_time ? std::max(0.0f, *normalized_time) * length : 0.0);
}

void Animator::cross_fade(std::string_view state, float duration_seconds, float normalized_offset) {
  int index = controller_ ? controller_->state_index(state) : -1;
  if (index < 0) {
    log::warning("Animator.CrossFade: state " + std::string(state) + " not found on " + name());
    return;
  }
  // Only the target is compared, so fading into the current state while no blend runs is allowed
  // and blends it with a new pass of itself.
  if (next_ && next_->state == index) return;  // already blending into it
  const float length = controller_->states()[static_cast<std::size_t>(index)].length;
  begin(index, duration_seconds, std::max(0.0f, normalized_offset) * length);
}

// ---- parameters ---------------------------------------------------------------------------

Animator::Parameter* Animator::param(std::string_view name, AnimatorParameterType type, const char* what) {
  for (auto& p : parameters_)
    if (p.name == name) {
      if (p.type == type) return &p;
      break;
    }
  log::warning(std::string("Animator.") + what + ": parameter '" + std::string(name) + "' does not exist on " + this->name());
  return nullptr;
}

// The quiet lookup: getters answer false or 0 for a missing name or another type without logging.
const Animator::Parameter* Animator::param(std::string_view name) const {
  for (auto& p : parameters_)
    if (p.name == name) return &p;
  return nullptr;
}

void Animator::set_bool(std::string_view name, bool value) {
  if (auto* p = param(name, AnimatorParameterType::Bool, "SetBool")) p->b = value;
}
bool Animator::get_bool(std::string_view name) const {
  auto* p = param(name);
  return p && p->type == AnimatorParameterType::Bool && p->b;
}
void Animator::set_float(std::string_view name, float value) {
  if (auto* p = param(name, AnimatorParameterType::Float, "SetFloat")) p->f = value;
}
float Animator::get_float(std::string_view name) const {
  auto* p = param(name);
  return p && p->type == AnimatorParameterType::Float ? p->f : 0.0f;
}
void Animator::set_integer(std::string_view name, int value) {
  if (auto* p = param(name, AnimatorParameterType::Int, "SetInteger")) p->i = value;
}
int Animator::get_integer(std::string_view name) const {
  auto* p = param(name);
  return p && p->type == AnimatorParameterType::Int ? p->i : 0;
}
void Animator::set_trigger(std::string_view name) {
  if (auto* p = param(name, AnimatorParameterType::Trigger, "SetTrigger")) p->b = true;
}
void Animator::reset_trigger(std::string_view name) {
  if (auto* p = param(name, AnimatorParameterType::Trigger, "ResetTrigger")) p->b = false;
}
bool Animator::is_trigger_set(std::string_view name) const {
  auto* p = param(name);
  return p && p->type == AnimatorParameterType::Trigger && p->b;
}
bool Animator::has_parameter(std::string_view name) const { return param(name) != nullptr; }

// A condition on a missing parameter fails, even with IfNot, and so does a mode that does not fit
// the parameter's type.
bool Animator::condition_holds(const AnimatorCondition& c) const {
  const Parameter* p = param(c.parameter);
  if (!p) return false;
  switch (p->type) {
    case AnimatorParameterType::Bool:
    case AnimatorParameterType::Trigger:
      if (c.mode == ConditionMode::If) return p->b;
      if (c.mode == ConditionMode::IfNot) return !p->b;
      return false;
    case AnimatorParameterType::Float:
      if (c.mode == ConditionMode::Greater) return p->f > c.threshold;
      if (c.mode == ConditionMode::Less) return p->f < c.threshold;
      return false;
    case AnimatorParameterType::Int:
      switch (c.mode) {
        case ConditionMode::Greater: return static_cast<float>(p->i) > c.threshold;
        case ConditionMode::Less: return static_cast<float>(p->i) < c.threshold;
        case ConditionMode::Equals: return static_cast<float>(p->i) == c.threshold;
        case ConditionMode::NotEqual: return static_cast<float>(p->i) != c.threshold;
        default: return false;
      }
  }
  return false;
}

// ---- stepping -----------------------------------------------------------------------------

void Animator::check_transitions() {
  // No transition is tried during a blend, so triggers set meanwhile wait until it ends.
  if (!controller_ || next_) return;
  const AnimatorStateDef* cur = def(current_);
  if (!cur) return;
  // Time is not wrapped in a loop, so an exit time of 0.75 stays met from the first pass on.
  const double normalized = cur->length > 0 ? (current_.time + kTimeEpsilon) / cur->length : (current_.fresh ? 0.0 : 1.0);
  // Transitions from any state are tried first, then those of the current state, each in the
  // order they were added.
  for (int pass = 0; pass < 2; ++pass) {
    for (auto& t : controller_->transitions()) {
      const bool any = t.from.empty();
      if ((pass == 0) != any) continue;
      if (!any && t.from != cur->name) continue;
      // Without this, a bool that stays true would restart its own target again and again.
      if (any && t.to == cur->name && !t.can_transition_to_self) continue;
      if (t.conditions.empty() && !t.has_exit_time) continue;  // would fire every frame
      if (t.has_exit_time && normalized < t.exit_time) continue;
      // An empty list passes, so a transition with only an exit time is taken once that time is
      // reached.
      if (!std::all_of(t.conditions.begin(), t.conditions.end(), [this](auto& c) { return condition_holds(c); })) continue;
      int target = controller_->state_index(t.to);
      // Tested before the triggers are cleared, so a transition to an unknown state does not use
      // them up.
      if (target < 0) continue;
      // The transition uses its triggers up.
      for (auto& c : t.conditions)
        for (auto& p : parameters_)
          if (p.name == c.parameter && p.type == AnimatorParameterType::Trigger) p.b = false;
      begin(target, t.duration, 0.0);
      return;
    }
  }
}

// Calls the event's method on every component that has it. The result tells the caller whether it
// may go on using this animator.
bool Animator::fire(const AnimatorStateDef& state, const AnimationEvent& e) {
  Ref<Animator> self(this);
  const std::uint64_t generation = generation_;
  Ref<Object> owner(&object());
  bool any = false;
  // Index, size and owner are read anew each round because a receiver may add or remove components
  // or destroy the object.
  for (std::size_t i = 0; owner && i < owner->components().size(); ++i) {
    Component* c = owner->components()[i].get();
    if (!c->has_method(e.function)) continue;
    any = true;
    // An error in one receiver is logged and the remaining components still get the call.
    try {
      c->call_method(e.function, e.argument);
    } catch (...) {
      log_unhandled(std::current_exception(), "animation event");
    }
  }
  if (!any && owner)
    log::error("Animation event " + e.function + " of state " + state.name + " on " + owner->name() + " has no receiver");
  // self is tested first, since the other tests read members that are gone once the animator is
  // destroyed. Being disabled by a receiver also stops the step.
  return self && generation_ == generation && is_active_and_enabled();
}

bool Animator::step(Playing& p, double dt) {
  // Holding the controller keeps the state alive should an event replace it.
  const std::shared_ptr<AnimatorController> keep = controller_;
  const AnimatorStateDef* d = def(p);
  if (!d) return true;
  const AnimatorStateDef& state = *d;
  const double old = p.time;
  const double now = old + dt * std::max(0.0f, state.speed);
  const bool fresh = p.fresh;
  // Stored before any event fires, so receivers see the new time and a state change they make is
  // not overwritten afterwards.
  p.time = now;
  p.fresh = false;
  const double length = state.length;
  // Each window starts where the last one ended, so an event fires once: with steps from 0 to 0.5
  // to 1, an event at 0.5 is due in the first and not in the second.
  auto due = [&](double at) { return (fresh ? at >= old : at > old + kTimeEpsilon) && at <= now + kTimeEpsilon; };
  if (length <= 0 || !state.loop) {
    for (auto& e : state.events) {
      // In a state of length 2 an event at 5 fires at 2. With no length, all events fire on the
      // first step only.
      double at = length <= 0 ? 0.0 : std::min<double>(e.time, length);
      if (length <= 0 ? fresh : due(at))
        if (!fire(state, e)) return false;
    }
    return true;
  }
  // Event times are laid out pass by pass. With length 1 and a step from 1.9 to 2.2, passes 1 and
  // 2 are tried, and an event at 0.1 fires at 2.1.
  const long first = static_cast<long>(std::floor(old / length));
  // Past the cap time still moves to its full value, so the events of the passes left out are
  // dropped.
  const long last = std::min<long>(static_cast<long>(std::floor((now + kTimeEpsilon) / length)), first + kMaxPassesPerStep);
  for (long pass = first; pass <= last; ++pass)
    for (auto& e : state.events) {
      double at = static_cast<double>(pass) * length + std::min<double>(e.time, length);
      if (due(at))
        if (!fire(state, e)) return false;
    }
  return true;
}

void Animator::advance(float dt) {
  if (!controller_ || current_.state < 0) return;
  const double scaled = static_cast<double>(dt) * std::max(0.0f, speed_);
  // Comes first so that a state entered now is already stepped in this frame.
  check_transitions();
  // After false the animator may be gone or next_ replaced, so no member may be touched.
  if (!step(current_, scaled)) return;
  if (next_) {
    if (!step(*next_, scaled)) return;
    transition_elapsed_ += scaled;
    // The small margin covers float sums: three steps of 0.1 end a blend of 0.3.
    if (transition_elapsed_ + 1e-6 >= transition_duration_) {
      // The target keeps the time it reached while blending, so its early events do not fire
      // again.
      current_ = *next_;
      next_.reset();
    }
  }
}

void AnimationSystem::on_animation(float dt) {
  Engine* e = Engine::instance();
  const float unscaled = e ? e->time().unscaled_delta_time : dt;
  // Events may create or destroy animators and so change the list during the loop. Ones created
  // meanwhile wait for the next frame.
  std::vector<Ref<Animator>> animators;
  animators.reserve(animator_list().size());
  for (Animator* a : animator_list()) animators.emplace_back(a);
  for (auto& ref : animators) {
    Animator* a = ref.get();
    // Checked just before each turn, because an earlier animator's events may have disabled or
    // destroyed this one.
    if (!a || !a->is_active_and_enabled() || a->object().destroy_pending()) continue;
    a->advance(a->update_mode() == AnimatorUpdateMode::UnscaledTime ? unscaled : dt);
  }
}

}  // namespace engine
