/*
 * Drives animators through a real engine and checks which state they are in, how far it has run
 * and which event methods were called. The tests build a controller in code, put it on an object
 * and step frames, so expected times are the number of frames times 0.02 s unless a test sets
 * another rate. Components on the object write their calls to a journal that the fixture points at
 * its own list, and the tests compare that list with the expected calls in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/anim/animator_controller.h"
#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/support/log.h"

using namespace engine;

namespace {

// Null outside a running test, which makes note() drop the text. Components are created by the
// engine and reach the fixture's list only through this pointer.
std::vector<std::string>* journal = nullptr;
void note(const std::string& s) {
  if (journal) journal->push_back(s);
}

// Receives animation events by name.
class Receiver : public Component {
 public:
  // The registered names are what add_event refers to; an event whose name no component registers
  // logs an error instead of calling anything.
  explicit Receiver(std::string tag) : tag_(std::move(tag)) {
    register_method("InsKey", &Receiver::ins_key);
    register_method("AutoClose", &Receiver::auto_close);
  }
  void ins_key() { note(tag_ + ".InsKey@" + std::to_string(Engine::get().time().frame_count)); }
  void auto_close(int i) { note(tag_ + ".AutoClose(" + std::to_string(i) + ")"); }

 private:
  std::string tag_;
};

class AnimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    journal = &lines;
    engine.time().target_frame_rate = 50;  // 0.02 s a frame
  }
  // Cleared before the fixture's members go, so no later note can reach a list that no longer
  // exists.
  void TearDown() override { journal = nullptr; }
  Animator* animated(std::shared_ptr<AnimatorController> controller, const std::string& name = "obj") {
    Object* o = engine.create_object(name);
    auto* a = o->add_component<Animator>();
    a->set_controller(std::move(controller));
    return a;
  }
  std::vector<std::string> lines;
  Engine engine;
};

TEST_F(AnimTest, StateInfoGivesLengthAndNormalizedTime) {
  auto c = std::make_shared<AnimatorController>("popup");
  c->add_state("Idle", 1.0f, true);
  c->add_state("FadeIn", 0.5f).speed = 2.0f;
  Animator* a = animated(c);
  EXPECT_EQ(a->current_state_info().name, "Idle") << "the first state is the default";
  engine.run_frames(25);
  EXPECT_NEAR(a->current_state_info().normalized_time, 0.5f, 1e-4f);
  EXPECT_FLOAT_EQ(a->current_state_info().length, 1.0f);

  a->play("FadeIn");
  EXPECT_TRUE(a->current_state_info().is_name("FadeIn"));
  EXPECT_FLOAT_EQ(a->current_state_info().length, 0.25f) << "length at the state's speed";
  // Five frames are 0.1 s; against the length of 0.25 s that is 0.4. The length is 0.5 s divided
  // by the state's speed of 2.
  engine.run_frames(5);
  EXPECT_NEAR(a->current_state_info().normalized_time, 0.4f, 1e-4f);
  a->play("FadeIn");  // already playing: goes on
  EXPECT_NEAR(a->current_state_info().normalized_time, 0.4f, 1e-4f);
  a->play("FadeIn", 0.0f);  // from the start
  EXPECT_FLOAT_EQ(a->current_state_info().normalized_time, 0.0f);
  a->set_speed(0.5f);
  // 0.1 s at half speed moves the state by 0.05 s, and 0.05 / 0.25 is 0.2. The animator's speed
  // multiplies with the state's own.
  engine.run_frames(5);
  EXPECT_NEAR(a->current_state_info().normalized_time, 0.2f, 1e-4f) << "the animator's speed scales time";

  LogCapture log;
  a->play("Nope");
  EXPECT_TRUE(a->current_state_info().is_name("FadeIn"));
  EXPECT_EQ(log.texts(LogLevel::Warning).size(), 1u);
}

TEST_F(AnimTest, EndOfStateEventCallsTheMethodOncePerPass) {
  auto c = std::make_shared<AnimatorController>("key");
  c->add_state("Idle", 1.0f);
  c->add_state("pick", 0.1f);
  c->add_state("spin", 0.1f, true);
  c->add_event("pick", 0.1f, "InsKey");
  c->add_event("spin", 0.1f, "InsKey");
  Animator* a = animated(c, "Key");
  a->object().add_component<Receiver>("a");
  a->object().add_component<Receiver>("b");

  a->play("pick");
  EXPECT_TRUE(a->is_playing("pick"));
  // 20 frames are 0.4 s, four times the state's length. The state stays current after its end and
  // its normalized time goes past 1, but the event must not fire again.
  engine.run_frames(20);
  EXPECT_FALSE(a->is_playing("pick")) << "ran out";
  // 0.1 s at 0.02 s a frame ends in frame 5; every receiver gets it once.
  EXPECT_EQ(lines, (std::vector<std::string>{"a.InsKey@5", "b.InsKey@5"}));
  EXPECT_GT(a->current_state_info().normalized_time, 1.0f);

  lines.clear();
  a->play("spin");  // loops: once each pass
  // play() comes after frame 20, so passes of five frames end at 25, 30 and 35. The event sits
  // exactly on the loop point, where it could be missed or called twice.
  engine.run_frames(15);
  EXPECT_EQ(lines, (std::vector<std::string>{"a.InsKey@25", "b.InsKey@25", "a.InsKey@30", "b.InsKey@30", "a.InsKey@35",
                                             "b.InsKey@35"}));
}

TEST_F(AnimTest, EventsPassTheirArgumentAndReportAMissingReceiver) {
  auto c = std::make_shared<AnimatorController>("results");
  c->add_state("Show", 0.04f);
  c->add_event("Show", 0.0f, "AutoClose", 3);
  c->add_event("Show", 0.04f, "NoSuchMethod");
  Animator* a = animated(c, "GameOver");
  a->object().add_component<Receiver>("r");
  LogCapture log;
  engine.run_frames(3);
  EXPECT_EQ(lines, (std::vector<std::string>{"r.AutoClose(3)"}));
  EXPECT_EQ(log.texts(LogLevel::Error).size(), 1u);
}

// Plays another state from inside an event.
class Switcher : public Component {
 public:
  Switcher() {
    register_method("Jump", [this](const MethodArg&) {
      note("Jump");
      object().get_component<Animator>()->play("Other");
    });
    register_method("Late", [](const MethodArg&) { note("Late"); });
  }
};

TEST_F(AnimTest, EventThatChangesStateStopsTheRestOfTheOldStatesEvents) {
  auto c = std::make_shared<AnimatorController>("switch");
  c->add_state("First", 0.1f);
  c->add_state("Other", 1.0f);
  c->add_event("First", 0.02f, "Jump");
  c->add_event("First", 0.03f, "Late");
  Animator* a = animated(c);
  a->object().add_component<Switcher>();
  // A frame of 0.1 s passes both 0.02 s and 0.03 s. Jump runs first and plays Other, so Late,
  // which belongs to the state just left, must not run even though its time has been crossed.
  engine.time().target_frame_rate = 10;  // one frame crosses both events
  engine.step();
  EXPECT_EQ(lines, (std::vector<std::string>{"Jump"}));
  EXPECT_TRUE(a->current_state_info().is_name("Other"));
}

std::shared_ptr<AnimatorController> panel_controller() {
  auto c = std::make_shared<AnimatorController>("panel");
  c->add_state("Hidden", 1.0f, true);
  c->add_state("Shown", 1.0f, true);
  c->add_state("Pop", 0.2f);
  c->add_bool("show");
  c->add_trigger("pop");
  c->add_transition("Hidden", "Shown").conditions.push_back({"show", ConditionMode::If, 0});
  c->add_transition("Shown", "Hidden").conditions.push_back({"show", ConditionMode::IfNot, 0});
  // An empty source name means any state, so Pop can start from Hidden as well as from Shown.
  c->add_transition("", "Pop").conditions.push_back({"pop", ConditionMode::If, 0});
  // No parameter is needed to leave Pop: exit time 1 lets it go when the state has run its full
  // 0.2 s.
  auto& back = c->add_transition("Pop", "Shown");
  back.has_exit_time = true;
  back.exit_time = 1.0f;
  return c;
}

TEST_F(AnimTest, BoolParametersDriveShowAndHideTransitions) {
  Animator* a = animated(panel_controller());
  engine.step();
  EXPECT_TRUE(a->current_state_info().is_name("Hidden"));
  a->set_bool("show", true);
  EXPECT_TRUE(a->get_bool("show"));
  engine.step();
  EXPECT_TRUE(a->current_state_info().is_name("Shown"));
  engine.step();
  EXPECT_TRUE(a->current_state_info().is_name("Shown")) << "a bool stays set";
  a->set_bool("show", false);
  engine.step();
  EXPECT_TRUE(a->current_state_info().is_name("Hidden"));
}

TEST_F(AnimTest, TriggerIsConsumedByOneTransition) {
  Animator* a = animated(panel_controller());
  a->set_bool("show", true);
  a->set_trigger("pop");
  a->set_trigger("pop");  // twice before use: still one transition
  EXPECT_TRUE(a->is_trigger_set("pop"));
  engine.step();
  EXPECT_TRUE(a->current_state_info().is_name("Pop")) << "transitions from any state are tried first";
  EXPECT_FALSE(a->is_trigger_set("pop"));
  // Ten frames cover the 0.2 s, and two more leave room for the transition. show is still true, so
  // Shown does not move on to Hidden.
  engine.run_frames(12);  // Pop ends after 0.2 s and returns to Shown by exit time
  EXPECT_TRUE(a->current_state_info().is_name("Shown"));
  engine.run_frames(5);
  EXPECT_TRUE(a->current_state_info().is_name("Shown")) << "no second pop without a new trigger";

  a->set_trigger("pop");
  a->reset_trigger("pop");
  engine.step();
  EXPECT_TRUE(a->current_state_info().is_name("Shown"));
}

TEST_F(AnimTest, UnknownOrMistypedParametersChangeNothing) {
  Animator* a = animated(panel_controller());
  LogCapture log;
  a->set_bool("smiley", true);
  a->set_float("show", 2.0f);
  a->set_trigger("show");
  EXPECT_FALSE(a->get_bool("smiley"));
  EXPECT_FALSE(a->get_bool("show"));
  // One warning for each of the three setters. Reading a missing bool gives false without adding a
  // warning.
  EXPECT_EQ(log.texts(LogLevel::Warning).size(), 3u);
  EXPECT_TRUE(a->has_parameter("show"));
  EXPECT_FALSE(a->has_parameter("smiley"));
}

TEST_F(AnimTest, CrossFadeKeepsTheSourceCurrentUntilTheBlendEnds) {
  auto c = std::make_shared<AnimatorController>("fade");
  c->add_state("FadeIn", 0.5f);
  c->add_state("FadeOut", 0.5f);
  c->add_event("FadeOut", 0.0f, "InsKey");
  Animator* a = animated(c);
  a->object().add_component<Receiver>("r");
  engine.step();
  a->cross_fade("FadeOut", 0.1f);
  EXPECT_TRUE(a->is_in_transition());
  EXPECT_TRUE(a->current_state_info().is_name("FadeIn"));
  EXPECT_TRUE(a->next_state_info().is_name("FadeOut"));
  // Four frames are 0.08 s of the 0.1 s blend, and the fifth ends it. The target's clock starts
  // with the blend: by then FadeOut has run 0.1 s of its 0.5 s, which gives the 0.2 below.
  engine.run_frames(4);
  EXPECT_TRUE(a->is_in_transition());
  EXPECT_EQ(lines, (std::vector<std::string>{"r.InsKey@2"})) << "the target's events run during the blend";
  engine.step();
  EXPECT_FALSE(a->is_in_transition());
  EXPECT_TRUE(a->current_state_info().is_name("FadeOut"));
  EXPECT_NEAR(a->current_state_info().normalized_time, 0.2f, 1e-4f);
  EXPECT_EQ(a->next_state_info().name, "");
}

TEST_F(AnimTest, EnablingAgainStartsOverUnlessStateIsKept) {
  Animator* a = animated(panel_controller());
  a->set_bool("show", true);
  engine.step();
  ASSERT_TRUE(a->current_state_info().is_name("Shown"));
  a->object().set_active(false);
  engine.run_frames(3);
  a->object().set_active(true);
  // Activating the object again puts the animator back in its default state and its parameters at
  // their defaults, without a frame in between.
  EXPECT_TRUE(a->current_state_info().is_name("Hidden"));
  EXPECT_FALSE(a->get_bool("show"));

  a->set_keep_state_on_disable(true);
  a->play("Shown");
  const float before = a->current_state_info().normalized_time;
  a->set_enabled(false);
  engine.run_frames(3);
  EXPECT_FLOAT_EQ(a->current_state_info().normalized_time, before) << "a disabled animator does not advance";
  a->set_enabled(true);
  EXPECT_TRUE(a->current_state_info().is_name("Shown"));
}

TEST_F(AnimTest, ControllerRegisteredByNameIsFoundByAnimators) {
  AnimatorController::register_asset(panel_controller());
  Object* o = engine.create_object("panel");
  auto* a = o->add_component<Animator>();
  EXPECT_TRUE(a->set_controller("panel"));
  EXPECT_EQ(a->controller()->name(), "panel");
  EXPECT_TRUE(a->has_state("Pop"));
  LogCapture log;
  EXPECT_FALSE(a->set_controller("missing"));
  EXPECT_EQ(log.texts(LogLevel::Error).size(), 1u);
  // Resources is reached through static calls and not through this fixture, so the name is removed
  // here, or later tests could find it.
  Resources::remove_asset("panel");
}

TEST_F(AnimTest, UnscaledAnimatorRunsWhileGameTimeStands) {
  auto c = std::make_shared<AnimatorController>("ad");
  c->add_state("Spin", 1.0f, true);
  Animator* scaled = animated(c, "scaled");
  Animator* unscaled = animated(c, "unscaled");
  unscaled->set_update_mode(AnimatorUpdateMode::UnscaledTime);
  engine.time().time_scale = 0;
  // Ten frames of 0.02 s give 0.2 in unscaled time. Both animators share one controller, yet each
  // keeps its own progress.
  engine.run_frames(10);
  EXPECT_FLOAT_EQ(scaled->current_state_info().normalized_time, 0.0f);
  EXPECT_NEAR(unscaled->current_state_info().normalized_time, 0.2f, 1e-4f);
}

}  // namespace
