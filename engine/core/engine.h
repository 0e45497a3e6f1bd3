#pragma once
// The engine: one frame loop that runs every scene's components in a fixed order.
//
// One frame, in order (components made since the last frame start first of all):
//   1. Input      - systems read their drivers; queued messages reach their objects
//   2. FixedStep  - as many fixed steps as the elapsed time calls for: fixed_update callbacks,
//                   then each system's fixed step (physics, then trigger and contact callbacks)
//   3. Start      - start() of components that have not started yet
//   4. Update     - update() callbacks
//   5. Routines   - due delayed calls, then frame routines waiting for the frame or for time
//   6. Animation  - each system's animation step (animators and their events)
//   7. LateUpdate - late_update() callbacks, then each system's render step
//   8. EndOfFrame - routines waiting for the end of the frame
//   9. Continuations - due task timers, then work queued on the main-thread context
//  10. Destruction - objects and components whose destruction is due; pending scene loads
//
// Lifetimes: the routines a component hosts and the tasks it starts (see engine/async/owner.h)
// are its own. Destroying it (or its object, its scene, the engine) runs its destruction
// callbacks, then destroys those frames while it still lives, then frees it.
//
// Faults: an error thrown by a component callback (lifecycle, physics, pointer, delayed call,
// message, routine step) is logged with the object's and component's names; the component
// stays as it was (it is not disabled) and the frame goes on through every phase. A routine
// that throws ends. A routine whose wait is satisfied at once resumes at most
// kMaxRoutineResumesPerFrame times in a frame, then goes on in the next frame.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/async/routine.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"

namespace engine {

class MainContext;
class ThreadPool;

enum class Phase { Idle, Input, FixedStep, Start, Update, Routines, Animation, LateUpdate, EndOfFrame, Continuations, Destruction };
const char* phase_name(Phase phase);

// An engine service that takes part in the frame (physics, animation, input, rendering).
class System {
 public:
  virtual ~System() = default;
  virtual void on_input() {}
  virtual void on_fixed_step(float /*dt*/) {}
  virtual void on_animation(float /*dt*/) {}
  virtual void on_render() {}
  virtual void on_object_destroyed(Object& /*object*/) {}
  virtual void on_shutdown() {}
};

struct TimeState {
  float delta_time = 0;             // scaled; the fixed step inside fixed steps
  float unscaled_delta_time = 0;
  float time_scale = 1;
  float fixed_delta_time = 0.02f;
  float maximum_delta_time = 1.0f / 3.0f;
  double time = 0;                  // scaled game time since start
  double unscaled_time = 0;
  double fixed_time = 0;
  double realtime = 0;              // real time since start (virtual in headless runs)
  std::int64_t frame_count = 0;
  int target_frame_rate = -1;
  bool in_fixed_step = false;
};

// Static reads of the running engine's time.
struct Time {
  static float delta_time();
  static float unscaled_delta_time();
  static float fixed_delta_time();
  static double time();
  static double unscaled_time();
  static double realtime();
  static float time_scale();
  static void set_time_scale(float scale);
  static std::int64_t frame_count();
  static int target_frame_rate();
  static void set_target_frame_rate(int fps);
};

struct EngineSettings {
  bool virtual_clock = true;          // headless runs and tests: time advances a fixed step a frame
  double virtual_frame_seconds = 1.0 / 60.0;  // used while no target frame rate is set
  unsigned pool_threads = 2;
};

// An asynchronous scene load: done on a later frame.
class SceneLoad {
 public:
  bool is_done() const { return state_ && state_->done; }
  float progress() const { return is_done() ? 1.0f : 0.0f; }
  struct State {
    std::string name;
    bool done = false;
    std::int64_t requested_frame = 0;
    std::vector<std::function<void()>> on_done;
  };
  explicit SceneLoad(std::shared_ptr<State> s = nullptr) : state_(std::move(s)) {}
  void on_completed(std::function<void()> fn);
  std::shared_ptr<State> state() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

class Engine {
 public:
  static constexpr int kMaxRoutineResumesPerFrame = 1000;

  explicit Engine(EngineSettings settings = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Safe to read from any thread.
  static Engine* instance() { return instance_.load(std::memory_order_acquire); }
  static Engine& get();

  // Frames.
  void step();
  void run_frames(int frames);
  void run_seconds(double seconds);  // real (virtual) seconds
  bool run_until(const std::function<bool()>& done, int max_frames);
  void run();  // until a quit is requested
  void request_quit() { quit_requested_ = true; }
  bool quit_requested() const { return quit_requested_; }
  // Orderly end: every object's destruction callbacks, persistent ones included, run once.
  void shutdown();
  bool is_shut_down() const { return shut_down_.load(std::memory_order_acquire); }

  TimeState& time() { return time_; }
  Phase phase() const { return phase_; }

  // Scenes and objects.
  Scene& active_scene() { return *active_scene_; }
  Scene& persistent_scene() { return *persistent_scene_; }
  Object* create_object(std::string name, Object* parent = nullptr);
  void keep_across_loads(Object* object);
  void destroy(Object* object, float delay = 0);
  void destroy(Component* component, float delay = 0);
  Object* find(std::string_view name_or_path) const;
  Object* find_with_tag(std::string_view tag) const;
  std::vector<Object*> find_all_with_tag(std::string_view tag) const;
  template <class T>
  T* find_object_of_type(bool include_inactive = false) const {
    T* found = nullptr;
    // An inactive object's children are inactive too: the walk leaves them out.
    visit_objects([&](Object& o) {
      if (!include_inactive && !o.active_in_hierarchy()) return false;
      found = o.get_component<T>();
      return true;
    }, [&] { return found != nullptr; });
    return found;
  }
  template <class T>
  std::vector<T*> find_objects_of_type(bool include_inactive = false) const {
    std::vector<T*> out;
    visit_objects([&](Object& o) {
      if (!include_inactive && !o.active_in_hierarchy()) return false;
      for (T* t : o.get_components<T>()) out.push_back(t);
      return true;
    }, [] { return false; });
    return out;
  }
  void for_each_object(const std::function<void(Object&)>& visit) const;

  // Loads a registered scene: at once when called outside a frame, else at the end of this
  // frame. The async form loads at the end of the next frame.
  void load_scene(std::string_view name);
  SceneLoad load_scene_async(std::string_view name);

  // A message by method name to a named object, delivered at the next frame's input phase.
  void post_message(std::string object_name, std::string method, MethodArg arg = {});

  // Application focus and pause, sent to every component.
  void send_application_focus(bool focused);
  void send_application_pause(bool paused);

  MainContext& main_context() { return *main_context_; }
  std::shared_ptr<MainContext> main_context_ptr() const { return main_context_; }
  ThreadPool& pool() { return *pool_; }

  void add_system(System* system);
  void remove_system(System* system);

  // Shapes the virtual clock's real-time step: called at the start of each frame with the
  // planned step, returns the step to take (the network layer waits on its sockets here).
  // One pacer at a time; an empty function removes it.
  void set_frame_pacer(std::function<double(double)> pacer) { frame_pacer_ = std::move(pacer); }

  // Timers on the real clock, fired in the continuations phase (task delays use them).
  std::uint64_t add_timer(double seconds, std::function<void()> fire);
  void cancel_timer(std::uint64_t id);

  // Used by components.
  void component_attached(Component* component);
  void schedule_invoke(Component* host, std::string_view method, float delay, float rate);
  void cancel_invokes(const Component* host, std::string_view method, bool all);
  bool has_invoke(const Component* host, std::string_view method, bool any) const;
  RoutineId start_routine(Component* host, Routine routine, std::string name);
  void stop_routines(const Component* host, std::string_view name, RoutineId id, bool all);
  void stop_routines_of_object(const Object& object);
  std::size_t running_routine_count() const;

 private:
  struct RunningRoutine;
  struct PendingInvoke;
  struct PendingDestroy;
  struct Timer;
  struct QueuedMessage;

  void begin_frame_time();
  void run_phase_input();
  void run_fixed_steps();
  void run_starts();
  void run_invokes();
  void run_routines(bool end_of_frame);
  void run_continuations();
  void run_destruction();
  void compact_components();
  bool advance_routine(RunningRoutine& routine);
  // Every object of both scenes depth first, as for_each_object; `visit` returns false to
  // leave the object's children out, `done` true to end the walk.
  template <class Visit, class Done>
  void visit_objects(Visit&& visit, Done&& done) const {
    for (const Scene* scene : {active_scene_.get(), persistent_scene_.get()})
      for (std::size_t i = 0; i < scene->roots().size() && !done(); ++i) visit_subtree(*scene->roots()[i], visit, done);
  }
  template <class Visit, class Done>
  static void visit_subtree(Object& o, Visit& visit, Done& done) {
    if (!visit(o)) return;
    for (std::size_t i = 0; i < o.children().size() && !done(); ++i) visit_subtree(*o.children()[i], visit, done);
  }
  // Runs `f(component)` for every started, live, active and enabled component of `list`,
  // guarded, in attach order. A component found gone or with the empty base callback (`lacks`)
  // leaves the list: it is not looked at again.
  template <class F>
  void each_started_component(std::vector<Ref<Component>>& list, const char* callback, std::uint8_t lacks, F&& f);
  void destroy_object_now(Object* object);
  void destroy_component_now(Component* component);
  void destroy_frames_of_destroyed(Object* subtree);
  void run_destroy_callbacks(Object& object);
  void perform_scene_load(const std::string& name);
  void wait_for_wall_clock();

  static std::atomic<Engine*> instance_;
  EngineSettings settings_;
  TimeState time_;
  Phase phase_ = Phase::Idle;
  bool quit_requested_ = false;
  std::atomic<bool> shut_down_{false};
  std::uint64_t phase_sequence_ = 0;
  std::chrono::steady_clock::time_point wall_start_;
  std::chrono::steady_clock::time_point last_frame_wall_;

  std::unique_ptr<Scene> persistent_scene_;
  std::unique_ptr<Scene> active_scene_;
  std::vector<Ref<Component>> components_;
  // components_ is cleared of gone components once it has grown to twice its size after the
  // last clearing (the per-frame lists below drop theirs as they meet them).
  std::size_t components_compacted_ = 0;
  // The components whose update, fixed_update and late_update may still do something.
  std::vector<Ref<Component>> updating_, fixed_updating_, late_updating_;
  std::vector<Ref<Component>> pending_start_;
  // How many components the last pass over the waiting list left waiting, and
  // detail::activation_changes when it began.
  std::size_t starts_waiting_ = 0;
  std::uint64_t starts_checked_at_ = 0;
  std::vector<PendingInvoke> invokes_;
  std::vector<std::unique_ptr<RunningRoutine>> routines_;
  RunningRoutine* resuming_routine_ = nullptr;  // the routine whose frame runs now
  std::vector<PendingDestroy> pending_destroy_;
  std::vector<Timer> timers_;
  std::vector<QueuedMessage> messages_;
  std::vector<System*> systems_;
  std::vector<std::shared_ptr<SceneLoad::State>> scene_loads_;
  std::string pending_scene_load_;
  std::uint64_t next_id_ = 1;
  std::uint64_t invoke_sequence_ = 0;
  std::shared_ptr<MainContext> main_context_;
  std::unique_ptr<ThreadPool> pool_;
  std::function<double(double)> frame_pacer_;
};

// Shorthands on the running engine.
inline void destroy(Object* object, float delay = 0) { Engine::get().destroy(object, delay); }
inline void destroy(Component* component, float delay = 0) { Engine::get().destroy(component, delay); }
inline Object* find_object(std::string_view name) { return Engine::get().find(name); }
inline Object* create_object(std::string name, Object* parent = nullptr) {
  return Engine::get().create_object(std::move(name), parent);
}

}  // namespace engine
