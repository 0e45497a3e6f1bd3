// The main scene "Frothwick" under the virtual clock, with the scripted finger cutting real
// generated bars: layer by layer to the end of the level, keys, coins, a peeling bar, the
// knife's moves, the spawner's requests and a missing bundle.
#include <gtest/gtest.h>

#include "game_features/bubbles/BubblesData.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/resources.h"
#include "engine/input/input.h"
#include "engine/input/scripted_finger.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/support/random.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/bundles/AssetBundleManager.h"
#include "game/knife/Key.h"
#include "game/knife/Slicing.h"
#include "game/knife/TouchHandler.h"
#include "game/settings/LocalizationManager.h"
#include "game/settings/LocalizedText.h"
#include "game/soap/HandleCuttedSoap.h"
#include "game/soap/LayerChangeDetector.h"
#include "game/soap/Peeling.h"
#include "publisher_bridge/RemoteConfigHelper.h"
#include "scenes/knife_grab.h"
#include "scenes/main_scene.h"
#include "tests/game/game_test_support.h"

namespace {

using Game::StoragePrefs;

// Tests write their stored preferences first, then call load(), which fills the members below;
// until then the pointers are null. Later steps go through the finger helpers or set request flags
// on the shared state for the knife controller to serve.
class MainSceneTest : public game_test::GameScene {
 protected:
  // The driver, the bundles and the bars' shared state are program-wide, so they are cleared here,
  // ahead of the base fixture's own teardown.
  void TearDown() override {
    engine::Input::set_driver(nullptr);
    AssetBundleManager::Reset();
    HandleCuttedSoap::ResetForTests();
    game_test::GameScene::TearDown();
  }

  // Loads the main scene and lets its first frame run (the first bar is spawned).
  void load(std::uint64_t seed = 5) {
    // The seed is set before the scene is built, so the same seed gives the same random draws
    // during loading. The ASSERT macros below leave load() alone, not the calling test, and
    // require it to return void.
    engine::Random::seed(seed);
    main_scene::register_main_scene();
    engine().load_scene(main_scene::kSceneName);
    finger = std::make_shared<engine::ScriptedFinger>();
    engine::Input::set_driver(finger);
    s = SingletonClass::instance.get();
    ASSERT_NE(s, nullptr);
    knife = engine().find("KNIFE2");
    ASSERT_NE(knife, nullptr);
    handler = knife->get_component<TouchHandler>();
    blade = find_blade();
    ASSERT_NE(blade, nullptr);
    engine().run_frames(30);  // the bar prepares, the knife settles at its height
  }

  // Looked up on each call because the spawner replaces the bar. A test that needs the old one
  // after a spawn keeps an engine::Ref, which can still be asked whether the object is alive.
  engine::Object* bar() const { return s->currentSoap.get(); }
  // Null both when there is no bar and when the bar has no such component.
  HandleCuttedSoap* soap() const { return bar() ? bar()->get_component<HandleCuttedSoap>() : nullptr; }

  // The screen point of the knife's grab handle.
  glm::vec2 handle_point() const {
    // The handle centre is given in the knife's own space, so it goes through the knife's
    // transform and then the camera. The result holds only while the knife stays put.
    return engine::ScriptedFinger::screen_point(*engine::Camera::main(),
                                                knife->transform().transform_point(main_scene::kHandleCenter));
  }
  // What the knife controller takes from a press on the handle.
  using Grab = main_scene::KnifeGrab;
  // Taken before the press and used for the whole drag. finger_for then turns a wanted knife x and
  // z into a screen point, so tests can speak in world units: (-1.0, 0.5) brings the knife's
  // target to x -1.0 and z 0.5.
  Grab grab() const { return Grab::of(*knife, *handler, *engine::Camera::main()); }
  glm::vec2 finger_for(const Grab& g, float x, float z) const { return g.finger_for(*engine::Camera::main(), x, z); }
  // One cutting pass: grab, over the bar on its positive-x side, across toward negative x to
  // `to_x`, then (optionally) lift.
  void pass(float to_x = -2.0f, bool lift = true, int frames_across = 70) {
    // With the defaults the knife crosses from x 2.4 to -2.0, 4.4 units in 70 frames or about 0.06
    // a frame. The holds give the knife time to catch up with the finger. With lift false the
    // finger stays down, so the caller can check the state before release and must lift it itself.
    const Grab g = grab();
    finger->down(g.press);
    finger->move_to(finger_for(g, 2.4f, 0.0f), 25).hold(25);
    finger->move_to(finger_for(g, to_x, 0.0f), frames_across).hold(25);
    if (lift) finger->up();
    run_finger();
  }
  // Plays the queued steps to the end, then runs thirty more frames so that what the last step set
  // going, such as the knife easing home, can settle. With an empty queue it only runs those
  // frames.
  void run_finger() {
    while (!finger->idle()) engine().step();
    engine().run_frames(30);
  }
  // A missing child gives -1, which keeps it apart from a layer that exists but is empty and gives
  // 0.
  static int children(engine::Object* bar, const char* name) {
    engine::Object* o = bar->find_child(name);
    return o ? o->child_count() : -1;
  }

  std::shared_ptr<engine::ScriptedFinger> finger;
  SingletonClass* s = nullptr;
  engine::Object* knife = nullptr;
  TouchHandler* handler = nullptr;
  Slicing* blade = nullptr;
};

}  // namespace

TEST_F(MainSceneTest, TheSceneHoldsWhatTheGameLooksUp) {
  load();
  for (const char* name : {"KNIFE2", "Confetti", "GameManager", "WindowManager", "Main Camera", "EventSystem",
                           "LayerChangeDetector", "Background", "QVPManager", "LocalizationManager"})
    EXPECT_NE(engine().find(name), nullptr) << name;
  // The check for six children guards child(5) below, the highest index used.
  ASSERT_GE(knife->child_count(), 6);
  EXPECT_EQ(knife->child(0), &blade->object()) << "the blade is the knife's first child";
  EXPECT_NE(knife->child(5)->get_component<engine::BoxCollider>(), nullptr);
  EXPECT_NE(engine().find("Confetti")->child(0), nullptr);
  EXPECT_EQ(engine::Camera::main()->object().name(), "Main Camera");
  EXPECT_TRUE(engine::Resources::has_template("Key"));
  EXPECT_EQ(handler->knife_model->child_count(), SingletonClass::KnifeNumberCount);
  EXPECT_TRUE(handler->knife_model->child(0)->active_self()) << "the selected knife is shown";
  EXPECT_EQ(blade->img_key.size(), 3u);
  EXPECT_FALSE(handler->col1->active_self());
  // The first bar of a fresh install, prepared.
  ASSERT_NE(bar(), nullptr);
  EXPECT_EQ(bar()->name(), "Soap1");
  ASSERT_NE(soap(), nullptr);
  // Two children of the layer are left out of the count: a layer1 with 40 children gives 38.
  EXPECT_EQ(s->curr_childCount, children(bar(), "layer1") - 2);
  EXPECT_EQ(handler->txt_level->text(), "Level 1");
  // Every label of the scene has its text in the table.
  for (auto* text : engine().find_objects_of_type<LocalizedText>(true))
    EXPECT_NE(LocalizationManager::localized(text->key), LocalizationManager::missingTextString) << text->key;
  EXPECT_NE(engine().active_scene().find("SettingsPanel", true), nullptr) << "inactive until opened";
  EXPECT_TRUE(log().contains("DEBUG:: Native:: TouchHandler -> Start -> else ... CALL SHOW NATIVE"));
  EXPECT_NEAR(knife->transform().position().y, soap()->plane1->transform().position().y, 0.01)
      << "the knife rides on the first layer";
}

// Follows one bar through its six layers. The first five are checked by cut count and by the move
// on lifting, the sixth by the delay between its target and the end of the level.
TEST_F(MainSceneTest, ABarIsCutLayerByLayerToTheLevelEnd) {
  load();
  engine::Object* b = bar();
  // Targets are worked out from the uncut bar, before pieces are freed. The first layer may keep
  // five children and the others three, so 40 children mean 35 cuts on layer 1 and 37 on layer 2.
  // Layer k is at index k - 1.
  std::vector<int> targets;
  targets.push_back(children(b, "layer1") - 5);
  for (int k = 2; k <= 6; ++k) targets.push_back(children(b, ("layer" + std::to_string(k)).c_str()) - 3);
  int level_completed = 0;
  engine::Subscription sub = HandleCuttedSoap::OnLevelCompleted.subscribe([&] { ++level_completed; });
  // Weak references, because the freed pieces are destroyed during the test and are asked about
  // afterwards.
  std::vector<engine::Ref<engine::Object>> freed;
  // The count a layer reached with the cut that made it done.
  int count_when_done = -1;
  // The event arrives before the counter goes up, hence the + 1. Each cut made while the layer is
  // unfinished overwrites the value, so the completing cut leaves the last one: with a target of
  // 35 it comes in with a count of 34 and records 35. Later cuts find layerDone set and leave it
  // alone.
  engine::Subscription cuts = Slicing::OnCut.subscribe([&](engine::Object* o) {
    freed.push_back(o);
    if (!s->layerDone) count_when_done = s->layer_cut_count + 1;
  });
  std::vector<int> done_at;

  // Layers 1 to 5: one pass each, the bar moving on when the finger lifts.
  for (int k = 1; k <= 5; ++k) {
    // pass() is not used here, since the state has to be checked between the end of the stroke and
    // the lift.
    const Grab g = grab();
    finger->down(g.press).move_to(finger_for(g, 2.4f, 0.0f), 25).hold(25);
    finger->move_to(finger_for(g, -2.0f, 0.0f), 70).hold(25);
    while (!finger->idle()) engine().step();
    ASSERT_TRUE(s->layerDone) << "layer " << k;
    // layer_count counts layers left behind, so it is k - 1 while layer k is being cut and k once
    // the bar has moved on.
    EXPECT_EQ(s->layer_count, k - 1) << "the bar waits for the finger";
    done_at.push_back(count_when_done);
    finger->up();
    run_finger();
    ASSERT_EQ(s->layer_count, k) << "layer " << k << " left when the finger lifted";
    EXPECT_FALSE(s->layerDone);
  }
  EXPECT_EQ(done_at, std::vector<int>(targets.begin(), targets.begin() + 5)) << "each layer done at its target";
  // The sixth layer: the level steps follow 0.75 s after its target.
  const Grab g = grab();
  finger->down(g.press).move_to(finger_for(g, 2.4f, 0.0f), 25).hold(25);
  // No hold follows this stroke. The time is read after both loops, so a finger still busy when
  // the level ends would make the measured delay too long.
  finger->move_to(finger_for(g, -2.0f, 0.0f), 70);
  // -1 means not reached yet; the test below it keeps the first frame at which the count meets the
  // target.
  double target_time = -1;
  while (!finger->idle()) {
    engine().step();
    if (target_time < 0 && s->layer_cut_count >= targets[5]) target_time = engine::Time::time();
  }
  ASSERT_GT(target_time, 0) << "the sixth layer reached its target";
  while (!s->isLevelDone && engine::Time::time() < target_time + 2) engine().step();
  // The wait is capped at two seconds past the target. If the level does not end, the difference
  // comes out near 2 and misses the 0.70 to 0.80 window.
  EXPECT_NEAR(engine::Time::time() - target_time, 0.75, 0.05);
  EXPECT_EQ(level_completed, 1) << "the level-complete step begins";
  EXPECT_TRUE(engine().find("Confetti")->child(0)->active_self());
  finger->up();
  engine().run_seconds(1.0);
  EXPECT_NEAR(handler->targetpos.x, handler->startPos.x, 1e-4) << "the knife goes home";

  // Freed pieces flew up and were destroyed once out of view.
  ASSERT_FALSE(freed.empty());
  // Gives the last freed pieces time to leave the view before the survivors are counted.
  engine().run_seconds(3.0);
  const auto alive = std::count_if(freed.begin(), freed.end(), [](auto& r) { return r.alive(); });
  EXPECT_EQ(alive, 0) << "of " << freed.size();
}

TEST_F(MainSceneTest, TheBarMovesOnWhenTheKnifeCrossesTheLayerChangeTrigger) {
  load();
  // Ends 0.6 beyond the trigger, so the knife crosses it fully, and keeps the finger down so that
  // the move cannot come from lifting.
  pass(main_scene::kLayerChangeX - 0.6f, /*lift=*/false);
  EXPECT_EQ(s->layer_count, 1) << "moved on while the finger is still down";
  EXPECT_FALSE(s->layerDone);
  finger->up();
  run_finger();
  EXPECT_EQ(s->layer_count, 1) << "lifting does not move it again";
  // Off the bar, in front of it: crossing without a done layer changes nothing.
  auto cross = [&] {
    // At z -2.6 the knife passes the trigger without touching the bar, which separates crossing
    // from cutting. The finger is left down, so each call needs a lift before the next.
    const Grab g = grab();
    finger->down(g.press).move_to(finger_for(g, main_scene::kLayerChangeX - 0.6f, -2.6f), 40).hold(20);
    while (!finger->idle()) engine().step();
  };
  const int cut = s->layer_cut_count;
  cross();
  EXPECT_EQ(s->layer_count, 1);
  EXPECT_EQ(s->layer_cut_count, cut) << "nothing cut in front of the bar";
  finger->up();
  run_finger();
  // Set by hand, so the crossing alone has to cause the move from layer 1 to layer 2.
  s->layerDone = true;
  cross();
  EXPECT_EQ(s->layer_count, 2) << "the knife crossed the trigger";
  EXPECT_FALSE(s->layerDone);
  finger->up();
  run_finger();
  EXPECT_EQ(s->layer_count, 2);
}

TEST_F(MainSceneTest, AKeyOnTheBarIsCollectedAndLightsItsIcon) {
  // The key number matches the soap number of the first bar, 1, so the bar loaded next carries the
  // key. These values have to be stored before load().
  StoragePrefs::SetInt("next_key_no", 1);
  StoragePrefs::SetInt("key_interval", 2);
  StoragePrefs::SetInt("is_key_present", 1);
  load();
  ASSERT_TRUE(handler->spawned_key.alive()) << "the key sits on the bar";
  EXPECT_FALSE(blade->img_key[0]->active_self());
  pass(-2.0f);
  EXPECT_EQ(s->KEYS_COLLECTED, 1);
  // The default of -1 tells a value that was not stored from a stored 0.
  EXPECT_EQ(StoragePrefs::GetInt("keys_collected", -1), 1);
  EXPECT_EQ(StoragePrefs::GetInt("is_key_present", -1), 0);
  // The count goes up at the cut, but the icon lights only when the flying one arrives, so the
  // test waits before looking at it.
  engine().run_seconds(3.0);
  EXPECT_TRUE(blade->img_key[0]->active_self()) << "the flying icon lit the first key icon";
  EXPECT_FALSE(handler->spawned_key.alive());
  EXPECT_EQ(engine().find(main_scene::kFlyingKeyIcon), nullptr) << "the icon is gone";
}

TEST_F(MainSceneTest, ABonusBarsCoinsAreTaken) {
  StoragePrefs::SetInt("isBonusLevelOn", 1);
  // The bubble bonus off at first: its spawner removes itself.
  engine::Resources::add_asset<BubblesData>(BubblesData::kAssetName, std::make_shared<BubblesData>());
  load();
  ASSERT_NE(bar(), nullptr);
  // rfind with position 0 is a starts-with test, so any bonus bar is accepted whatever follows the
  // prefix.
  EXPECT_EQ(bar()->name().rfind("Soap_bonus", 0), 0u) << bar()->name();
  EXPECT_TRUE(handler->wasLoadedInStart);
  EXPECT_EQ(handler->background->get_component<engine::Renderer>()->shared_material(), handler->mat_gold);
  // The balance and its stored copy start equal. After the pass only the one in memory has grown,
  // which shows that taking a coin does not write to storage by itself.
  const int coins = s->CURRENCY;
  EXPECT_EQ(StoragePrefs::GetInt("currency", -1), coins);
  pass(-2.0f);
  EXPECT_GT(s->CURRENCY, coins) << "coins of the first layer paid";
  EXPECT_EQ(StoragePrefs::GetInt("currency", -1), coins) << "stored with the next coin update";

  // With the bubble feature the coins become cut events and pay nothing.
  SingletonClass::isBubblesFeatureActive = true;
  const int before = s->CURRENCY;
  int cut_events = 0;
  // Adds one for each cut object whose tag is "Untagged"; cut objects with another tag add
  // nothing.
  engine::Subscription sub = Slicing::OnCut.subscribe([&](engine::Object* o) { cut_events += o->tag() == "Untagged"; });
  pass(-2.0f);
  EXPECT_EQ(s->CURRENCY, before);
  EXPECT_GT(cut_events, 0);
}

// Peels to the eighth strip, finishes it, then leaves for a regular bar with the peeling mode
// still on, to show that the mode and the layer count do not carry over.
TEST_F(MainSceneTest, APeelingBarCompletesAfterItsLastStripAndTheNextBarStartsClean) {
  StoragePrefs::SetInt("isPeelingLevelOn", 1);
  load();
  ASSERT_NE(bar(), nullptr);
  EXPECT_EQ(bar()->name().rfind("Soap_peel", 0), 0u) << bar()->name();
  EXPECT_EQ(s->peelingMode, 1);
  int level_completed = 0;
  engine::Subscription sub = HandleCuttedSoap::OnLevelCompleted.subscribe([&] { ++level_completed; });
  int strips_done = 0;
  // A pass need not finish a strip, so up to twelve are allowed for the first seven. layer_count 7
  // means seven strips are done and the eighth is on the blade.
  for (int i = 0; i < 12 && s->layer_count < 7; ++i) {
    pass(-2.2f, true, 60);
    strips_done = s->layer_count;
  }
  ASSERT_EQ(strips_done, 7) << "on the eighth strip";
  // Peel the last one.
  for (int i = 0; i < 4 && !s->SoapCompleted && soap() && !soap()->finish; ++i) pass(-2.2f, true, 60);
  ASSERT_TRUE(soap() && soap()->finish) << "the bar is finished";
  EXPECT_EQ(level_completed, 1) << "the level end began";
  // Whatever the blade touched since, the player may leave a finished peeling bar without
  // any further contact: its mode is then still on.
  s->peelingMode = 1;
  s->SoapCompleted = true;

  // The next regular bar starts on its first layer with every piece.
  handler->wasLoadedInStart = false;
  // With the start-up flag and the peeling flag cleared, goToNextLevel is the request that brings
  // the regular bar.
  s->isPeelingLevel = false;
  s->goToNextLevel = true;
  engine().run_frames(30);
  ASSERT_NE(bar(), nullptr);
  EXPECT_EQ(bar()->name(), "Soap1");
  EXPECT_EQ(s->peelingMode, 0);
  EXPECT_EQ(s->layer_count, 0);
  // A single pass must take the count from 0 to exactly 1; a bar starting further on would show
  // another number.
  pass(-2.0f);
  EXPECT_EQ(s->layer_count, 1) << "the first layer is cut, not skipped";
}

TEST_F(MainSceneTest, TheFrameSpawnerServesOneRequestAFrame) {
  load();
  // A weak reference, so the old bar can be checked after it has been replaced.
  engine::Ref<engine::Object> first = bar();
  // Both requests are raised in the same frame. The regular bar is served first and the peeling
  // one stays pending until the next step.
  s->goToNextLevel = true;
  s->goToPeelingLevel = true;
  engine().step();
  EXPECT_FALSE(s->goToNextLevel);
  EXPECT_TRUE(s->goToPeelingLevel) << "left for the next frame";
  EXPECT_EQ(bar()->name(), "Soap1");
  // Both bars are called "Soap1", so the name cannot show the change and the objects themselves
  // are compared.
  EXPECT_NE(bar(), first.get());
  EXPECT_TRUE(log().contains("DEBUG:: Native:: TouchHandler -> Update -> goToNextLevel (Instantiate Regular Soaps) ... CALL SHOW NATIVE"));
  engine().step();
  EXPECT_FALSE(s->goToPeelingLevel);
  EXPECT_EQ(bar()->name().rfind("Soap_peel", 0), 0u);
  EXPECT_EQ(handler->txt_level->text(), "Special Level");
  // One more frame is run before the first bar is expected to be gone.
  engine().step();
  EXPECT_FALSE(first.alive()) << "the first bar went";
}

TEST_F(MainSceneTest, BackgroundsCycleAndSoapNumbersWrap) {
  StoragePrefs::SetInt("soap_no", 120);
  load();
  EXPECT_EQ(bar()->name(), "Soap1") << "a stored soap number of 120 starts over";
  EXPECT_EQ(StoragePrefs::GetInt("soap_no", -1), 1);
  std::vector<int> used;
  auto* table = handler->background->get_component<engine::Renderer>();
  // Seven requests against six backgrounds show the wrap: request i, counted from 0, gives
  // material (i + 1) % 6, so the sixth gives 0 and the seventh 1 again. A table matching none of
  // the six would add nothing and make the list too short.
  for (int i = 0; i < 7; ++i) {
    s->goToNextLevel = true;
    engine().step();
    for (int m = 0; m < 6; ++m)
      if (table->shared_material() == handler->mats[static_cast<std::size_t>(m)]) used.push_back(m);
  }
  EXPECT_EQ(used, (std::vector<int>{1, 2, 3, 4, 5, 0, 1}));

  SingletonClass::set_soap_number(31);
  // Set to 5 so that the change to 10 made while spawning bar 31 can be seen.
  s->MYSTERY_BOX_LIMIT = 5;
  s->goToNextLevel = true;
  engine().step();
  EXPECT_EQ(s->MYSTERY_BOX_LIMIT, 10);
  EXPECT_EQ(bar()->name(), "Soap31");
  SingletonClass::set_soap_number(-4);
  s->goToNextLevel = true;
  engine().step();
  EXPECT_EQ(bar()->name(), "Soap1") << "a damaged soap number starts over too";
}

TEST_F(MainSceneTest, AStartOnABonusLevelServesNoRequestUntilItIsCleared) {
  StoragePrefs::SetInt("isBonusLevelOn", 1);
  load();
  engine::Object* bonus = bar();
  s->goToNextLevel = true;
  // Three frames would be enough for a request to be served, yet the bar stays the same object and
  // the flag stays raised.
  engine().run_frames(3);
  EXPECT_EQ(bar(), bonus);
  EXPECT_TRUE(s->goToNextLevel);
  handler->wasLoadedInStart = false;
  s->goToBonusLevel = false;
  // The request from before is still pending, so one step serves it without raising it again.
  engine().step();
  EXPECT_EQ(bar()->name(), "Soap1");
}

TEST_F(MainSceneTest, AMissingBundleGivesAPlaceholderBarThatCanStillBeFinished) {
  load();
  SingletonClass::set_soap_number(77);
  // The path is changed after load(), so the scene and its first bar come from the real assets and
  // just the next bar's bundle is missing.
  engine::Paths::set_streaming_assets_path(std::filesystem::path(FROTHWICK_BINARY_DIR) / "no-such-assets");
  s->goToNextLevel = true;
  engine().run_frames(30);
  ASSERT_NE(bar(), nullptr);
  EXPECT_EQ(bar()->name(), main_scene::kPlaceholderBar);
  EXPECT_TRUE(log().contains("TouchHandler: the bar \"Soap77\" could not be loaded; the placeholder bar takes its place"));
  int level_completed = 0;
  // This is the blade's own completion event, not the one of HandleCuttedSoap that other tests
  // listen to.
  engine::Subscription sub = Slicing::OnLevelCompleted.subscribe([&] { ++level_completed; });
  // The passes stop as soon as the level is done, and eight is the limit, so a placeholder that
  // cannot be finished fails the check below.
  for (int k = 0; k < 8 && !s->isLevelDone; ++k) pass(-2.0f);
  EXPECT_TRUE(s->isLevelDone) << "the level can be left";
  EXPECT_GE(level_completed, 1);
}

// The finger steers x and z only; the height noted before the drag must still hold during it.
TEST_F(MainSceneTest, TheKnifeFollowsTheFingerAndReturnsHome) {
  load();
  const Grab g = grab();
  const float y = handler->targetpos.y;
  // The finger moves in four frames and then holds for forty, so the knife has time to close the
  // gap. No lift is queued, so it is still held when the positions are read.
  finger->down(g.press).move_to(finger_for(g, -1.0f, 0.5f), 4).hold(40);
  run_finger();
  EXPECT_NEAR(handler->targetpos.x, -1.0f, 0.01f);
  EXPECT_NEAR(handler->targetpos.z, 0.5f, 0.01f);
  EXPECT_NEAR(knife->transform().position().x, handler->targetpos.x, 0.01f);
  EXPECT_NEAR(knife->transform().position().y, y, 1e-3) << "the height follows the layer";
  finger->up();
  // A single step, because the easing lasts only a short while and has to be seen while it runs.
  engine().step();
  EXPECT_TRUE(handler->lerp);
  EXPECT_FALSE(blade->is_slicing) << "no cutting while the knife eases back";
  engine().run_frames(60);
  EXPECT_FALSE(handler->lerp);
  EXPECT_NEAR(knife->transform().position().x, handler->startPos.x, 0.01f);
  EXPECT_NEAR(knife->transform().position().z, handler->startPos.z, 0.01f);
}

TEST_F(MainSceneTest, ATutorialTouchOnTheNativeCampaignLeavesTheKnife) {
  load();
  ASSERT_TRUE(handler->isTutorial);
  const glm::vec2 press = handle_point();
  // A 20 by 20 rectangle centred on the press: a press at (300, 200) gives a corner at (290, 190).
  NativeController::NativeController_Rect = {press.x - 10, press.y - 10, 20, 20};
  const glm::vec3 at = knife->transform().position();
  finger->down(press).move_to({press.x - 200, press.y}, 20).up();
  run_finger();
  EXPECT_TRUE(handler->isNativeCampaignTouch);
  EXPECT_NEAR(knife->transform().position().x, at.x, 1e-4);
  EXPECT_FALSE(handler->tutorial_panel->active_self()) << "the hint is dismissed";
  // The rectangle is static and would otherwise still cover that spot in later tests.
  NativeController::NativeController_Rect = {};
}

TEST_F(MainSceneTest, ADragFromTheExactHomeFollowsTheFingerThenDoublesX) {
  load();
  // With smoothing and resistance off, the knife takes its computed position directly, so exact
  // values can be compared. It is then put precisely on startPos, because the first drag rule
  // applies only there.
  s->SmoothKnife = false;
  s->knifeResistance = false;
  knife->transform().set_position(handler->startPos);
  engine().step();
  const engine::Camera& cam = *engine::Camera::main();
  const glm::vec2 press = handle_point();
  const glm::vec3 home = handler->startPos;
  // Turning a screen point back into a world point needs its distance from the camera, here that
  // of the home position.
  const float depth = cam.world_to_screen_point(home).z;
  // One pixel step to the left, twice.
  const float dx = cam.screen_to_world_point({press.x - 30, press.y, depth}).x - cam.screen_to_world_point({press.x, press.y, depth}).x;
  finger->down(press).move_to({press.x - 30, press.y}, 1);
  engine().run_frames(2);
  EXPECT_NEAR(knife->transform().position().x, home.x + dx, 1e-4) << "at home: the finger's x";
  finger->hold(1);
  // The finger holds still, yet the knife moves, because it is no longer at home and the other
  // rule applies. With home x 1.0 and dx -0.2 it goes to 0.8 first and to 1.6 on this step.
  engine().step();
  EXPECT_NEAR(knife->transform().position().x, 2 * (home.x + dx), 1e-4) << "away from home: doubled";
  EXPECT_FALSE(handler->btn_skipLevel->active_self()) << "the knife has left home";
}

TEST_F(MainSceneTest, TheSpawnerSetsTheHandButtonsBadgeAndSoapEditorSchedule) {
  load();
  struct Case {
    int left_hand;
    int coins;
    int level;
    int ads;
    bool show_ads;
    int ads_after;
  };
  // Level 3 with a stored 3 shows the ads and keeps the 3; level 4 with a stored 3 does not and
  // stores 7; level 9 with a stored 7 does not and leaves it.
  const Case cases[] = {{0, 10, 3, 3, true, 3}, {1, 60, 4, 3, false, 7}, {1, 60, 9, 7, false, 7}};
  for (const Case& c : cases) {
    // The stored values and the coins are set before the request is raised, since the spawner
    // works from them when it serves it.
    StoragePrefs::SetInt("is_leftHand", c.left_hand);
    SingletonClass::set_level_no(c.level);
    StoragePrefs::SetInt("soap_editor_ads", c.ads);
    s->CURRENCY = c.coins;
    s->goToNextLevel = true;
    engine().step();
    EXPECT_EQ(handler->btn_selectKnifeLeftHand->active_self(), c.left_hand == 1);
    EXPECT_EQ(handler->btn_selectKnife->active_self(), c.left_hand == 0);
    // The badge is checked on both buttons, the hidden one included, so it depends on the coins
    // and not on the hand in use.
    EXPECT_EQ(handler->btn_selectKnife->child(2)->active_self(), c.coins >= s->KNIFE_COST) << "the knife-store badge";
    EXPECT_EQ(handler->btn_selectKnifeLeftHand->child(2)->active_self(), c.coins >= s->KNIFE_COST);
    EXPECT_EQ(s->showSoapEditorAds, c.show_ads) << c.level;
    EXPECT_EQ(StoragePrefs::GetInt("soap_editor_ads", -1), c.ads_after) << c.level;
    EXPECT_EQ(handler->txt_level->text(), "Level " + std::to_string(c.level));
    // The left-hand bar turns its end the other way.
    engine::Object* end = bar()->find_child("EndOfSoap");
    ASSERT_NE(end, nullptr);
    const float y = end->transform().local_euler_angles().y;
    if (c.left_hand) EXPECT_GT(y, 180.0f) << "mirrored";
    else EXPECT_LT(y, 180.0f);
  }
  // The soap editor's bar is already on the table: nothing is spawned.
  engine::Object* current = bar();
  s->goToSoapEditor = true;
  // A value other than 0, so that the reset to the first layer can be seen.
  s->layer_count = 3;
  engine().step();
  EXPECT_FALSE(s->goToSoapEditor);
  EXPECT_EQ(s->layer_count, 0);
  EXPECT_EQ(bar(), current);
  EXPECT_EQ(handler->txt_level->text(), "New Soap");
}

TEST_F(MainSceneTest, AKeyLeftOnABarGoesWithIt) {
  StoragePrefs::SetInt("next_key_no", 1);
  StoragePrefs::SetInt("is_key_present", 1);
  load();
  engine::Ref<engine::Object> first_key = handler->spawned_key;
  ASSERT_TRUE(first_key.alive());
  s->goToNextLevel = true;  // the same soap number again: it carries a key again
  engine().run_frames(2);
  EXPECT_FALSE(first_key.alive()) << "the key of the previous bar is not left on the table";
  EXPECT_TRUE(handler->spawned_key.alive());
  int keys = 0;
  // Counting by tag over the objects finds a key that spawned_key no longer points to, which the
  // checks above could miss.
  engine().for_each_object([&](engine::Object& o) { keys += o.tag() == "key"; });
  EXPECT_EQ(keys, 1);
  // The key number is still 1, so bar 2 comes without a key.
  SingletonClass::set_soap_number(2);
  s->goToNextLevel = true;
  engine().run_frames(2);
  EXPECT_FALSE(handler->spawned_key.alive()) << "a bar without a key";
}
