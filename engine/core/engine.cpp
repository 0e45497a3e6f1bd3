/*
 * Runs one game's main loop and owns what it drives: the active and persistent scenes, the main
 * context and the thread pool. Each step() advances the clocks, then goes through starts, input,
 * fixed steps, starts again, update, delayed calls and routines, animation, late update, end of
 * frame, timers and continuations, and last destruction. Work asked for during a phase goes into
 * lists that a later phase empties, and Ref handles tell whether the component or object concerned
 * still exists. Destruction first runs callbacks, then frees coroutine frames while their hosts
 * live, and only then deletes. The Time functions read the running engine, so they throw when
 * there is none.
 */
#include "engine/core/engine.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>
#include <thread>

#include "engine/async/main_context.h"
#include "engine/async/task.h"
#include "engine/async/thread_pool.h"
#include "engine/storage/prefs.h"
#include "engine/support/log.h"

namespace engine {

std::atomic<Engine*> Engine::instance_{nullptr};

namespace {
// Delays are given in float seconds; a due time counts as reached within this margin.
constexpr double kTimeEpsilon = 1e-5;
}  // namespace

const char* phase_name(Phase phase) {
  switch (phase) {
    case Phase::Idle: return "Idle";
    case Phase::Input: return "Input";
    case Phase::FixedStep: return "FixedStep";
    case Phase::Start: return "Start";
    case Phase::Update: return "Update";
    case Phase::Routines: return "Routines";
    case Phase::Animation: return "Animation";
    case Phase::LateUpdate: return "LateUpdate";
    case Phase::EndOfFrame: return "EndOfFrame";
    case Phase::Continuations: return "Continuations";
    case Phase::Destruction: return "Destruction";
  }
  // Reached only for a value outside the enumerators, such as one cast from a number.
  return "?";
}

// A routine with the routines it is nested in. The back of stack is the innermost one and the only
// one resumed; when it ends it is popped and the one below goes on. It is held by unique_ptr in
// routines_, so references to it stay good when that vector grows.
struct Engine::RunningRoutine {
  RoutineId id = 0;
  Ref<Component> host;
  std::string name;
  std::vector<Routine> stack;
  WaitInstruction wait;
  std::int64_t wait_frame = 0;
  std::int64_t resume_frame = -1;  // the frame of the resumes counted in resumes
  int resumes = 0;
  // phase_sequence_ at the time the wait began. It tells an EndOfFrame wait begun earlier from one
  // begun inside the current end-of-frame pass.
  std::uint64_t wait_sequence = 0;
  // Set only for the two timed waits: against the scaled clock for WaitSeconds, against realtime
  // for WaitRealSeconds.
  double due = 0;
  bool finished = false;
};

// A call by method name, due on the scaled clock, so a time scale of 0 holds it back. Cancelling
// only sets a flag; run_invokes removes the entry.
struct Engine::PendingInvoke {
  Ref<Component> host;
  // Compared by address alone. A later component could get the same address, so a match counts
  // only while host is alive.
  const Component* host_raw = nullptr;
  std::string method;
  double due = 0;
  // Seconds between repeats; a negative rate means the call fires once.
  float rate = -1;
  std::uint64_t sequence = 0;
  bool cancelled = false;
};

// One of object and component is set, depending on which destroy() made the entry. The Ref turns
// null if something else deletes the target first, and the entry then does nothing.
struct Engine::PendingDestroy {
  Ref<Object> object;
  Ref<Component> component;
  double due = 0;
};

// Due on realtime, unlike delayed calls, so timers go on while the time scale is 0.
struct Engine::Timer {
  std::uint64_t id = 0;
  double due = 0;
  std::function<void()> fire;
};

// The target is kept by name and looked up at delivery, so it may be created after the message is
// posted.
struct Engine::QueuedMessage {
  std::string object_name;
  std::string method;
  MethodArg arg;
};

// ---- Time ---------------------------------------------------------------------------------

float Time::delta_time() { return Engine::get().time().delta_time; }
float Time::unscaled_delta_time() { return Engine::get().time().unscaled_delta_time; }
float Time::fixed_delta_time() { return Engine::get().time().fixed_delta_time; }
double Time::time() { return Engine::get().time().time; }
double Time::unscaled_time() { return Engine::get().time().unscaled_time; }
double Time::realtime() { return Engine::get().time().realtime; }
float Time::time_scale() { return Engine::get().time().time_scale; }
// A negative scale becomes 0, so scaled time can stop but not run backwards.
void Time::set_time_scale(float scale) { Engine::get().time().time_scale = std::max(0.0f, scale); }
std::int64_t Time::frame_count() { return Engine::get().time().frame_count; }
int Time::target_frame_rate() { return Engine::get().time().target_frame_rate; }
void Time::set_target_frame_rate(int fps) { Engine::get().time().target_frame_rate = fps; }

// A load that is already done runs fn inside this call; otherwise perform_scene_load has to finish
// first and run_destruction calls fn. A SceneLoad without state ignores fn.
void SceneLoad::on_completed(std::function<void()> fn) {
  if (!state_) return;
  if (state_->done) fn();
  else state_->on_done.push_back(std::move(fn));
}

// ---- Engine -------------------------------------------------------------------------------

Engine::Engine(EngineSettings settings) : settings_(settings) {
  Engine* none = nullptr;
  // Claims the single slot before anything else is made. A second engine throws here, and as its
  // destructor then doesn't run, the first one keeps its slot.
  if (!instance_.compare_exchange_strong(none, this)) throw std::logic_error("only one engine may run at a time");
  persistent_scene_ = std::make_unique<Scene>("DontDestroyOnLoad");
  active_scene_ = std::make_unique<Scene>("Untitled");
  main_context_ = std::make_shared<MainContext>();
  MainContext::set_current(main_context_);
  pool_ = std::make_unique<ThreadPool>(settings_.pool_threads);
  ThreadPool::set_current(pool_.get());
  wall_start_ = last_frame_wall_ = std::chrono::steady_clock::now();
}

Engine::~Engine() {
  // Shutdown comes before the slot is given up, because destruction callbacks may still call
  // Engine::get() or Time.
  shutdown();
  Engine* self = this;
  instance_.compare_exchange_strong(self, nullptr);
}

Engine& Engine::get() {
  Engine* e = instance();
  if (!e) throw std::logic_error("no engine is running");
  return *e;
}

// Systems are called in the order they were added, and adding one twice has no effect. The engine
// keeps a plain pointer and doesn't delete it, so a system must outlive its stay in the list.
void Engine::add_system(System* system) {
  if (std::find(systems_.begin(), systems_.end(), system) == systems_.end()) systems_.push_back(system);
}

void Engine::remove_system(System* system) { std::erase(systems_, system); }

// ---- the frame ----------------------------------------------------------------------------

void Engine::begin_frame_time() {
  double real_dt;
  if (settings_.virtual_clock) {
    // With the virtual clock no real time is read: the frame lasts 1/target_frame_rate, or
    // virtual_frame_seconds without a target, and the pacer may replace that value.
    real_dt = time_.target_frame_rate > 0 ? 1.0 / time_.target_frame_rate : settings_.virtual_frame_seconds;
    if (frame_pacer_) real_dt = frame_pacer_(real_dt);
  } else {
    wait_for_wall_clock();
    auto now = std::chrono::steady_clock::now();
    real_dt = std::chrono::duration<double>(now - last_frame_wall_).count();
    last_frame_wall_ = now;
  }
  time_.frame_count += 1;
  // Realtime takes the whole gap, while the other clocks take at most maximum_delta_time. With a
  // maximum of 0.25, a 2 s stall moves realtime by 2 and, at scale 1, time by 0.25.
  time_.realtime += real_dt;
  float unscaled = static_cast<float>(std::min<double>(real_dt, time_.maximum_delta_time));
  time_.unscaled_delta_time = unscaled;
  time_.delta_time = unscaled * time_.time_scale;
  // Totals add in double precision, so that n frames of 1/50 s make n/50 s.
  double unscaled_exact = std::min<double>(real_dt, time_.maximum_delta_time);
  time_.unscaled_time += unscaled_exact;
  time_.time += unscaled_exact * time_.time_scale;
}

void Engine::wait_for_wall_clock() {
  if (time_.target_frame_rate <= 0) return;
  auto frame = std::chrono::duration<double>(1.0 / time_.target_frame_rate);
  auto next = last_frame_wall_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(frame);
  // Counted from the start of the last frame, so the time that frame took is part of the wait.
  // When the moment has passed, this returns at once.
  std::this_thread::sleep_until(next);
}

template <class F>
void Engine::each_started_component(std::vector<Ref<Component>>& list, const char* callback, std::uint8_t lacks, F&& f) {
  // The owner is saved and restored once for the whole loop; each callback has its component
  // as the current owner while it runs. Callbacks may attach components (appended past `n`,
  // reached from the next pass on); the list is compacted in place as the loop goes.
  OwnerScope restore(TaskScope::current());
  // Closes the gap in its destructor, so the list is whole even if the loop is left by an
  // exception. Entries [0, kept) stay, [kept, next) go, and those past next are untouched. With 5
  // entries of which one is dead, kept is 4 and next is 5, so one slot is erased and anything
  // appended behind it moves down.
  struct Compact {
    std::vector<Ref<Component>>& list;
    std::size_t kept = 0, next = 0;
    ~Compact() { list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.begin() + static_cast<std::ptrdiff_t>(next)); }
  } compact{list};
  for (std::size_t n = list.size(); compact.next < n; ++compact.next) {
    const std::size_t i = compact.next;
    // Read by index each time: a callback that attaches a component can make the vector
    // reallocate, which would break iterators and references.
    Component* c = list[i].get();
    if (c && !(c->lacks_ & lacks) && c->started_ && !c->destroy_called_ && c->is_active_and_enabled()) {
      detail::current_task_scope = &c->tasks_;
      run_guarded(*c, callback, [&f, c] { f(*c); });
      // Fetched again because the callback may have destroyed its own component; the raw pointer
      // can't be trusted after it.
      c = list[i].get();
    }
    // Dead components and those with the lacks bit leave the list for good. Inactive or not yet
    // started ones stay, as they may become ready later.
    if (c && !(c->lacks_ & lacks)) list[compact.kept++] = list[i];
  }
}

void Engine::step() {
  if (shut_down_) return;
  begin_frame_time();
  // The sequence number rises with each phase entered, so two phases of one frame never share a
  // number, even though Start comes twice.
  auto enter = [this](Phase p) {
    phase_ = p;
    ++phase_sequence_;
  };

  // Components made between frames start before anything else reaches them.
  enter(Phase::Start);
  run_starts();

  enter(Phase::Input);
  run_phase_input();

  enter(Phase::FixedStep);
  run_fixed_steps();

  enter(Phase::Start);
  // A second pass, so components attached during input or the fixed steps get start before this
  // frame's update.
  run_starts();

  enter(Phase::Update);
  each_started_component(updating_, "update", Component::kLacksUpdate, [](Component& c) { c.update(); });

  enter(Phase::Routines);
  // Delayed calls come before routines, so a routine resumed in this frame already sees what they
  // changed.
  run_invokes();
  run_routines(false);

  enter(Phase::Animation);
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->on_animation(time_.delta_time);

  enter(Phase::LateUpdate);
  each_started_component(late_updating_, "late_update", Component::kLacksLateUpdate, [](Component& c) { c.late_update(); });
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->on_render();

  enter(Phase::EndOfFrame);
  // Only routines waiting for EndOfFrame are resumed here; the pass above leaves those alone.
  run_routines(true);

  enter(Phase::Continuations);
  run_continuations();

  enter(Phase::Destruction);
  run_destruction();

  phase_ = Phase::Idle;
}

void Engine::run_frames(int frames) {
  for (int i = 0; i < frames && !shut_down_; ++i) step();
}

void Engine::run_seconds(double seconds) {
  // The small margin keeps rounding in the sum of frame times from costing an extra frame.
  double end = time_.realtime + seconds - 1e-9;
  while (time_.realtime < end && !shut_down_) step();
}

// The condition is tested before each frame and once more after the last, so max_frames of 0 still
// tests it once.
bool Engine::run_until(const std::function<bool()>& done, int max_frames) {
  for (int i = 0; i < max_frames && !shut_down_; ++i) {
    if (done()) return true;
    step();
  }
  return done();
}

void Engine::run() {
  while (!quit_requested_ && !shut_down_) step();
}

void Engine::run_phase_input() {
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->on_input();
  if (messages_.empty()) return;
  std::vector<QueuedMessage> batch;
  // Swapped out first, so a message posted by a receiver waits for the next frame and can't make
  // this loop endless.
  batch.swap(messages_);
  for (auto& m : batch) {
    Object* target = find(m.object_name);
    if (!target) {
      log::warning("SendMessage: object " + m.object_name + " not found!");
      continue;
    }
    target->send_message(m.method, m.arg);
  }
}

void Engine::run_fixed_steps() {
  // delta_time holds the fixed step while fixed_update runs and must be put back before update
  // reads it.
  const float saved_delta = time_.delta_time;
  const double step = time_.fixed_delta_time;
  if (step <= 0) return;
  // Guard against a spiral after a long stall: at most a second's worth of steps a frame.
  int budget = static_cast<int>(1.0 / step) + 1;
  while (time_.fixed_time + step <= time_.time + kTimeEpsilon && budget-- > 0) {
    time_.fixed_time += step;
    time_.in_fixed_step = true;
    time_.delta_time = time_.fixed_delta_time;
    each_started_component(fixed_updating_, "fixed_update", Component::kLacksFixedUpdate, [](Component& c) { c.fixed_update(); });
    for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->on_fixed_step(time_.fixed_delta_time);
    time_.in_fixed_step = false;
  }
  // The budget ran out: the time still owed is dropped by moving the fixed clock up to the
  // present, so it isn't carried into the next frame.
  if (budget <= 0) time_.fixed_time = time_.time;
  time_.delta_time = saved_delta;
}

void Engine::run_starts() {
  if (pending_start_.empty()) return;
  // Nothing attached and nothing (de)activated since the last pass: every component still
  // waiting was not ready then and is not now.
  if (pending_start_.size() == starts_waiting_ && detail::activation_changes == starts_checked_at_) return;
  // Components attached and changes made by the start callbacks of this pass count as new.
  starts_checked_at_ = detail::activation_changes;
  starts_waiting_ = 0;
  std::vector<Ref<Component>> batch;
  // Start callbacks may attach components, which go to the emptied pending_start_ and start in the
  // next pass. They also make its size differ from starts_waiting_, so the early return above
  // doesn't skip them.
  batch.swap(pending_start_);
  for (auto& ref : batch) {
    Component* c = ref.get();
    if (!c || c->started_ || c->destroy_called_) continue;
    if (!c->is_active_and_enabled()) {
      pending_start_.push_back(ref);  // starts once it is first enabled
      ++starts_waiting_;
      continue;
    }
    // Set before the callback, so a component whose start fails is not started again.
    c->started_ = true;
    run_callback(*c, "start", [c] { c->start(); });
  }
}

// Enters the component in every list without asking which callbacks it has; each_started_component
// drops it from those it doesn't need.
void Engine::component_attached(Component* component) {
  components_.push_back(component);
  updating_.push_back(component);
  fixed_updating_.push_back(component);
  late_updating_.push_back(component);
  pending_start_.push_back(component);
}

// ---- delayed calls ------------------------------------------------------------------------

void Engine::schedule_invoke(Component* host, std::string_view method, float delay, float rate) {
  PendingInvoke p;
  p.host = host;
  p.host_raw = host;
  p.method = std::string(method);
  p.due = time_.time + std::max(0.0f, delay);
  p.rate = rate;
  p.sequence = ++invoke_sequence_;
  invokes_.push_back(std::move(p));
}

void Engine::cancel_invokes(const Component* host, std::string_view method, bool all) {
  // Entries are only marked, because this may be called from a delayed call while run_invokes is
  // working through the list.
  for (auto& p : invokes_)
    if (p.host_raw == host && p.host.alive() && (all || p.method == method)) p.cancelled = true;
}

bool Engine::has_invoke(const Component* host, std::string_view method, bool any) const {
  for (auto& p : invokes_)
    if (!p.cancelled && p.host_raw == host && p.host.alive() && (any || p.method == method)) return true;
  return false;
}

void Engine::run_invokes() {
  std::erase_if(invokes_, [](const PendingInvoke& p) { return p.cancelled || !p.host.alive(); });
  // Calls fire in order of due time, then of scheduling. A call cancelled by an earlier one in
  // the same frame does not run.
  std::vector<std::pair<double, std::uint64_t>> due;
  for (auto& p : invokes_)
    if (p.due <= time_.time + kTimeEpsilon) due.emplace_back(p.due, p.sequence);
  std::sort(due.begin(), due.end());
  for (auto& [when, sequence] : due) {
    auto it = std::find_if(invokes_.begin(), invokes_.end(), [seq = sequence](auto& q) { return q.sequence == seq; });
    if (it == invokes_.end() || it->cancelled) continue;
    // The host and method are copied because the entry may move as soon as the callback schedules
    // something.
    Ref<Component> host_ref = it->host;
    std::string method = it->method;
    // Counted from the old due time, so repeats don't drift: due at 1.0 with rate 0.5 and fired at
    // 1.2, the next is due at 1.5, not 1.7. The lower bound makes a rate of 0 still advance. An
    // entry fires at most once a frame even when it is several periods behind.
    if (it->rate >= 0) it->due += std::max(it->rate, 1e-4f);
    else it->cancelled = true;
    Component* host = host_ref.get();
    if (!host || host->destroy_called_) continue;
    run_callback(*host, "delayed call", [&] {
      if (!host->call_method(method, {}))
        log::warning("Trying to Invoke method: " + host->name() + "." + method + " couldn't be called.");
    });
  }
  std::erase_if(invokes_, [](const PendingInvoke& p) { return p.cancelled; });
}

// ---- frame routines -----------------------------------------------------------------------

RoutineId Engine::start_routine(Component* host, Routine routine, std::string name) {
  if (!host || !routine.valid()) return 0;
  if (!host->object().active_in_hierarchy() || host->destroy_called_) {
    log::warning("Coroutine couldn't be started because the the game object '" + host->name() + "' is inactive!");
    return 0;
  }
  auto r = std::make_unique<RunningRoutine>();
  r->id = next_id_++;
  r->host = host;
  r->name = std::move(name);
  r->stack.push_back(std::move(routine));
  RoutineId id = r->id;
  RunningRoutine* raw = r.get();
  // Listed before its first resume, so the routine can be found and stopped by its own code.
  routines_.push_back(std::move(r));
  if (!advance_routine(*raw)) raw->finished = true;
  return id;
}

// Resumes the routine until it waits for something that is not yet true. False when it ended.
bool Engine::advance_routine(RunningRoutine& r) {
  for (;;) {
    // The routine may have been stopped, or its host destroyed or made inactive, by the code just
    // resumed, so both are tested again before every resume.
    if (r.finished) return false;
    Component* host = r.host.get();
    if (!host || host->destroy_called_ || !host->object().active_in_hierarchy()) return false;
    if (r.resume_frame != time_.frame_count) {
      r.resume_frame = time_.frame_count;
      r.resumes = 0;
    }
    if (++r.resumes > kMaxRoutineResumesPerFrame) {
      // Its waits are satisfied at once again and again: it goes on in the next frame.
      r.wait = NextFrame{};
      r.wait_frame = time_.frame_count;
      r.wait_sequence = phase_sequence_;
      return true;
    }
    Routine& top = r.stack.back();
    auto h = top.handle();
    // Cleared so that what the previous resume yielded isn't read again after this one.
    h.promise().yielded = Routine::promise_type::Yielded::Nothing;
    {
      // Names the routine whose code is on the call stack, so destroy_frames_of_destroyed doesn't
      // free a frame that is still running. The previous value is put back, since a routine may
      // start another from within.
      RunningRoutine* outer = std::exchange(resuming_routine_, &r);
      OwnerScope own(&host->tasks_);
      h.resume();
      resuming_routine_ = outer;
    }
    // A failure ends the whole stack; the outer routines don't see the exception.
    if (h.promise().error) {
      log_unhandled(h.promise().error, "frame routine");
      log::warning("The frame routine that failed ran on " + describe(*host));
      return false;
    }
    if (h.done()) {
      r.stack.pop_back();
      if (r.stack.empty()) return false;
      continue;  // the outer routine goes on at once
    }
    auto& pr = h.promise();
    if (pr.yielded == Routine::promise_type::Yielded::Nested) {
      // Moved onto the stack and begun at once, in the same frame. An invalid nested routine is
      // skipped and the current one goes on.
      Routine nested = std::move(*pr.nested);
      pr.nested.reset();
      if (nested.valid()) r.stack.push_back(std::move(nested));
      continue;
    }
    WaitInstruction& w = pr.wait;
    if (auto* ww = std::get_if<WaitWhile>(&w)) {
      // A wait that is already satisfied, or has no predicate, doesn't suspend the routine. So a
      // stored wait always has a predicate, and run_routines can call it without a test.
      if (!ww->predicate || !ww->predicate()) continue;
    } else if (auto* wu = std::get_if<WaitUntil>(&w)) {
      if (!wu->predicate || wu->predicate()) continue;
    }
    r.wait = w;
    r.wait_frame = time_.frame_count;
    r.wait_sequence = phase_sequence_;
    if (auto* ws = std::get_if<WaitSeconds>(&w)) r.due = time_.time + ws->seconds;
    else if (auto* wr = std::get_if<WaitRealSeconds>(&w)) r.due = time_.realtime + wr->seconds;
    return true;
  }
}

void Engine::run_routines(bool end_of_frame) {
  // Routines started during the pass are appended past n and have already had their first run, so
  // they are left for the next pass.
  const std::size_t n = routines_.size();
  for (std::size_t i = 0; i < n; ++i) {
    RunningRoutine& r = *routines_[i];
    if (r.finished) continue;
    Component* host = r.host.get();
    if (!host || host->destroy_called_ || !host->object().active_in_hierarchy()) {
      r.finished = true;
      continue;
    }
    bool ready = false;
    const WaitInstruction& w = r.wait;
    if (end_of_frame) {
      // A wait begun in this very pass has the current sequence number and is not ready until the
      // next frame's pass; without this test a loop on EndOfFrame could be resumed in the frame it
      // waited in.
      ready = std::holds_alternative<EndOfFrame>(w) && r.wait_sequence < phase_sequence_;
    } else if (std::holds_alternative<NextFrame>(w)) {
      ready = time_.frame_count > r.wait_frame;
    } else if (std::holds_alternative<WaitSeconds>(w)) {
      // The frame test makes even a wait of 0 seconds last until the next frame.
      ready = r.wait_frame < time_.frame_count && time_.time + kTimeEpsilon >= r.due;
    } else if (std::holds_alternative<WaitRealSeconds>(w)) {
      ready = r.wait_frame < time_.frame_count && time_.realtime + kTimeEpsilon >= r.due;
    } else if (auto* ww = std::get_if<WaitWhile>(&w)) {
      ready = !ww->predicate();
    } else if (auto* wu = std::get_if<WaitUntil>(&w)) {
      ready = wu->predicate();
    }
    if (ready && !advance_routine(r)) r.finished = true;
  }
  // Removed only after the loop, which goes by index; the stop functions just set the flag for the
  // same reason.
  std::erase_if(routines_, [](auto& r) { return r->finished; });
}

void Engine::stop_routines(const Component* host, std::string_view name, RoutineId id, bool all) {
  for (auto& r : routines_) {
    if (r->finished || r->host.get() != host) continue;
    // Matches by all, by id, or by name when the id is 0. An empty name matches nothing.
    if (all || (id != 0 && r->id == id) || (id == 0 && !name.empty() && r->name == name)) r->finished = true;
  }
}

void Engine::stop_routines_of_object(const Object& object) {
  for (auto& r : routines_) {
    if (r->finished) continue;
    Component* host = r->host.get();
    if (!host) {
      r->finished = true;
      continue;
    }
    // Walks up from the host, so routines on the object's descendants are stopped too.
    for (const Object* o = &host->object(); o; o = o->parent())
      if (o == &object) {
        r->finished = true;
        break;
      }
  }
}

std::size_t Engine::running_routine_count() const {
  return static_cast<std::size_t>(std::count_if(routines_.begin(), routines_.end(), [](auto& r) { return !r->finished; }));
}

// ---- continuations and timers -------------------------------------------------------------

std::uint64_t Engine::add_timer(double seconds, std::function<void()> fire) {
  Timer t;
  t.id = next_id_++;
  t.due = time_.realtime + std::max(0.0, seconds);
  t.fire = std::move(fire);
  timers_.push_back(std::move(t));
  return timers_.back().id;
}

void Engine::cancel_timer(std::uint64_t id) {
  std::erase_if(timers_, [id](const Timer& t) { return t.id == id; });
}

void Engine::run_continuations() {
  if (!timers_.empty()) {
    // Due timers are moved out before any fires, because a callback may add timers to the list.
    // One added with no delay therefore fires in the next frame at the earliest.
    std::vector<Timer> due;
    for (auto it = timers_.begin(); it != timers_.end();) {
      if (it->due <= time_.realtime + kTimeEpsilon) {
        due.push_back(std::move(*it));
        it = timers_.erase(it);
      } else {
        ++it;
      }
    }
    // Stable, so timers due at the same moment fire in the order they were added.
    std::stable_sort(due.begin(), due.end(), [](auto& a, auto& b) { return a.due < b.due; });
    for (auto& t : due) {
      try {
        t.fire();
      } catch (...) {
        log_unhandled(std::current_exception(), "timer");
      }
    }
  }
  main_context_->drain();
}

// ---- destruction --------------------------------------------------------------------------

void Engine::destroy(Object* object, float delay) {
  if (!object) return;
  PendingDestroy d;
  d.object = object;
  d.due = time_.time + std::max(0.0f, delay);
  pending_destroy_.push_back(std::move(d));
}

void Engine::destroy(Component* component, float delay) {
  if (!component) return;
  PendingDestroy d;
  d.component = component;
  d.due = time_.time + std::max(0.0f, delay);
  pending_destroy_.push_back(std::move(d));
}

void Engine::run_destroy_callbacks(Object& object) {
  if (object.destroy_pending_) return;
  // Set before any callback, so destroying the same object again from one of them doesn't repeat
  // the callbacks.
  object.destroy_pending_ = true;
  for (std::size_t i = 0; i < object.components_.size(); ++i) {
    Component* c = object.components_[i].get();
    if (c->enable_called_) {
      c->enable_called_ = false;
      run_callback(*c, "on_disable", [c] { c->on_disable(); });
    }
  }
  // A second loop, so that every component of the object is disabled before the first on_destroy
  // runs. Those that never awoke get no on_destroy. The children follow their parent.
  for (std::size_t i = 0; i < object.components_.size(); ++i) {
    Component* c = object.components_[i].get();
    if (c->destroy_called_) continue;
    c->destroy_called_ = true;
    if (c->awoken_) run_callback(*c, "on_destroy", [c] { c->on_destroy(); });
  }
  for (std::size_t i = 0; i < object.children_.size(); ++i) run_destroy_callbacks(*object.children_[i]);
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->on_object_destroyed(object);
}

// Destroys, while their hosts still live, the frames of the routines whose host is being
// destroyed and the task frames that the components of `subtree` own.
void Engine::destroy_frames_of_destroyed(Object* subtree) {
  for (std::size_t i = 0; i < routines_.size(); ++i) {
    RunningRoutine& r = *routines_[i];
    // A coroutine may not be destroyed while it runs, so the one being resumed is passed over.
    if (r.stack.empty() || &r == resuming_routine_) continue;
    Component* host = r.host.get();
    if (host && !host->destroy_called_) continue;
    r.finished = true;
    // Taken out of the routine first: destructors of the frame's locals can run arbitrary code,
    // which then finds an empty stack here.
    std::vector<Routine> stack = std::move(r.stack);
    r.stack.clear();
    OwnerScope own(host ? &host->tasks_ : nullptr);
    while (!stack.empty()) stack.pop_back();  // innermost first
  }
  if (!subtree) return;
  std::function<void(Object&)> walk = [&walk](Object& o) {
    for (std::size_t i = 0; i < o.components_.size(); ++i) o.components_[i]->tasks_.destroy_frames();
    for (std::size_t i = 0; i < o.children_.size(); ++i) walk(*o.children_[i]);
  };
  walk(*subtree);
}

void Engine::destroy_object_now(Object* object) {
  if (!object) return;
  // Callbacks and frame destructors may delete the object themselves, so the handle is tested
  // after each of these steps before the pointer is used again.
  Ref<Object> ref(object);
  stop_routines_of_object(*object);
  run_destroy_callbacks(*object);
  if (!ref) return;  // a callback destroyed it
  destroy_frames_of_destroyed(object);
  if (!ref) return;
  if (Object* parent = object->parent()) {
    auto& kids = parent->children_;
    auto it = std::find_if(kids.begin(), kids.end(), [object](auto& c) { return c.get() == object; });
    if (it != kids.end()) {
      // Taken out of the list before it is deleted, so destructors never see a half-erased child
      // list.
      auto owned = std::move(*it);
      kids.erase(it);
    }
  } else if (Scene* scene = object->scene()) {
    auto owned = scene->release(object);
  }
}

void Engine::destroy_component_now(Component* component) {
  // A component already being destroyed, alone or with its object, is left alone, so on_destroy
  // runs once.
  if (!component || component->destroy_called_) return;
  Object& owner = component->object();
  Ref<Component> ref(component);
  if (component->enable_called_) {
    component->enable_called_ = false;
    run_callback(*component, "on_disable", [component] { component->on_disable(); });
  }
  component->destroy_called_ = true;
  if (component->awoken_) run_callback(*component, "on_destroy", [component] { component->on_destroy(); });
  if (!ref) return;
  // Finds this component's routines by destroy_called_, which must be set by now; its task frames
  // are freed in the next line.
  destroy_frames_of_destroyed(nullptr);
  component->tasks_.destroy_frames();
  auto& list = owner.components_;
  auto it = std::find_if(list.begin(), list.end(), [component](auto& c) { return c.get() == component; });
  if (it != list.end()) {
    auto owned = std::move(*it);
    list.erase(it);
  }
}

void Engine::run_destruction() {
  if (!pending_destroy_.empty()) {
    // Moved out first, as callbacks may call destroy() and grow the list. What they add, even
    // without delay, waits for the next frame.
    std::vector<PendingDestroy> due;
    for (auto it = pending_destroy_.begin(); it != pending_destroy_.end();) {
      if (it->due <= time_.time + kTimeEpsilon) {
        due.push_back(std::move(*it));
        it = pending_destroy_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& d : due) {
      try {
        if (Object* o = d.object.get()) destroy_object_now(o);
        else if (Component* c = d.component.get()) destroy_component_now(c);
      } catch (...) {
        log_unhandled(std::current_exception(), "destruction");
      }
    }
  }
  if (!pending_scene_load_.empty()) {
    std::string name = std::move(pending_scene_load_);
    // Cleared before the load, so a load requested while the new scene is being built is kept for
    // the next frame. A moved-from string need not be empty, hence the explicit clear.
    pending_scene_load_.clear();
    perform_scene_load(name);
  }
  if (!scene_loads_.empty()) {
    // Asynchronous loads asked for in an earlier frame complete now.
    std::vector<std::shared_ptr<SceneLoad::State>> ready;
    for (auto it = scene_loads_.begin(); it != scene_loads_.end();) {
      // A load asked for in frame 10 completes at the end of frame 11.
      if ((*it)->requested_frame < time_.frame_count) {
        ready.push_back(*it);
        it = scene_loads_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& s : ready) {
      perform_scene_load(s->name);
      s->done = true;
      auto callbacks = std::move(s->on_done);
      for (auto& fn : callbacks) fn();
    }
  }
  compact_components();
}

void Engine::compact_components() {
  // Sweeps only when the list has about doubled, which keeps the cost per attached component
  // small. After a sweep that leaves 100, the next comes at 264 entries.
  if (components_.size() < 2 * components_compacted_ + 64) return;
  std::erase_if(components_, [](const Ref<Component>& c) { return !c.alive(); });
  components_compacted_ = components_.size();
}

// ---- scenes and lookup --------------------------------------------------------------------

Object* Engine::create_object(std::string name, Object* parent) {
  if (parent) return parent->create_child(std::move(name));
  return active_scene_->create(std::move(name));
}

void Engine::keep_across_loads(Object* object) {
  if (!object) return;
  // Whole trees are moved: keeping a child keeps its root and everything under it.
  Object* root = object;
  while (root->parent()) root = root->parent();
  if (root->scene() == persistent_scene_.get()) return;
  if (Scene* from = root->scene()) {
    auto owned = from->release(root);
    if (owned) persistent_scene_->adopt(std::move(owned));
    // Each object holds its own scene pointer, so the whole tree has to be updated, not just the
    // root.
    std::function<void(Object&)> fix = [&](Object& o) {
      o.scene_ = persistent_scene_.get();
      for (auto& c : o.children_) fix(*c);
    };
    fix(*root);
  }
}

// The active scene is searched first, so its object wins when the persistent scene has one of the
// same name.
Object* Engine::find(std::string_view name_or_path) const {
  if (Object* o = active_scene_->find(name_or_path)) return o;
  return persistent_scene_->find(name_or_path);
}

void Engine::for_each_object(const std::function<void(Object&)>& visit) const {
  active_scene_->for_each_object(visit);
  persistent_scene_->for_each_object(visit);
}

Object* Engine::find_with_tag(std::string_view tag) const {
  Object* found = nullptr;
  for_each_object([&](Object& o) {
    if (!found && o.tag() == tag && o.active_in_hierarchy() && !o.destroy_pending()) found = &o;
  });
  return found;
}

std::vector<Object*> Engine::find_all_with_tag(std::string_view tag) const {
  std::vector<Object*> out;
  for_each_object([&](Object& o) {
    if (o.tag() == tag && o.active_in_hierarchy() && !o.destroy_pending()) out.push_back(&o);
  });
  return out;
}

void Engine::load_scene(std::string_view name) {
  if (!SceneRegistry::has(name)) {
    log::error("Scene '" + std::string(name) + "' couldn't be loaded because it has not been added to the build settings");
    return;
  }
  // Between frames the load happens at once. Within a frame the scene is in use, so the load waits
  // for the destruction phase; of several requests in a frame the last one wins.
  if (phase_ == Phase::Idle) perform_scene_load(std::string(name));
  else pending_scene_load_ = std::string(name);
}

SceneLoad Engine::load_scene_async(std::string_view name) {
  auto state = std::make_shared<SceneLoad::State>();
  state->name = std::string(name);
  if (!SceneRegistry::has(name)) {
    log::error("Scene '" + std::string(name) + "' couldn't be loaded because it has not been added to the build settings");
    return SceneLoad(state);
  }
  // Loaded at the end of the next frame.
  state->requested_frame = time_.frame_count;
  scene_loads_.push_back(state);
  return SceneLoad(state);
}

void Engine::perform_scene_load(const std::string& name) {
  const SceneRegistry::Builder* builder = SceneRegistry::find(name);
  if (!builder) return;
  // Tear down the old scene with its callbacks, then build the new one.
  std::unique_ptr<Scene> old = std::move(active_scene_);
  for (std::size_t i = 0; i < old->roots().size(); ++i) {
    Object& root = *old->roots()[i];
    stop_routines_of_object(root);
    run_destroy_callbacks(root);
  }
  destroy_frames_of_destroyed(nullptr);
  // The first call freed the routines of destroyed hosts; these free the task frames of each tree,
  // after every callback of the old scene has run.
  for (std::size_t i = 0; i < old->roots().size(); ++i) destroy_frames_of_destroyed(old->roots()[i].get());
  // The new scene is in place before the old one is deleted, so destructors of the old objects
  // find an active scene.
  active_scene_ = std::make_unique<Scene>(name);
  old.reset();
  compact_components();
  // Called through a copy, so the function stays intact even if building the scene changes the
  // registry.
  SceneRegistry::Builder copy = *builder;
  copy(*active_scene_);
}

void Engine::post_message(std::string object_name, std::string method, MethodArg arg) {
  messages_.push_back({std::move(object_name), std::move(method), std::move(arg)});
}

void Engine::send_application_focus(bool focused) {
  for (std::size_t i = 0; i < components_.size(); ++i)
    if (Component* c = components_[i].get(); c && c->is_active_and_enabled())
      run_callback(*c, "on_application_focus", [c, focused] { c->on_application_focus(focused); });
}

void Engine::send_application_pause(bool paused) {
  for (std::size_t i = 0; i < components_.size(); ++i)
    if (Component* c = components_[i].get(); c && c->is_active_and_enabled())
      run_callback(*c, "on_application_pause", [c, paused] { c->on_application_pause(paused); });
}

// ---- shutdown -----------------------------------------------------------------------------

void Engine::shutdown() {
  if (shut_down_) return;
  for (std::size_t i = 0; i < components_.size(); ++i)
    if (Component* c = components_[i].get(); c && !c->destroy_called_)
      run_callback(*c, "on_application_quit", [c] { c->on_application_quit(); });
  // No delayed call may fire from here on.
  invokes_.clear();
  // Every object's destruction callbacks, the persistent scene's too, exactly once; then the
  // frames of their routines and tasks, while every host still lives.
  for (Scene* scene : {active_scene_.get(), persistent_scene_.get()})
    for (std::size_t i = 0; i < scene->roots().size(); ++i) run_destroy_callbacks(*scene->roots()[i]);
  // All are marked before the first frame is freed, so code run by a frame's destructor doesn't
  // count the others as running.
  for (std::size_t i = 0; i < routines_.size(); ++i) routines_[i]->finished = true;
  std::vector<std::unique_ptr<RunningRoutine>> routines = std::move(routines_);
  routines_.clear();
  for (auto& r : routines) {
    OwnerScope own(r->host ? &r->host->tasks_ : nullptr);
    while (!r->stack.empty()) r->stack.pop_back();
  }
  routines.clear();
  for (Scene* scene : {active_scene_.get(), persistent_scene_.get()})
    for (std::size_t i = 0; i < scene->roots().size(); ++i) destroy_frames_of_destroyed(scene->roots()[i].get());
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->on_shutdown();
  Prefs::flush_on_shutdown();
  // Withdrawn as the current pool before it stops, so the teardown that follows doesn't find a
  // stopped pool there.
  ThreadPool::set_current(nullptr);
  pool_->stop();
  main_context_->close();
  detail::destroy_suspended_tasks();
  timers_.clear();
  // The objects go only now, after their callbacks have run and their routine and task frames are
  // gone.
  active_scene_->roots_.clear();
  persistent_scene_->roots_.clear();
  components_.clear();
  updating_.clear();
  fixed_updating_.clear();
  late_updating_.clear();
  pending_start_.clear();
  shut_down_ = true;
  // Left alone if another context has been made current since.
  if (MainContext::current() == main_context_) MainContext::set_current(nullptr);
}

}  // namespace engine
