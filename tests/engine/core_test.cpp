/*
 * Steps an Engine frame by frame and checks what its components, routines, messages, scenes and
 * transforms do. A recording component and a recording system write the callbacks they get into
 * one journal, which the fixture points at its own list, so order is checked by comparing strings.
 * A typical test builds objects, clears the lines left by the setup, steps the engine and
 * compares. The frame rate is fixed at 50, so delays in seconds turn into known frame counts. The
 * Event tests at the end need no engine.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/event.h"
#include "engine/core/resources.h"
#include "engine/async/task.h"
#include "engine/support/log.h"

using namespace engine;

namespace {

// Null except between the fixture's SetUp and TearDown, and note then drops its text. Callbacks
// the engine may run while the fixture is being destroyed therefore leave no line.
std::vector<std::string>* journal = nullptr;

void note(const std::string& s) {
  if (journal) journal->push_back(s);
}

// Records every callback it receives.
class Recorder : public Component {
 public:
  // invoke and post_message find these handlers by the names registered here; the virtual
  // callbacks need no registration. A delayed invoke carries no text, so Say then writes a.Say:
  // with nothing after the colon.
  explicit Recorder(std::string tag) : tag_(std::move(tag)) {
    register_method("Ping", &Recorder::ping);
    register_method("Say", &Recorder::say);
  }
  void awake() override { note(tag_ + ".awake"); }
  void on_enable() override { note(tag_ + ".on_enable"); }
  void start() override { note(tag_ + ".start"); }
  void update() override { note(tag_ + ".update"); }
  void fixed_update() override { note(tag_ + ".fixed_update"); }
  void late_update() override { note(tag_ + ".late_update"); }
  void on_disable() override { note(tag_ + ".on_disable"); }
  void on_destroy() override { note(tag_ + ".on_destroy"); }
  void ping() { note(tag_ + ".Ping"); }
  void say(std::string text) { note(tag_ + ".Say:" + text); }

 private:
  std::string tag_;
};

class PhaseSystem : public System {
 public:
  void on_input() override { note("system.input"); }
  void on_fixed_step(float) override { note("system.fixed_step"); }
  void on_animation(float) override { note("system.animation"); }
  void on_render() override { note("system.render"); }
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    journal = &lines;
    engine.time().target_frame_rate = 50;  // one fixed step of 0.02 s a frame
  }
  void TearDown() override { journal = nullptr; }
  std::vector<std::string> lines;
  Engine engine;
};

// The tag is taken by value because the coroutine lives on after the caller's argument is gone.
// The body runs to its first yield inside start_routine, so with frames = 2 one line is written at
// once and the second on the next frame.
Routine note_each_frame(std::string tag, int frames) {
  for (int i = 0; i < frames; ++i) {
    note(tag + ".routine");
    co_yield nullptr;
  }
}

Routine note_end_of_frame(std::string tag) {
  co_yield EndOfFrame{};
  note(tag + ".end_of_frame");
}

}  // namespace

TEST_F(EngineTest, OneFrameRunsItsPhasesInTheDocumentedOrder) {
  PhaseSystem system;
  // The engine belongs to the fixture and outlives this local system, which it knows by pointer,
  // so the system has to be removed before the test body returns.
  engine.add_system(&system);
  Object* o = engine.create_object("A");
  auto* r = o->add_component<Recorder>("a");
  engine.step();  // first frame: start
  lines.clear();

  // A delay of 0 does not mean now: the call waits for the next frame and comes after update.
  r->invoke("Ping", 0);
  r->start_routine(note_each_frame("a", 2));
  r->start_routine(note_end_of_frame("a"));
  TaskCompletionSource<int> tcs;
  // The task is a parameter, not a capture: parameters are stored in the coroutine's frame, while
  // captures live in the lambda object, which is gone when this statement ends, before the
  // co_await resumes.
  [](Task<int> t) -> Task<void> {
    int v = co_await t;
    note("continuation " + std::to_string(v));
  }(tcs.task());
  tcs.set_result(7);
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "continuation 7"), lines.end()) << "never inline";
  engine.destroy(o);
  // Also drops the first a.routine line, written when the routine was started, so the list below
  // covers one frame only.
  lines.clear();

  engine.step();
  // Destruction was requested before this frame, yet the component still gets its phases;
  // on_disable and on_destroy come last.
  std::vector<std::string> expected = {
      "system.input", "a.fixed_update", "system.fixed_step", "a.update",
      "a.Ping",       "a.routine",      "system.animation",  "a.late_update",
      "system.render", "a.end_of_frame", "continuation 7",   "a.on_disable",
      "a.on_destroy",
  };
  EXPECT_EQ(lines, expected);
  engine.remove_system(&system);
}

// On an active object awake and on_enable run inside add_component, while start waits for the next
// frame and comes before the fixed step as well as update.
TEST_F(EngineTest, CreationCallbacksAndStartBeforeTheFirstUpdate) {
  Object* o = engine.create_object("A");
  o->add_component<Recorder>("a");
  EXPECT_EQ(lines, (std::vector<std::string>{"a.awake", "a.on_enable"}));
  lines.clear();
  engine.step();
  EXPECT_EQ(lines, (std::vector<std::string>{"a.start", "a.fixed_update", "a.update", "a.late_update"}));

  // Added on an inactive object: nothing until it becomes active.
  Object* hidden = engine.create_object("B");
  hidden->set_active(false);
  hidden->add_component<Recorder>("b");
  lines.clear();
  engine.step();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "b.awake"), 0);
  hidden->set_active(true);
  EXPECT_EQ(lines.back(), "b.on_enable");
  lines.clear();
  engine.step();
  // Index 0 matters: the older component is already running, yet its fixed_update must come after
  // b.start.
  EXPECT_EQ(lines[0], "b.start") << "enabled between frames: started before anything else reaches it";
}

TEST_F(EngineTest, HandleReadsNullAfterTheEndOfFrameDestructionEvenWhenTheSlotIsReused) {
  Object* o = engine.create_object("A");
  auto* r = o->add_component<Recorder>("a");
  Ref<Object> obj = o;
  Ref<Recorder> comp = r;
  engine.destroy(o);
  EXPECT_TRUE(obj) << "destruction waits for the end of the frame";
  engine.step();
  EXPECT_FALSE(obj);
  EXPECT_FALSE(comp);
  // Ten new objects make it likely that the freed slots are taken again. The old handles must stay
  // null and not begin to point at the newcomers.
  for (int i = 0; i < 10; ++i) engine.create_object("reuse")->add_component<Recorder>("r");
  EXPECT_FALSE(obj);
  EXPECT_FALSE(comp);
}

TEST_F(EngineTest, DelayedDestructionAndDestroyingAComponentAlone) {
  Object* o = engine.create_object("A");
  auto* r = o->add_component<Recorder>("a");
  auto* keep = o->add_component<Recorder>("k");
  Ref<Object> obj = o;
  engine.destroy(r);
  engine.step();
  EXPECT_EQ(o->get_components<Recorder>().size(), 1u);
  EXPECT_EQ(o->get_component<Recorder>(), keep);
  engine.destroy(o, 0.5f);
  // 24 x 0.02 = 0.48 s is short of the 0.5 s delay; one more step makes it 0.50 s and the object
  // goes at the end of that frame.
  engine.run_frames(24);  // 0.48 s
  EXPECT_TRUE(obj);
  engine.step();
  EXPECT_FALSE(obj);
}

TEST_F(EngineTest, CallbackOnADestroyedTargetDoesNothing) {
  Object* o = engine.create_object("A");
  auto* r = o->add_component<Recorder>("a");
  r->invoke("Ping", 1.0f);
  engine.post_message("A", "Ping");
  engine.destroy(o);
  engine.step();
  lines.clear();
  LogCapture log;
  // 60 frames are 1.2 s, which passes the 1 s delay of the pending Ping, so a call that outlived
  // its target would show.
  engine.run_frames(60);
  EXPECT_TRUE(lines.empty());
}

TEST_F(EngineTest, DelayedCallFiresOnTheFirstFrameWhoseTimeReachesItAndCancelRemovesEveryPendingCall) {
  Object* o = engine.create_object("A");
  auto* r = o->add_component<Recorder>("a");
  engine.step();
  double start = engine.time().time;
  r->invoke("Ping", 0.1f);  // 5 frames of 0.02 s
  std::vector<double> fired_at;
  lines.clear();
  for (int i = 0; i < 10; ++i) {
    engine.step();
    // Only the first frame with a Ping is kept, so the list has at most one entry and a size of 1
    // means that it fired.
    if (std::count(lines.begin(), lines.end(), "a.Ping") && fired_at.empty()) fired_at.push_back(engine.time().time);
  }
  ASSERT_EQ(fired_at.size(), 1u);
  EXPECT_NEAR(fired_at[0] - start, 0.1, 1e-6);

  r->invoke("Ping", 0.1f);
  r->invoke("Ping", 0.3f);
  r->invoke_repeating("Ping", 0.0f, 0.05f);
  r->invoke("Say", 0.1f);
  EXPECT_TRUE(r->is_invoking("Ping"));
  // Cancelling by name removes both single Ping calls and the repeating one but spares Say, so
  // is_invoking without a name still answers true.
  r->cancel_invoke("Ping");
  EXPECT_FALSE(r->is_invoking("Ping"));
  EXPECT_TRUE(r->is_invoking());
  lines.clear();
  // 30 frames are 0.6 s, longer than the longest delay of 0.3 s, so a surviving Ping would show
  // up.
  engine.run_frames(30);
  EXPECT_EQ(lines.end(), std::find(lines.begin(), lines.end(), "a.Ping"));
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "a.Say:"));
}

TEST_F(EngineTest, MessagesByNameReachANamedObjectOnTheNextFrame) {
  Object* o = engine.create_object("Receiver");
  o->add_component<Recorder>("a");
  o->add_component<Recorder>("b");
  engine.step();
  // The message is only queued here. The next step delivers it ahead of the fixed update, to both
  // recorders in the order they were attached.
  engine.post_message("Receiver", "Say", std::string("hello"));
  EXPECT_TRUE(lines.end() == std::find(lines.begin(), lines.end(), "a.Say:hello"));
  lines.clear();
  engine.step();
  EXPECT_EQ(lines[0], "a.Say:hello");
  EXPECT_EQ(lines[1], "b.Say:hello");

  LogCapture log;
  engine.post_message("Nobody", "Say", std::string("x"));
  engine.step();
  EXPECT_TRUE(log.contains("SendMessage: object Nobody not found!"));
}

TEST_F(EngineTest, RoutineStopsSilentlyWithItsHost) {
  Object* o = engine.create_object("A");
  auto* r = o->add_component<Recorder>("a");
  // 100 frames are far more than the test runs, so missing lines mean the routine was stopped and
  // had not simply finished.
  r->start_routine(note_each_frame("a", 100));
  engine.run_frames(3);
  o->set_active(false);
  lines.clear();
  engine.run_frames(3);
  o->set_active(true);
  engine.run_frames(3);
  EXPECT_EQ(0, std::count(lines.begin(), lines.end(), "a.routine")) << "deactivation stops it for good";

  Object* p = engine.create_object("B");
  auto* rb = p->add_component<Recorder>("b");
  rb->start_routine(note_each_frame("b", 100));
  engine.destroy(p);
  engine.step();
  lines.clear();
  engine.run_frames(3);
  EXPECT_EQ(0, std::count(lines.begin(), lines.end(), "b.routine"));
  // Covers both stopped routines: silence is not enough, the engine must also no longer count them
  // as running.
  EXPECT_EQ(engine.running_routine_count(), 0u);
}

namespace {
Routine inner(std::vector<std::string>& out) {
  out.push_back("inner.1");
  co_yield nullptr;
  out.push_back("inner.2");
}
Routine outer(std::vector<std::string>& out) {
  out.push_back("outer.1");
  // Yielding a routine runs it at once up to its own first yield; this one stays suspended until
  // the inner one ends.
  co_yield inner(out);
  out.push_back("outer.2");
  co_yield WaitSeconds{0.1f};
  out.push_back("outer.3");
  // The condition flips on each call: true, then false. If the result at the yield were ignored
  // and the condition asked again a frame later, it would read false and outer.4 would come late.
  bool flag = false;
  co_yield WaitUntil{[&] { return flag = !flag; }};  // already true when yielded: goes on at once
  out.push_back("outer.4");
}
}  // namespace

TEST_F(EngineTest, NestedRoutineRunsToItsEndBeforeTheOuterOneResumes) {
  Object* o = engine.create_object("A");
  auto* r = o->add_component<Recorder>("a");
  std::vector<std::string> out;
  r->start_routine(outer(out));
  EXPECT_EQ(out, (std::vector<std::string>{"outer.1", "inner.1"}));
  engine.step();
  EXPECT_EQ(out, (std::vector<std::string>{"outer.1", "inner.1", "inner.2", "outer.2"}));
  // 4 x 0.02 = 0.08 s is still below the 0.1 s wait, so no line is added yet.
  engine.run_frames(4);
  EXPECT_EQ(out.size(), 4u);
  engine.step();  // 0.1 s reached
  EXPECT_EQ(out, (std::vector<std::string>{"outer.1", "inner.1", "inner.2", "outer.2", "outer.3", "outer.4"}));
}

TEST_F(EngineTest, RoutinesStartAndStopByName) {
  struct Host : Component {
    int ticks = 0;
    Host() { register_routine("Tick", &Host::tick); }
    Routine tick() {
      for (;;) {
        ++ticks;
        co_yield nullptr;
      }
    }
  };
  auto* h = engine.create_object("H")->add_component<Host>();
  h->start_routine("Tick");
  // Starting the same name again adds a second instance and does not replace the first. Each ticks
  // once when started, 2 in all, and once in each of two frames: 2 + 4 = 6. Stopping by name then
  // ends both.
  h->start_routine("Tick");
  engine.run_frames(2);
  EXPECT_EQ(h->ticks, 6);
  h->stop_routine("Tick");
  engine.run_frames(2);
  EXPECT_EQ(h->ticks, 6);
}

TEST_F(EngineTest, ScaledAndRealTime) {
  // 50 frames of 0.02 s make 1 s of real time but 0.5 s of scaled time. A scale of 0 freezes the
  // scaled clock while frames still run.
  engine.time().time_scale = 0.5f;
  engine.run_frames(50);
  EXPECT_NEAR(engine.time().time, 0.5, 1e-4);
  EXPECT_NEAR(engine.time().realtime, 1.0, 1e-9);
  EXPECT_EQ(engine.time().frame_count, 50);
  engine.time().time_scale = 0;
  engine.run_frames(5);
  EXPECT_NEAR(engine.time().time, 0.5, 1e-4);
}

TEST_F(EngineTest, ShutdownRunsEveryDestructionCallbackOnce) {
  Object* a = engine.create_object("A");
  a->add_component<Recorder>("a");
  a->create_child("child")->add_component<Recorder>("c");
  Object* p = engine.create_object("P");
  p->add_component<Recorder>("p");
  engine.keep_across_loads(p);
  engine.destroy(a);  // pending when the engine shuts down
  engine.step();
  engine.create_object("A2")->add_component<Recorder>("a2");
  // The step above has already destroyed the first object and written its on_destroy. With that
  // line cleared, a count of 0 below means shutdown did not run it again.
  lines.clear();
  engine.shutdown();
  engine.shutdown();
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "p.on_destroy"));
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "a2.on_destroy"));
  EXPECT_EQ(0, std::count(lines.begin(), lines.end(), "a.on_destroy")) << "ran already at its destruction";
}

TEST_F(EngineTest, SceneLoadsKeepPersistentObjects) {
  SceneRegistry::add("Test.One", [](Scene& s) { s.create("one")->add_component<Recorder>("one"); });
  SceneRegistry::add("Test.Two", [](Scene& s) { s.create("two")->add_component<Recorder>("two"); });
  engine.load_scene("Test.One");
  Object* keep = engine.create_object("keep");
  engine.keep_across_loads(keep);
  EXPECT_NE(engine.find("one"), nullptr);
  // This only requests the load, so the old scene stays searchable until the next step swaps the
  // two.
  SceneLoad load = engine.load_scene_async("Test.Two");
  EXPECT_FALSE(load.is_done());
  EXPECT_NE(engine.find("one"), nullptr);
  engine.step();
  EXPECT_TRUE(load.is_done());
  EXPECT_EQ(engine.find("one"), nullptr);
  EXPECT_NE(engine.find("two"), nullptr);
  EXPECT_EQ(engine.find("keep"), keep);
  EXPECT_EQ(engine.active_scene().name(), "Test.Two");
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "one.on_destroy"));
}

TEST_F(EngineTest, LookupByNameTagChildIndexAndChildName) {
  Object* root = engine.create_object("Root");
  Object* a = root->create_child("A");
  Object* b = root->create_child("B");
  Object* deep = b->create_child("Deep");
  deep->set_tag("Player");
  EXPECT_EQ(root->child(1), b);
  EXPECT_EQ(root->child(2), nullptr);
  EXPECT_EQ(root->find_child("B/Deep"), deep);
  EXPECT_EQ(root->transform().find("A"), &a->transform());
  // A bare name matches at any depth, while a name with slashes is a path, read from the top here
  // and from the object itself in find_child.
  EXPECT_EQ(engine.find("Deep"), deep);
  EXPECT_EQ(engine.find("Root/B/Deep"), deep);
  EXPECT_EQ(engine.find_with_tag("Player"), deep);
  b->set_active(false);
  EXPECT_EQ(engine.find("Deep"), nullptr) << "inactive objects are not found";
  EXPECT_EQ(root->find_child("B/Deep"), deep) << "child lookup finds inactive children";

  // The template places the new object itself, under the given parent or as a root when that is
  // null, and returns the outer object with its child already attached.
  Resources::add_template("Test.Box", [](Object* parent) {
    Object* o = parent ? parent->create_child("Box") : Engine::get().create_object("Box");
    o->create_child("Lid");
    return o;
  });
  Object* box = Resources::instantiate("Test.Box", a);
  EXPECT_EQ(box->parent(), a);
  EXPECT_NE(box->find_child("Lid"), nullptr);
  LogCapture log;
  EXPECT_EQ(Resources::instantiate("Test.Missing"), nullptr);
  EXPECT_FALSE(log.texts(LogLevel::Error).empty());
}

TEST_F(EngineTest, TransformsComposeThroughTheHierarchy) {
  Object* parent = engine.create_object("P");
  parent->transform().set_local_position({1, 2, 3});
  parent->transform().set_local_euler_angles({0, 90, 0});
  parent->transform().set_local_scale({2, 2, 2});
  Object* child = parent->create_child("C");
  child->transform().set_local_position({1, 0, 0});
  // Scale comes first, then rotation, then translation: (1,0,0) becomes (2,0,0), turns to
  // (0,0,-2), and adding (1,2,3) gives (1,2,1).
  glm::vec3 p = child->transform().position();
  EXPECT_NEAR(p.x, 1, 1e-5);
  EXPECT_NEAR(p.y, 2, 1e-5);
  EXPECT_NEAR(p.z, 1, 1e-5);  // +x turned 90 degrees about y points to -z
  child->transform().set_position({0, 0, 0});
  EXPECT_NEAR(glm::length(child->transform().position()), 0, 1e-5);
  glm::vec3 e = parent->transform().euler_angles();
  EXPECT_NEAR(e.y, 90, 1e-3);
  // Detaching keeps the world position, so the local one is worked out anew. Kept as it was, it
  // would put the child at (1.5,-1,-0.5).
  child->set_parent(nullptr);
  EXPECT_NEAR(glm::length(child->transform().position()), 0, 1e-5);
}

namespace {
// Works the answer out afresh from each object's own flag up to the root, as a plain reference for
// active_in_hierarchy. One inactive ancestor is enough for false.
bool walk_active(const Object& o) {
  for (const Object* p = &o; p; p = p->parent())
    if (!p->active_self()) return false;
  return true;
}

// Notes what a grandchild's activity reads while its parent's callbacks run.
class ActivityProbe : public Component {
 public:
  explicit ActivityProbe(Object* watched) : watched(watched) {}
  Object* watched;
  void on_enable() override { note(std::string("enable sees ") + (watched->active_in_hierarchy() ? "active" : "inactive")); }
  void on_disable() override { note(std::string("disable sees ") + (watched->active_in_hierarchy() ? "active" : "inactive")); }
};
}  // namespace

TEST_F(EngineTest, ActiveInHierarchyFollowsActivationReparentingAndNewChildren) {
  std::vector<Object*> all;
  for (int r = 0; r < 3; ++r) {
    Object* root = engine.create_object("R" + std::to_string(r));
    all.push_back(root);
    for (int c = 0; c < 3; ++c) all.push_back(root->create_child("C"));
  }
  // A fixed seed repeats the same sequence on each run, so a failing step can be reproduced. The
  // product wraps as unsigned arithmetic, and the low 16 bits are dropped because they repeat
  // quickly in such a generator. From seed 7 the first draw is 52332, and 52332 % 12 = 0 picks R0.
  unsigned seed = 7;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int step = 0; step < 400; ++step) {
    Object* o = all[next(static_cast<unsigned>(all.size()))];
    // New children stop at 40 objects, after which the last case does nothing. No object is
    // destroyed in this test, so the pointers in the list stay valid.
    switch (next(4)) {
      case 0: o->set_active(!o->active_self()); break;
      case 1: o->set_parent(all[next(static_cast<unsigned>(all.size()))]); break;  // cycles are refused
      case 2: o->set_parent(nullptr); break;
      default:
        if (all.size() < 40) all.push_back(o->create_child("N"));
    }
    for (Object* x : all) ASSERT_EQ(x->active_in_hierarchy(), walk_active(*x)) << "step " << step << " on " << x->name();
  }

  // Callbacks of an object being (de)activated already see its whole subtree's new state.
  Object* top = engine.create_object("Top");
  Object* grandchild = top->create_child("Mid")->create_child("Leaf");
  top->add_component<ActivityProbe>(grandchild);
  lines.clear();
  top->set_active(false);
  top->set_active(true);
  EXPECT_EQ(lines, (std::vector<std::string>{"disable sees inactive", "enable sees active"}));
}

namespace {
class UpdateOnly : public Component {
 public:
  int updates = 0;
  void update() override { ++updates; }
};
class LateOnDerived : public UpdateOnly {
 public:
  int lates = 0;
  void late_update() override { ++lates; }
};
class Marker : public Component {};
}  // namespace

TEST_F(EngineTest, PerFrameCallbacksStillReachOverridesBesideEmptyOnes) {
  Object* o = engine.create_object("O");
  auto* plain = o->add_component<UpdateOnly>();
  auto* derived = o->add_component<LateOnDerived>();
  engine.run_frames(5);
  EXPECT_EQ(plain->updates, 5);
  EXPECT_EQ(derived->updates, 5);
  EXPECT_EQ(derived->lates, 5);
  // The two frames spent disabled do not count: 5 + 3 = 8 for both counters.
  derived->set_enabled(false);
  engine.run_frames(2);
  derived->set_enabled(true);
  engine.run_frames(3);
  EXPECT_EQ(derived->updates, 8);
  EXPECT_EQ(derived->lates, 8);
}

TEST_F(EngineTest, UpdatesKeepAttachOrderWhileComponentsLeaveAndJoinThePass) {
  // Attaches a recorder on its first update, and throws on every one after.
  class Adder : public Component {
   public:
    int calls = 0;
    void update() override {
      if (calls++ == 0) object().add_component<Recorder>("joined");
      else throw std::runtime_error("update failed");
    }
  };
  Object* a = engine.create_object("A");
  a->add_component<Marker>();
  a->add_component<Recorder>("a");
  auto* adder = a->add_component<Adder>();
  Object* b = engine.create_object("B");
  b->add_component<Marker>();
  auto* rb = b->add_component<Recorder>("b");
  engine.create_object("C")->add_component<Recorder>("c");
  auto updates = [&] {
    std::vector<std::string> out;
    // The dot matters: a.fixed_update and a.late_update end in _update and are left out.
    for (auto& l : lines)
      if (l.ends_with(".update")) out.push_back(l);
    lines.clear();
    return out;
  };
  engine.step();
  // The recorder attached during this pass waits for the next one. There it comes last although it
  // sits on the first object: attach time sets the order, not the object.
  EXPECT_EQ(updates(), (std::vector<std::string>{"a.update", "b.update", "c.update"}));
  engine.step();
  EXPECT_EQ(updates(), (std::vector<std::string>{"a.update", "b.update", "c.update", "joined.update"}));
  engine.destroy(rb);  // gone at the end of the frame
  // The first of these frames still updates b, as destruction waits for its end. The exception
  // thrown in each frame does not keep later components from updating.
  engine.run_frames(2);
  EXPECT_EQ(updates(), (std::vector<std::string>{"a.update", "b.update", "c.update", "joined.update", "a.update", "c.update",
                                                 "joined.update"}));
  EXPECT_EQ(adder->calls, 4);  // a throwing update is called again each frame
}

TEST_F(EngineTest, ComponentsWaitingToStartStartOnTheFrameAfterTheyBecomeReady) {
  Object* hidden = engine.create_object("Hidden");
  hidden->set_active(false);
  hidden->add_component<Recorder>("inactive");
  Object* shown = engine.create_object("Shown");
  auto* off = shown->add_component<Recorder>("disabled");
  off->set_enabled(false);
  engine.run_frames(3);
  lines.clear();
  hidden->set_active(true);
  engine.step();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "inactive.start"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "disabled.start"), 0);
  engine.run_frames(2);
  // Start and the first update fall in the same frame, so one step brings both counts to 1.
  off->set_enabled(true);
  engine.step();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "disabled.start"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "disabled.update"), 1);

  // A component attached by a start callback, while others still wait, starts too.
  class Spawner : public Component {
   public:
    void start() override { object().add_component<Recorder>("spawned"); }
  };
  Object* later = engine.create_object("Later");
  later->set_active(false);
  later->add_component<Recorder>("waiting");
  shown->add_component<Spawner>();
  // One recorder stays unstarted on its inactive object while a start callback attaches another. A
  // count of 1 means the new one was neither missed nor started twice.
  engine.run_frames(2);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "spawned.start"), 1);
}

TEST_F(EngineTest, FindObjectOfTypeIsTheFirstActiveDepthFirstThenThePersistentScene) {
  Object* a = engine.create_object("A");
  Object* hidden = a->create_child("Hidden");
  Object* under_hidden = hidden->create_child("Under");
  Object* b = engine.create_object("B");
  Object* keep = engine.create_object("Keep");
  engine.keep_across_loads(keep);
  auto* m_under = under_hidden->add_component<Marker>();
  auto* m_keep = keep->add_component<Marker>();
  hidden->set_active(false);
  // The first marker is hidden by its inactive parent and B has none yet, so the search goes on to
  // the persistent scene.
  EXPECT_EQ(engine.find_object_of_type<Marker>(), m_keep);
  EXPECT_EQ(engine.find_object_of_type<Marker>(true), m_under);
  auto* m_b = b->add_component<Marker>();
  EXPECT_EQ(engine.find_object_of_type<Marker>(), m_b);
  // Position decides, not age: m_b comes before m_keep although it was attached later.
  EXPECT_EQ(engine.find_objects_of_type<Marker>(), (std::vector<Marker*>{m_b, m_keep}));
  EXPECT_EQ(engine.find_objects_of_type<Marker>(true), (std::vector<Marker*>{m_under, m_b, m_keep}));
}

TEST(Events, HandlersAddRemoveAndRemovalWhileRaised) {
  Event<int> ev;
  ev.raise(1);  // nobody listens: nothing happens
  std::vector<std::string> got;
  std::uint64_t second = 0;
  // The id is captured by reference because it is known only when the next add returns. During
  // raise(2) this handler removes the one after it and adds another; neither is called in that
  // raise, so only "first 2" is recorded.
  ev.add([&](int v) {
    got.push_back("first " + std::to_string(v));
    ev.remove(second);
    ev.add([&](int w) { got.push_back("late " + std::to_string(w)); });
  });
  second = ev.add([&](int v) { got.push_back("second " + std::to_string(v)); });
  ev.raise(2);
  EXPECT_EQ(got, (std::vector<std::string>{"first 2"}));
  {
    Subscription s = ev.subscribe([&](int v) { got.push_back("scoped " + std::to_string(v)); });
    ev.raise(3);
  }
  got.clear();
  Event<int> other;
  ev.clear();
  ev.raise(4);
  EXPECT_TRUE(got.empty());
}

TEST(Events, SubscriptionOutlivingItsEventIsHarmless) {
  Subscription s;
  {
    Event<> ev;
    s = ev.subscribe([] {});
  }
  // The event is already destroyed, so reset must not reach into it. There is no value to compare;
  // getting to the end is the result.
  s.reset();
  SUCCEED();
}
