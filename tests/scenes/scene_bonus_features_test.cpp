// The bubble bonus and the timed reward event as the main scene places them: bubbles rise while
// the bar is cut and pay one coin each, and the event's widget comes with a level start once
// remote configuration is ready, with its controls bound.
#include <gtest/gtest.h>

#include <memory>

#include "engine/input/input.h"
#include "engine/input/scripted_finger.h"
#include "engine/render/camera.h"
#include "engine/support/random.h"
#include "engine/ui/selectable.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/GameEvents.h"
#include "game/SingletonClass.h"
#include "game/bundles/AssetBundleManager.h"
#include "game/level/GameManager.h"
#include "game/knife/TouchHandler.h"
#include "game/soap/HandleCuttedSoap.h"
#include "game/windows/WindowManager.h"
#include "game_features/bubbles/BubbleController.h"
#include "game_features/bubbles/BubblePopper.h"
#include "game_features/bubbles/BubblesSpawner.h"
#include "game_features/bubbles/Coin2DSpawner.h"
#include "game_features/timed_event/ShortTimedEvent.h"
#include "game_features/timed_event/ShortTimedEventContent.h"
#include "game_features/timed_event/ShortTimedEventsManager.h"
#include "publisher_bridge/RemoteConfigHelper.h"
#include "scenes/knife_grab.h"
#include "scenes/main_scene.h"
#include "tests/game/game_test_support.h"

namespace {

namespace STE = Wexmoor::ShortTimedEvent;

// Every test here starts with the main scene loaded, thirty frames run and the scripted finger
// installed as the input driver, so the bodies only act and check.
class SceneBonusFeatures : public game_test::GameScene {
 protected:
  void SetUp() override {
    GameScene::SetUp();
    WindowManager::Reset();
    // The stored flag has to exist before the scene loads. name() returns the test's own name
    // without the suite's, so of the four tests only OnABonusBar... matches; renaming it without
    // "Bonus" would leave the flag unset and stop that test at its isBonusLevel assertion.
    if (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).find("Bonus") != std::string::npos)
      Game::StoragePrefs::SetInt("isBonusLevelOn", 1);
    // Seeding comes before the load so that random draws made while the scene is built repeat from
    // run to run.
    engine::Random::seed(11);
    main_scene::register_main_scene();
    engine().load_scene(main_scene::kSceneName);
    finger = std::make_shared<engine::ScriptedFinger>();
    engine::Input::set_driver(finger);
    engine().run_frames(30);
    s = SingletonClass::instance.get();
  }
  void TearDown() override {
    // The input driver is program-wide, so the finger is detached here; otherwise it would stay
    // installed after this test.
    engine::Input::set_driver(nullptr);
    AssetBundleManager::Reset();
    HandleCuttedSoap::ResetForTests();
    WindowManager::Reset();
    game_test::GameScene::TearDown();
  }
  // One pass across the bar, as the program's autoplay makes it.
  void pass() {
    engine::Object* knife = engine().find(main_scene::kKnifeTemplate);
    engine::Camera* cam = engine::Camera::main();
    // The grab is taken afresh for each pass, since the press has to land where the knife is now.
    const main_scene::KnifeGrab g = main_scene::KnifeGrab::of(*knife, *knife->get_component<TouchHandler>(), *cam);
    finger->down(g.press);
    // These calls only queue steps; the loop at the end plays them frame by frame. From x 2.4 to
    // -3.0 is 5.4 units in 60 frames, about 0.09 a frame.
    finger->move_to(g.finger_for(*cam, 2.4f, 0.0f), 20).hold(10);
    finger->move_to(g.finger_for(*cam, -3.0f, 0.0f), 60).hold(10);
    finger->up().wait(10);
    while (!finger->idle()) engine().step();
  }

  std::shared_ptr<engine::ScriptedFinger> finger;
  // Borrowed from the scene's singleton in SetUp and not owned here.
  SingletonClass* s = nullptr;
};

TEST_F(SceneBonusFeatures, TheSceneHoldsTheSpawnersAndTheEventsManagerBound) {
  engine::Object* spawner = engine().find("BubblesSpawner");
  ASSERT_NE(spawner, nullptr);
  EXPECT_NE(spawner->get_component<BubblesSpawner>(), nullptr);
  EXPECT_NE(spawner->get_component<BubblePopper>(), nullptr);
  EXPECT_TRUE(SingletonClass::isBubblesFeatureActive);
  engine::Object* coins = engine().find("Canvas/Coin2DSpawner");
  ASSERT_NE(coins, nullptr);
  auto* c = coins->get_component<Coin2DSpawner>();
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->targetIconAnimator);
  EXPECT_TRUE(c->targetTextAnimator);
  engine::Object* m = engine().find("ShortTimedEventsManager");
  ASSERT_NE(m, nullptr);
  auto* manager = m->get_component<STE::ShortTimedEventsManager>();
  ASSERT_NE(manager, nullptr);
  // The same canvas is expected as the widget's parent in the timed event test below.
  EXPECT_EQ(manager->targetCanvas.get(), engine().find("Canvas"));
  EXPECT_TRUE(manager->gameManager);
  EXPECT_TRUE(manager->knife_model);
  EXPECT_TRUE(manager->txt_coins);
}

// The balance is tied to the number of pops counted, not to a fixed sum: if four bubbles pop, the
// currency must be exactly four higher.
TEST_F(SceneBonusFeatures, CuttingRaisesBubblesAndEachPopPaysOneCoin) {
  int popped = 0;
  // The callback holds popped by reference; declared after it, the subscription is destroyed
  // first.
  engine::Subscription sub = BubbleController::OnBubblePopped.subscribe([&](glm::vec3) { ++popped; });
  const int coins = s->CURRENCY;
  // The cap of twelve passes turns a bar that stops advancing into a failed expectation below
  // instead of an endless loop.
  for (int i = 0; i < 12 && s->layer_count < 3; ++i) pass();
  // Bubbles still rising get time to pop and pay before the balance is compared.
  engine().run_seconds(3.0);
  EXPECT_GE(s->layer_count, 3);
  EXPECT_GT(popped, 0) << "bubbles rose and popped as the layers changed";
  EXPECT_EQ(s->CURRENCY, coins + popped);
}

TEST_F(SceneBonusFeatures, OnABonusBarTheCoinsBecomeBubblesThatPayOneEach) {
  ASSERT_TRUE(s->isBonusLevel);
  int popped = 0;
  engine::Subscription sub = BubbleController::OnBubblePopped.subscribe([&](glm::vec3) { ++popped; });
  const int coins = s->CURRENCY;
  pass();
  // Bubbles present now are added to those already popped, because a quick one may be gone before
  // the pass ends.
  const int risen = static_cast<int>(engine().find_objects_of_type<BubbleController>().size());
  EXPECT_GT(risen + popped, 0);
  for (int i = 0; i < 12 && s->layer_count < 3; ++i) pass();
  engine().run_seconds(3.0);
  EXPECT_GT(popped, 0);
  EXPECT_EQ(s->CURRENCY, coins + popped);
}

TEST_F(SceneBonusFeatures, OnceRemoteConfigurationIsReadyALevelStartBringsTheWidgetAndItsControlsPay) {
  ASSERT_TRUE(RemoteConfigHelper::IsRemoteReady());
  // The event is raised by hand, so no bar has to be finished to reach a level start.
  game_events::cutted_soap::LevelStarted.raise();
  auto* widget = engine().find_object_of_type<STE::ShortTimedEvent>();
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->object().parent(), engine().find("Canvas"));
  EXPECT_EQ(widget->awardType, STE::AwardType::KnivesOnly) << "the shipped list starts with a knife";
  // Read before the clicks, since the widget is gone once the last one has been handled.
  const int knife = widget->currentKnifeAward;
  engine().run_seconds(6.0);
  namespace C = short_timed_event_content;
  // The order matters: each button must already be active when its turn comes, and the 1.2 seconds
  // after a click let the next one appear. A button may sit directly under the widget or under its
  // Reward child, so both places are tried.
  for (const char* name : {C::kClaimButton, C::kOpenButton, C::kCollectButton}) {
    engine::Object* b = widget->object().find_child(name);
    if (!b) b = widget->object().find_child(std::string("Reward/") + name);
    ASSERT_NE(b, nullptr) << name;
    ASSERT_TRUE(b->active_in_hierarchy()) << name;
    b->get_component<engine::Button>()->click();
    engine().run_seconds(1.2);
  }
  // Awarded knives are numbered from 9 in the selection: award 0 selects knife 9, award 2 selects
  // knife 11.
  EXPECT_EQ(s->SELECTED_KNIFE, knife + 9);
  EXPECT_EQ(engine().find_object_of_type<STE::ShortTimedEvent>(), nullptr);
}

}  // namespace
