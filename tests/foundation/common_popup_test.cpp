/*
 * Checks how popups are created, animated and closed, and the animation helpers in CommonUtil.
 * Each test builds its own animator or registers popup templates, then steps the fixture's engine
 * until the routine or task has ended. Creation and closing are both spread over frames: a popup
 * exists only once its creation task has succeeded, and it goes away only after its close
 * animation has played.
 */
#include "foundation/common/CommonPopup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/anim/animator.h"
#include "engine/anim/animator_controller.h"
#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/support/log.h"
#include "engine/ui/selectable.h"
#include "foundation/common/CommonUtil.h"
#include "foundation/connectivity/ConnectivityUtil.h"

namespace {

using Game::Common::CommonPopup;
using Game::Common::CommonUtil;

struct Host : engine::Component {};

class CommonPopupTest : public ::testing::Test {
 protected:
  CommonPopupTest() {
    // This setting is global, so the destructor has to switch it back on for other tests.
    engine::log::set_stderr_enabled(false);
    e.time().target_frame_rate = 60;
    // Templates are held globally too. Clearing them keeps one test's registrations out of the
    // next, so a test that creates a popup must register its content first.
    engine::Resources::clear();
    host = e.create_object("host")->add_component<Host>();
  }
  ~CommonPopupTest() override { engine::log::set_stderr_enabled(true); }

  // An animator whose "close" state lasts the given seconds.
  engine::Animator* animator_with_close(float seconds) {
    auto controller = std::make_shared<engine::AnimatorController>("popup");
    controller->add_state("idle", 1.0f, true);
    controller->add_state("close", seconds);
    auto* a = e.create_object("animated")->add_component<engine::Animator>();
    a->set_controller(controller);
    return a;
  }

  engine::Engine e;
  engine::LogCapture log;
  Host* host = nullptr;
};

TEST_F(CommonPopupTest, PlayAnimWithoutAUsableAnimatorEndsInItsFirstStep) {
  for (bool destroyed : {true, false}) {
    SCOPED_TRACE(destroyed ? "destroyed" : "disabled");
    engine::Animator* a = animator_with_close(0.5f);
    // Taken while the animator is alive, so that in the destroyed case it turns into an empty
    // reference.
    engine::Ref<engine::Animator> ref(a);
    if (destroyed) {
      e.destroy(&a->object());
      e.step();
    } else {
      a->set_enabled(false);
    }
    int calls = 0;
    host->start_routine(CommonUtil::PlayAnim(ref, "close", [&] { ++calls; }));
    // No step comes in between, so the end action must have run inside start_routine.
    EXPECT_EQ(calls, 1);
  }
}

TEST_F(CommonPopupTest, PlayAnimWaitsForTheEndOfTheFrameAndTheStateLengthInGameTime) {
  engine::Time::set_time_scale(2.0f);
  engine::Animator* a = animator_with_close(0.5f);
  e.step();
  // A negative value marks an animation that has not ended, since game time does not go below
  // zero.
  double endedAt = -1;
  const double startedAt = engine::Time::time();
  host->start_routine(CommonUtil::PlayAnim(a, "close", [&] { endedAt = engine::Time::time(); }));
  // The state changes as soon as the routine starts, before a frame has passed.
  EXPECT_EQ(a->current_state_info().name, "close");
  ASSERT_TRUE(e.run_until([&] { return endedAt >= 0; }, 120));
  const double waited = endedAt - startedAt;
  EXPECT_GE(waited, 0.5);
  // At double speed a frame adds 2/60 second of game time. The 0.5 seconds take about 15 frames,
  // and three frames of slack set the upper limit at 0.6.
  EXPECT_LT(waited, 0.5 + 3 * 2.0 / 60.0);
  engine::Time::set_time_scale(1.0f);
}

TEST_F(CommonPopupTest, PlayAnimAsyncCompletesAfterTheEndAction) {
  engine::Animator* a = animator_with_close(0.1f);
  bool ended = false;
  engine::Task<void> t = CommonUtil::PlayAnimAsync(a, "close", [&] { ended = true; });
  ASSERT_TRUE(e.run_until([&] { return t.is_completed(); }, 60));
  // The loop stopped on the task alone, so this shows the end action had run by the time the task
  // completed.
  EXPECT_TRUE(ended);
}

TEST_F(CommonPopupTest, CreateAsyncCompletesLaterWithAnInstanceKeptAcrossLoads) {
  Game::Connectivity::register_connectivity_content();
  auto t = CommonPopup::CreateAsync(Game::Connectivity::ConnectivityUtil::RES_PATH_NO_CONNECTION_POPUP);
  EXPECT_FALSE(t.is_completed());  // never inside the call
  e.step();
  ASSERT_TRUE(t.is_succeeded());
  CommonPopup* popup = t.result().get();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->object().scene(), &e.persistent_scene());
  EXPECT_TRUE(popup->animator);
}

TEST_F(CommonPopupTest, CreateAsyncFailsForAMissingTemplateOrOneWithoutAPopup) {
  auto missing = CommonPopup::CreateAsync("connectivity/Nothing");
  // An unknown path fails within the call, with no step needed.
  EXPECT_TRUE(missing.is_faulted());
  // This template can be instantiated, but its object has no CommonPopup, so the failure shows
  // only later.
  engine::Resources::add_template("plain", [](engine::Object* parent) { return engine::create_object("plain", parent); });
  auto plain = CommonPopup::CreateAsync("plain");
  e.step();
  EXPECT_TRUE(plain.is_faulted());
  // A further frame lets the removal of the rejected object take effect.
  e.step();
  EXPECT_EQ(e.find("plain"), nullptr);  // nothing left behind
  EXPECT_TRUE(log.contains("CommonPopup: no popup template at \"connectivity/Nothing\""));
}

TEST_F(CommonPopupTest, CloseAsyncPlaysCloseThenDestroysThePopupOnceHoweverOftenAsked) {
  Game::Connectivity::register_connectivity_content();
  auto created = CommonPopup::CreateAsync(Game::Connectivity::ConnectivityUtil::RES_PATH_NO_CONNECTION_POPUP);
  e.step();
  engine::Ref<CommonPopup> popup = created.result();
  engine::Task<void> first = popup->CloseAsync();
  engine::Task<void> again = popup->CloseAsync();
  // Both calls share one task state, so a repeated request joins the close already under way and
  // does not start another.
  EXPECT_EQ(first.state(), again.state());
  EXPECT_EQ(popup->animator->current_state_info().name, "close");
  e.step();
  EXPECT_TRUE(popup);  // the animation still runs
  ASSERT_TRUE(e.run_until([&] { return first.is_completed(); }, 60));
  // The popup may outlast its task by a moment, so a frame passes before the reference is checked.
  e.step();
  EXPECT_FALSE(popup);
}

TEST_F(CommonPopupTest, TheCloseControlRaisesTheCloseEventWhenSomeoneListens) {
  Game::Connectivity::register_connectivity_content();
  auto created = CommonPopup::CreateAsync(Game::Connectivity::ConnectivityUtil::RES_PATH_NO_CONNECTION_POPUP);
  e.step();
  CommonPopup* popup = created.result().get();
  auto* close = popup->object().find_child("Panel/btn_close")->get_component<engine::Button>();
  EXPECT_TRUE(close->click());  // nobody listens: nothing happens
  int raised = 0;
  auto sub = popup->OnCloseClickedEvent.subscribe([&] { ++raised; });
  close->click();
  // One and not two: the click made before anyone subscribed is not delivered later.
  EXPECT_EQ(raised, 1);
}

}  // namespace
