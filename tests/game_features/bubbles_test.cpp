// Scene tests of the bubble bonus: checkpoints of cut and peel progress, where bubbles rise,
// taps, pops on layer change and at the level end, and one coin for each popped bubble.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/input/input.h"
#include "engine/input/scripted_finger.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/support/random.h"
#include "engine/ui/canvas.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/GameEvents.h"
#include "game/SingletonClass.h"
#include "game/soap/physics_layers.h"
#include "game_features/bubbles/Bubble2DCoinController.h"
#include "game_features/bubbles/BubbleController.h"
#include "game_features/bubbles/BubblePopper.h"
#include "game_features/bubbles/BubblesContent.h"
#include "game_features/bubbles/BubblesSpawner.h"
#include "game_features/bubbles/Coin2DSpawner.h"
#include "tests/game/game_test_support.h"

namespace {

using game_test::GameScene;

// Each test builds on the scene from SetUp: shared state, a tilted main camera and a plane at
// height 1. Most tests then call place(), which registers the settings, creates the spawner and
// the coin layer, and announces the plane as the active layer. From there a test calls the spawner
// directly or raises the static game events, and steps the engine so that deferred work such as
// starting, destroying and coin flight can happen. Settings have to be chosen before place(),
// because the components are switched on inside it.
class BubblesTest : public GameScene {
 protected:
  void SetUp() override {
    GameScene::SetUp();
    SoapPhysicsLayers::apply();
    main_ = create_main_scene();
    s = main_.shared.get();
    s->curr_childCount = 10;
    engine::Object* cam = engine().create_object("Main Camera");
    cam->set_tag("MainCamera");
    cam->transform().set_position({0.0f, 5.5f, -8.0f});
    // At 5.5 up and 8 back, a 35 degree tilt drops the view axis by 8 * tan 35 = 5.6, so the
    // camera looks almost at the origin, where spawn() puts its piece. The tap test needs the
    // bubble on screen.
    cam->transform().set_euler_angles({35.0f, 0.0f, 0.0f});
    cam->add_component<engine::Camera>();
    plane = engine().create_object("plane1");
    plane->transform().set_position({0.0f, 1.0f, 0.0f});
  }
  void TearDown() override {
    // The input driver is static, so a finger left installed would carry over into the next test.
    engine::Input::set_driver(nullptr);
    GameScene::TearDown();
  }

  // The spawner and the screen coins as the main scene has them, with these settings.
  void place(BubblesData data) {
    // The fixture never hands the settings to the spawner itself; they are reachable only as the
    // asset of this name, so they must be registered before the spawner is switched on.
    engine::Resources::add_asset<BubblesData>(BubblesData::kAssetName, std::make_shared<BubblesData>(data));
    bubbles_content::register_templates();
    engine::Object* o = engine().create_object("BubblesSpawner");
    // The object stays inactive while its parts are added, so that activation finds both the
    // popper and the spawner in place.
    o->set_active(false);
    o->add_component<BubblePopper>();
    spawner = o->add_component<BubblesSpawner>();
    o->set_active(true);
    engine::Object* canvas = engine().create_object("Canvas");
    canvas->add_component<engine::Canvas>();
    icon = canvas->create_child("coin_img");
    icon->transform().set_position({700.0f, 1500.0f, 0.0f});
    icon->add_component<engine::Animator>()->set_controller(bubbles_content::kWiggleController);
    engine::Object* c = canvas->create_child("Coin2DSpawner");
    c->set_active(false);
    coins = c->add_component<Coin2DSpawner>();
    // The target icon is set while the object is still inactive, so it is there when the coin
    // spawner wakes.
    coins->targetIcon = icon;
    c->set_active(true);
    // Raised last, when the spawner and the coin layer are both active and can react. It makes the
    // plane the layer above which bubbles rise.
    game_events::cutted_soap::OnLayersSet.raise(plane);
  }
  static BubblesData settings(bool tap = true, bool autoPop = true) {
    BubblesData d;
    d.tapToPop = tap;
    d.autoPop = autoPop;
    return d;
  }
  engine::Object* piece(glm::vec3 at, bool withBox = true) {
    engine::Object* p = engine().create_object("piece");
    p->transform().set_position(at);
    // The centre is off the piece's origin on purpose: a bubble placed at the transform instead of
    // the collider would show up as a wrong x and z.
    if (withBox) p->add_component<engine::BoxCollider>()->set_center({0.5f, 0.0f, 0.25f});
    return p;
  }
  std::vector<BubbleController*> bubbles() { return engine().find_objects_of_type<BubbleController>(); }
  // A bubble at the piece, whatever the coin says.
  BubbleController* spawn() {
    engine::Object* b = spawner->SpawnBubble(piece({0.0f, 0.0f, 0.0f}));
    engine().step();
    // The controller is searched for from the bubble's root downwards. When nothing was spawned
    // the null is passed on, so callers can assert on it.
    return b ? b->get_component_in_children<BubbleController>() : nullptr;
  }
  void run(double seconds) { engine().run_seconds(seconds); }

  game_test::MainSceneParts main_;
  SingletonClass* s = nullptr;
  engine::Object* plane = nullptr;
  engine::Object* icon = nullptr;
  // These references turn false once their component is destroyed, which the test with both
  // switches off relies on.
  engine::Ref<BubblesSpawner> spawner;
  engine::Ref<Coin2DSpawner> coins;
};

TEST_F(BubblesTest, WithBothSwitchesOffNeitherSpawnerRemainsAndTheFlagIsOff) {
  // Set to true first, so that the false read below proves that the flag was cleared and not
  // merely left at its default.
  SingletonClass::isBubblesFeatureActive = true;
  place(settings(false, false));
  engine().step();
  EXPECT_FALSE(spawner);
  EXPECT_FALSE(coins);
  EXPECT_FALSE(SingletonClass::isBubblesFeatureActive);
}

TEST_F(BubblesTest, CheckpointsFollowTheCutAndPeelFractions) {
  struct Case {
    const char* name;
    int perLayer;
    int fromLayer;
    bool bonus;
    int layerChanges;
    float progress;
    bool advanced;  // the checkpoint moved on by one step
    bool alwaysReady;
  };
  // With 5 bubbles a layer the step is 1 / 5 = 0.2: the threshold starts at 0.2 and one advance
  // makes it 0.4. A jump to 0.5 passes both values, yet still moves it only to 0.4. With 4 a layer
  // it goes from 0.25 to 0.5.
  const Case cases[] = {
      {"below the first checkpoint", 5, 1, false, 0, 0.1f, false, false},
      {"at the first checkpoint (2 of 10 cut)", 5, 1, false, 0, 0.2f, true, false},
      {"a jump over two checkpoints advances one", 5, 1, false, 0, 0.5f, true, false},
      {"a peel fraction of a quarter with four checkpoints", 4, 1, false, 0, 0.25f, true, false},
      {"no checkpoints at all", 0, 1, false, 0, 1.0f, false, false},
      {"first layer when bubbles start on the second", 5, 2, false, 0, 1.0f, false, false},
      {"second layer when bubbles start on the second", 5, 2, false, 1, 0.2f, true, false},
      {"a bonus level, every event", 5, 1, true, 0, 0.0f, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = std::make_shared<BubblesData>(settings());
    data->maxBubblesPerLayerRegular = c.perLayer;
    data->showBubblesFromLayer = c.fromLayer;
    engine::Object* o = engine().create_object("spawner");
    o->set_active(false);
    auto* sp = o->add_component<BubblesSpawner>();
    sp->bubblesData = data;
    o->set_active(true);
    s->isBonusLevel = c.bonus;
    sp->OnLayersSet(plane);
    for (int i = 0; i < c.layerChanges; ++i) sp->OnLayerChange(plane);
    // Zero bubbles a layer gives an infinite step, which even a progress of 1.0 cannot reach;
    // twice infinity is still infinity, so the comparison below holds for that case too.
    const float step = c.perLayer > 0 ? 1.0f / static_cast<float>(c.perLayer) : std::numeric_limits<float>::infinity();
    EXPECT_FLOAT_EQ(sp->spawnBubbleThreshold, step);
    if (c.alwaysReady) {
      // Five calls in a row at zero progress must all say yes, so neither the threshold nor the
      // random draw may count on a bonus level.
      for (int i = 0; i < 5; ++i) EXPECT_TRUE(sp->IsReadyToShowBubble(c.progress));
    } else {
      // The result is ignored because a reached checkpoint gives a bubble only about half the
      // time; the threshold has to advance whichever way the draw falls.
      sp->IsReadyToShowBubble(c.progress);
      EXPECT_FLOAT_EQ(sp->currentTreshold, c.advanced ? 2 * step : step);
    }
    s->isBonusLevel = false;
    engine::destroy(o);
    engine().step();
  }
}

TEST_F(BubblesTest, AboutHalfTheCheckpointsGiveABubble) {
  place(settings());
  int yes = 0;
  for (int layer = 0; layer < 400; ++layer) {
    // A layer change puts the threshold back to its first step, so each of the 400 rounds gets
    // five checkpoints of its own.
    spawner->OnLayerChange(plane);
    // The small extra keeps float rounding in the repeatedly added 0.2 from leaving a checkpoint
    // just out of reach.
    for (int k = 1; k <= 5; ++k) yes += spawner->IsReadyToShowBubble(0.2f * static_cast<float>(k) + 1e-4f);
    EXPECT_FALSE(spawner->IsReadyToShowBubble(1.0f)) << "at most five a layer";
  }
  // 400 layers of 5 checkpoints are 2000 draws, so half is 1000. The standard deviation is about
  // 22, which makes a margin of 120 more than five of them.
  EXPECT_NEAR(yes, 1000, 120);
}

TEST_F(BubblesTest, ABubbleRisesAboveTheActiveLayerAtThePiecesColliderCentre) {
  BubblesData d = settings();
  // Equal minimum and maximum take the chance out of height and size, so exact values can be
  // compared.
  d.bubblesMinHeight = d.bubblesMaxHeight = 1.5f;
  d.bubblesMinSize = d.bubblesMaxSize = 0.4f;
  place(d);
  engine::Object* b = spawner->SpawnBubble(piece({1.0f, 0.3f, 2.0f}));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->parent(), &spawner->object());
  const glm::vec3 p = b->transform().position();
  EXPECT_FLOAT_EQ(p.x, 1.5f);
  EXPECT_FLOAT_EQ(p.y, 2.5f);  // the plane's 1 plus 1.5
  EXPECT_FLOAT_EQ(p.z, 2.25f);
  EXPECT_FLOAT_EQ(b->transform().local_scale().x, 0.4f);
  EXPECT_EQ(b->child(0)->layer(), engine::Physics::name_to_layer("bubbles"));
}

TEST_F(BubblesTest, PiecesWithoutAColliderAndPeelStepsBeforeAnyPeelSpawnNothing) {
  place(settings());
  // With readiness guaranteed, a missing bubble below can only come from the missing collider or
  // the missing segment, not from an unlucky draw.
  s->isBonusLevel = true;  // every event is ready
  EXPECT_EQ(spawner->SpawnBubble(piece({0, 0, 0}, false)), nullptr);
  game_events::peeling::OnPeeled.raise(0.5f);
  s->isBonusLevel = false;
  engine().step();
  EXPECT_TRUE(bubbles().empty());
  // Once a segment was touched, peel steps spawn there.
  s->isBonusLevel = true;
  game_events::slicing::OnPeel.raise(piece({0, 0, 0}));
  game_events::peeling::OnPeeled.raise(0.5f);
  s->isBonusLevel = false;
  engine().step();
  EXPECT_EQ(bubbles().size(), 1u);
}

TEST_F(BubblesTest, ATapPopsTheBubbleAndItsCoinPaysOneOnArrival) {
  // Automatic popping is off, so the tap is the only thing here that can pop the bubble.
  place(settings(true, false));
  BubbleController* bubble = spawn();
  ASSERT_NE(bubble, nullptr);
  const int before = s->CURRENCY;
  auto finger = std::make_shared<engine::ScriptedFinger>();
  engine::Input::set_driver(finger);
  const glm::vec3 at = engine::Camera::main()->world_to_screen_point(bubble->transform().position());
  finger->tap(glm::vec2(at));
  engine().step();
  EXPECT_TRUE(bubble->Popped());
  int wiggles = 0;
  // Subscribed after the bubble already counts as popped, and still called once: the event follows
  // the flag by some frames.
  engine::Subscription sub = BubbleController::OnBubblePopped.subscribe([&](glm::vec3) { ++wiggles; });
  run(3.0);
  EXPECT_EQ(wiggles, 1);
  EXPECT_EQ(s->CURRENCY, before + 1);
  EXPECT_TRUE(bubbles().empty()) << "the bubble's root goes a second after its pop";
  EXPECT_TRUE(engine().find_objects_of_type<Bubble2DCoinController>().empty());
}

TEST_F(BubblesTest, ATapThatHitsNoBubblePopsNothing) {
  place(settings(true, false));
  BubbleController* bubble = spawn();
  ASSERT_NE(bubble, nullptr);
  // A tap that hits no bubble.
  auto finger = std::make_shared<engine::ScriptedFinger>();
  engine::Input::set_driver(finger);
  finger->tap({5.0f, 5.0f});
  engine().step();
  engine().step();
  EXPECT_FALSE(bubble->Popped());
}

TEST_F(BubblesTest, LayerChangesPopOnlyWithAutoPopAndTheLevelEndPopsEveryBubble) {
  for (bool autoPop : {true, false}) {
    SCOPED_TRACE(autoPop ? "autoPop" : "tap only");
    place(settings(true, autoPop));
    BubbleController* bubble = spawn();
    ASSERT_NE(bubble, nullptr);
    game_events::cutted_soap::OnLayerChange.raise(plane);
    EXPECT_EQ(bubble->Popped(), autoPop);
    game_events::cutted_soap::OnLevelCompleted.raise();
    EXPECT_TRUE(bubble->Popped());
    run(3.0);
    EXPECT_TRUE(bubbles().empty());
    // The events are static, so a spawner left from the first round would react in the second one
    // too. Destroying it and the canvas leaves each round with its own pair.
    engine::destroy(&spawner->object());
    engine::destroy(coins->object().parent());
    engine().step();
  }
}

TEST_F(BubblesTest, EveryPoppedBubblePaysExactlyOneCoinEvenWhenPoppedTwice) {
  place(settings());
  std::vector<engine::Ref<BubbleController>> made;
  for (int i = 0; i < 4; ++i) made.emplace_back(spawn());
  const int before = s->CURRENCY;
  game_events::cutted_soap::OnLevelCompleted.raise();
  run(0.5);  // the pop animations have ended; the bubbles linger
  for (auto& b : made) {
    ASSERT_TRUE(b);
    // Three more attempts on bubbles that are already popped: the direct call, the pop callback
    // and a second level end. None may add a coin, so the total stays at one for each of the four.
    b->PopBubble();
    b->OnBubblePop();
  }
  game_events::cutted_soap::OnLevelCompleted.raise();
  run(3.0);
  EXPECT_EQ(s->CURRENCY, before + 4);
  // The fallback of -1 tells a balance that was never stored from a wrong one.
  EXPECT_EQ(Game::StoragePrefs::GetInt("currency", -1), before + 4);
}

TEST_F(BubblesTest, OnABonusLevelEachCoinBecomesABubbleAndCoinsBelowTheFirstShownLayerArePaid) {
  BubblesData d = settings();
  d.showBubblesFromLayer = 2;
  place(d);
  s->isBonusLevel = true;
  const int before = s->CURRENCY;
  game_events::slicing::OnCut.raise(piece({0, 0, 0}));
  EXPECT_EQ(s->CURRENCY, before + 1) << "first layer: paid at once";
  engine().step();
  EXPECT_TRUE(bubbles().empty());
  // This moves the count to the second layer, the first that shows bubbles, so the three cuts
  // below make bubbles where the cut above was paid directly. In the end 1 + 3 = 4 coins have
  // arrived.
  game_events::cutted_soap::OnLayerChange.raise(plane);
  for (int i = 0; i < 3; ++i) game_events::slicing::OnCut.raise(piece({0, 0, 0}));
  engine().step();
  EXPECT_EQ(bubbles().size(), 3u);
  EXPECT_EQ(s->CURRENCY, before + 1) << "the bubbles pay when their coins arrive";
  game_events::cutted_soap::OnLevelCompleted.raise();
  run(3.0);
  EXPECT_EQ(s->CURRENCY, before + 4);
}

}  // namespace
