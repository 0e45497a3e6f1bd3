// The soap bar on the table: preparation, layer changes, the sixth layer and the start of the
// level end, bonus planes, the finishing turn of a peeling bar, the pieces' small components,
// and what a new bar must not inherit from the one before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "foundation/storage/StoragePrefs.h"
#include "publisher_bridge/QVPManager.h"
#include "soap_test_support.h"

namespace {

using Game::StoragePrefs;

// Fixture shared by the bar tests. It records what the bar reports through its static events, so a
// test can check both the scene state and which events were raised, how often and with which
// plane.
class SoapBarTest : public soap_test::SoapScene {
 protected:
  // The base scene is built first, and the subscriptions are made before a test spawns a bar,
  // because preparing a bar already raises LevelStarted and OnLayersSet.
  void SetUp() override {
    SoapScene::SetUp();
    changes_ = HandleCuttedSoap::OnLayerChange.subscribe([this](engine::Object* p) { changed.push_back(p); });
    sets_ = HandleCuttedSoap::OnLayersSet.subscribe([this](engine::Object* p) { set_with.push_back(p); });
    started_ = HandleCuttedSoap::LevelStarted.subscribe([this] { ++level_started; });
    completed_ = HandleCuttedSoap::OnLevelCompleted.subscribe([this] { ++level_completed; });
  }

  // The bar moves on from the layer just finished (1 to 6), as the knife controller does.
  void finish_layer(HandleCuttedSoap& bar) {
    // ChangeLayer reads the count to learn which layer was finished, so it has to be raised first.
    // From 0 the first call makes it 1 and moves the bar to plane 2; the call that makes it 6 ends
    // the level.
    s->layer_count += 1;
    bar.ChangeLayer();
  }
  int mission_starts() { return analytics_count("missionStarted"); }

  // Planes passed with the events, in the order they came: changed for each layer change, set_with
  // for the end of preparation.
  std::vector<engine::Object*> changed, set_with;
  int level_started = 0, level_completed = 0;

 private:
  // Declared after the vectors and counters, so they are destroyed first, while the members their
  // callbacks write to still exist.
  engine::Subscription changes_, sets_, started_, completed_;
};

// The scene is first put in the wrong state (boxes off, fill at 0.7, level marked done), so the
// checks pass only if preparation really resets these values.
TEST_F(SoapBarTest, PreparationCountsTheLayersSwitchesCollidersAndPutsTheKnifeOnTheFirstPlane) {
  for (auto* c : {knife_box, blade_box, keeper_box, striker_box, child5_box}) c->set_enabled(false);
  bar_old->set_fill_amount(0.7f);
  s->isLevelDone = true;
  HandleCuttedSoap* bar = spawn("Soap12");
  ASSERT_TRUE(bar);

  EXPECT_EQ(level_started, 1);
  ASSERT_EQ(set_with.size(), 1u);
  EXPECT_EQ(set_with[0], bar->plane1.get());
  for (auto* c : {knife_box, blade_box, keeper_box, striker_box, child5_box}) EXPECT_TRUE(c->enabled());

  // The first layer counts one child less because its gloss is not a piece to cut. The other
  // layers count all their children.
  const int counts[] = {bar->layer(1)->child_count() - 1, bar->layer(2)->child_count(), bar->layer(3)->child_count(),
                        bar->layer(4)->child_count(), bar->layer(5)->child_count(), bar->layer(6)->child_count()};
  EXPECT_EQ(s->layer1_childCount, counts[0]);
  EXPECT_EQ(s->layer2_childCount, counts[1]);
  EXPECT_EQ(s->layer6_childCount, counts[5]);
  // With 20 children counts[0] is 19 and curr_childCount is 18. Taking off the 3 that applies to
  // every layer leaves 15, which is 20 minus 5.
  EXPECT_EQ(s->curr_childCount, counts[0] - 1) << "the first layer's target is its child count minus 5";
  int sum = 0;
  for (int c : counts) sum += c;
  // One step of the progress bar is a single piece's share of all six layers, so 200 counted
  // pieces would give steps of 0.005.
  EXPECT_FLOAT_EQ(s->addValue, 1.0f / static_cast<float>(sum));

  // Layers 1 and 2 keep their colliders; 3 to 6 wait.
  for (int k = 1; k <= 6; ++k)
    EXPECT_EQ(enabled_boxes(bar->layer(k)), k <= 2 ? static_cast<int>(boxes(bar->layer(k)).size()) : 0) << k;
  // The knife is on physics layer 9 and bar layer k on 10 + k. At the start the knife can
  // therefore touch layer 11 only, and 12 to 16 stay ignored, even though layer 2 already has its
  // colliders enabled.
  EXPECT_FALSE(engine::Physics::get_ignore_layer_collision(9, 11));
  for (int n = 12; n <= 16; ++n) EXPECT_TRUE(engine::Physics::get_ignore_layer_collision(9, n)) << n;

  EXPECT_FLOAT_EQ(bar_old->fill_amount(), 0);
  EXPECT_FLOAT_EQ(bar_new->fill_amount(), 0);
  EXPECT_FLOAT_EQ(knife->transform().position().y, bar->plane1->transform().position().y);
  EXPECT_FLOAT_EQ(knife->transform().position().x, 3);
  EXPECT_EQ(bar->startPos, knife->transform().position());
  EXPECT_FALSE(s->isLevelDone);
}

TEST_F(SoapBarTest, LayerTargetsAreChildCountMinusFiveForTheFirstAndMinusThreeForTheOthers) {
  // A layer of 20 children: 15 cut pieces as the first layer, 17 as any other.
  HandleCuttedSoap* bar = spawn("Soap1", false);
  engine::Object* l1 = bar->layer(1);
  engine::Object* l3 = bar->layer(3);
  while (l1->child_count() < 20) l1->create_child("Cube");
  while (l3->child_count() < 20) l3->create_child("Cube");
  // The bar counts its children when this step prepares it, so the extra cubes have to be in place
  // before it.
  engine().step();
  // 20 children give 19 counted and 18 stored; less 3 this is 15.
  EXPECT_EQ(s->curr_childCount - 3, 15);
  finish_layer(*bar);
  finish_layer(*bar);
  // Two changes lead to layer 3, whose stored count is its full 20 children, so the target is 17.
  EXPECT_EQ(s->curr_childCount - 3, 17);
}

TEST_F(SoapBarTest, EachLayerChangeMovesTheKnifeOpensTheNextLayerAndHidesTheDonePlane) {
  HandleCuttedSoap* bar = spawn("Soap40");
  ASSERT_TRUE(bar);
  // Here k is the layer just finished and k + 1 the one that becomes current. The sixth layer ends
  // the level and has its own test, so the loop stops at 5.
  for (int k = 1; k <= 5; ++k) {
    SCOPED_TRACE(k);
    finish_layer(*bar);
    EXPECT_FALSE(bar->plane(k)->active_self());
    EXPECT_TRUE(bar->plane(k + 1)->active_self());
    // 11 + k is the physics layer of bar layer k + 1. After the first layer, for example, 12 opens
    // to the knife while 13 is still ignored.
    EXPECT_FALSE(engine::Physics::get_ignore_layer_collision(9, 11 + k));
    // The guards here and below keep to the six layers; at k = 5 there is no layer k + 2 to look
    // at.
    if (k + 2 <= 6) {
      EXPECT_TRUE(engine::Physics::get_ignore_layer_collision(9, 12 + k));
    }
    // The current layer and the one below it can be touched.
    EXPECT_EQ(enabled_boxes(bar->layer(k + 1)), static_cast<int>(boxes(bar->layer(k + 1)).size()));
    if (k + 2 <= 6) {
      EXPECT_EQ(enabled_boxes(bar->layer(k + 2)), static_cast<int>(boxes(bar->layer(k + 2)).size()));
    }
    if (k + 3 <= 6) {
      EXPECT_EQ(enabled_boxes(bar->layer(k + 3)), 0);
    }
    // Unlike the first layer, the later ones store their child count with nothing taken off.
    EXPECT_EQ(s->curr_childCount, bar->layer(k + 1)->child_count());
    // After a change the knife stands 0.2 above the new plane, whereas preparation puts it exactly
    // at the height of the first one.
    EXPECT_NEAR(knife->transform().position().y, bar->plane(k + 1)->transform().position().y + 0.2f, 1e-5f);
    ASSERT_EQ(changed.size(), static_cast<std::size_t>(k));
    EXPECT_EQ(changed.back(), bar->plane(k + 1));
  }
  EXPECT_EQ(level_completed, 0);
}

TEST_F(SoapBarTest, AfterTheSixthLayerTheBarSmilesAndTheLevelEndRunsThroughTheInterstitial) {
  int continued = 0;
  // Takes the place of whatever follows the interstitial, so the test can count how often the
  // level end gets that far.
  HandleCuttedSoap::LevelEndContinue = [&](HandleCuttedSoap&) { ++continued; };
  HandleCuttedSoap* bar = spawn("Soap7");
  ASSERT_TRUE(bar);
  for (int k = 1; k <= 5; ++k) finish_layer(*bar);
  // Puts the knife at a known place, so that the check below shows the sixth step sending it back
  // to its start position.
  knife->transform().set_position({0, 0.4f, 0});
  finish_layer(*bar);  // the sixth
  EXPECT_FALSE(bar->plane6->active_self());
  EXPECT_EQ(knife->transform().position(), touch->startPos);
  EXPECT_TRUE(bar->smiley_anim->get_bool("smiley"));
  EXPECT_TRUE(confetti->child(0)->active_self());
  EXPECT_EQ(level_completed, 1) << "the level-end routine reports at once";
  EXPECT_EQ(analytics_count("missionCompleted"), 1);
  // Stops just short of the 3 s wait, to show that nothing continues early.
  engine().run_seconds(2.9);
  EXPECT_EQ(continued, 0) << "it waits 3 s before the interstitial";
  EXPECT_TRUE(engine().run_until([&] { return continued > 0; }, 600));
  EXPECT_EQ(continued, 1);

  // Further layer steps change nothing.
  const auto before = changed.size();
  finish_layer(*bar);
  EXPECT_EQ(changed.size(), before);
  EXPECT_EQ(level_completed, 1);
}

TEST_F(SoapBarTest, TheFirstBarOfAProcessReportsAMissionStartOnceALevel) {
  StoragePrefs::SetInt("level_noOverall", 5);
  // The stored mission level equals the current one. A plain comparison of the two would suppress
  // the report, so the single start counted below shows that the first report does not depend on
  // it.
  SingletonClass::set_LAST_MISSIONID_LEVEL(5);
  spawn("Soap5");
  EXPECT_EQ(mission_starts(), 1) << "the first report of a process ignores the stored mission level";
  spawn("Soap5");
  EXPECT_EQ(mission_starts(), 1) << "the same level prepared again is not reported again";
  // A level that differs from the last one reported gives a new mission start, and its number is
  // then stored.
  SingletonClass::set_level_noOverall(6);
  spawn("Soap6");
  EXPECT_EQ(mission_starts(), 2);
  EXPECT_EQ(SingletonClass::LAST_MISSIONID_LEVEL(), 6);
}

TEST_F(SoapBarTest, OnBonusLevelsOnlyTheCurrentLayersPlaneShows) {
  // Has to be set before the spawn, since preparation already hides planes 2 to 6. On other levels
  // all six planes show at the start.
  s->isBonusLevel = true;
  HandleCuttedSoap* bar = spawn("Soap_bonus1");
  ASSERT_TRUE(bar);
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(bar->plane(k)->active_self(), k == 1) << k;
  finish_layer(*bar);
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(bar->plane(k)->active_self(), k == 2) << k;
}

TEST_F(SoapBarTest, OutOfRangeLayerStepsChangeNothing) {
  HandleCuttedSoap* bar = spawn("Soap9");
  // Valid counts are 1 to 6. The values cover both neighbours of that range and some further out.
  // ChangeLayer is called directly because finish_layer would raise the count first.
  for (int k : {0, 7, 12, -3}) {
    s->layer_count = k;
    bar->ChangeLayer();
  }
  EXPECT_TRUE(changed.empty());
  EXPECT_EQ(level_completed, 0);
  for (int k = 1; k <= 6; ++k) EXPECT_TRUE(bar->plane(k)->active_self());
}

TEST_F(SoapBarTest, WithTheSmoothKnifeTheTargetPointAndLayerHeightFollowThePlanes) {
  // Set before the spawn, so that preparation already hands the height to the touch handler
  // instead of moving the knife.
  s->SmoothKnife = true;
  HandleCuttedSoap* bar = spawn("Soap20");
  const float y1 = bar->plane1->transform().position().y;
  EXPECT_FLOAT_EQ(touch->targetpos.y, y1);
  EXPECT_FLOAT_EQ(touch->layerPos.y, y1);
  EXPECT_FLOAT_EQ(knife->transform().position().y, 5) << "the knife eases there; it is not put there";
  EXPECT_EQ(bar->startPos, touch->targetpos);
  finish_layer(*bar);
  // The target point gets the 0.2 lift above the plane, while layerPos keeps the height of the
  // plane itself.
  EXPECT_NEAR(touch->targetpos.y, bar->plane2->transform().position().y + 0.2f, 1e-5f);
  EXPECT_FLOAT_EQ(touch->layerPos.y, bar->plane2->transform().position().y);
}

TEST_F(SoapBarTest, ANewBarStartsOnItsFirstLayerWhateverThePreviousBarLeft) {
  // A finished peeling bar leaves its mode behind, and a skipped level its counts.
  s->peelingMode = 1;
  s->SoapCompleted = true;
  s->layerDone = true;
  s->layer_cut_count = 11;
  // A delayed call left waiting by the earlier level. If it survived the spawn, it would fire half
  // a second into the new bar.
  blade->invoke("ChangeLevel", 0.5f);
  HandleCuttedSoap* bar = spawn("Soap30");
  ASSERT_TRUE(bar);
  EXPECT_EQ(s->peelingMode, 0);
  EXPECT_FALSE(s->layerDone);
  EXPECT_EQ(s->layer_cut_count, 0);
  EXPECT_FALSE(blade->is_invoking("ChangeLevel"));
  // Runs past the half second of the delayed call, so a call that was not cancelled would show in
  // the layer count or the recorded changes.
  engine().run_seconds(1.0);
  EXPECT_EQ(s->layer_count, 0);
  EXPECT_TRUE(changed.empty());
  for (int k = 1; k <= 6; ++k) EXPECT_TRUE(bar->plane(k)->active_self());
}

TEST_F(SoapBarTest, AFinishedPeelingBarTurnsTakesItsFinalColourAndEndsTheLevel) {
  HandleCuttedSoap* bar = spawn("Soap_peel2");
  ASSERT_TRUE(bar);
  engine().destroy(bar->object().find_child("Strips"));  // only the bar's own turn is watched
  // The flag marks the soap as fully peeled before ChangeLevels is called.
  s->SoapCompleted = true;
  bar->ChangeLevels();
  EXPECT_TRUE(bar->finish);
  EXPECT_FALSE(s->SoapCompleted) << "the level end clears it";
  EXPECT_EQ(level_completed, 1);
  EXPECT_TRUE(confetti->child(0)->active_self());
  EXPECT_EQ(bar->soapBody->get_component<engine::Renderer>()->shared_material(), bar->finalSoapColor);
  engine().run_frames(1);
  // The turn starts from 0 and its first frame covers delta / 0.6 of the full angle. With a frame
  // of 1/60 s that is about 0.028 of target_rotx.
  const float t = engine::Time::delta_time() / 0.6f;
  float expected = bar->target_rotx * t;
  EXPECT_NEAR(bar->rotx, expected, 1e-3f);
  engine().run_seconds(5);
  EXPECT_NEAR(bar->rotx, bar->target_rotx, 0.01f);
}

TEST_F(SoapBarTest, PeelingBarsEnableTheNextStripAtEachLayerChangeUntilTheSoapIsComplete) {
  HandleCuttedSoap* bar = spawn("Soap_peel1");
  ASSERT_TRUE(bar);
  EXPECT_EQ(s->peelingMode, 1) << "the first strip started";
  // The count is also the index of the strip to enable. Strip 0 runs from the start, so 1 to 7
  // cover the rest of the eight.
  for (int k = 1; k < 8; ++k) {
    s->layer_count = k;
    bar->ChangeLayer();
    EXPECT_TRUE(bar->slice_layer[static_cast<std::size_t>(k)]->get_component<Peeling>()->enabled()) << k;
    // A peeling bar reports plane 1 at every change, as it does not move down through planes.
    EXPECT_EQ(changed.back(), bar->plane1.get());
  }
  // A stored count past the strips is refused, not used.
  s->layer_count = 8;
  bar->ChangeLayer();
  // Seven changes come from the loop and one from before it; the refused count adds none.
  EXPECT_EQ(changed.size(), 8u);
  s->SoapCompleted = true;
  s->SmoothKnife = true;
  // Cleared first, so that finding it true afterwards can only come from the call.
  touch->lerp = false;
  bar->ChangeLayer();
  EXPECT_TRUE(touch->lerp) << "a complete peeling bar only eases the knife back";
  EXPECT_EQ(changed.size(), 8u);
}

TEST_F(SoapBarTest, FreedPiecesLandAsStaticAndGoOnceNoCameraSeesThem) {
  engine::Object* cam = engine().create_object("Main Camera");
  cam->add_component<engine::Camera>();
  cam->transform().set_position({0, 2, -8});
  engine::Object* floor = engine().create_object("Table");
  // The table is 1 high and centred at -0.5, so its top lies at height 0 and the piece falls onto
  // it from 1.
  floor->add_component<engine::BoxCollider>()->set_size({20, 1, 20});
  floor->transform().set_position({0, -0.5f, 0});

  engine::Object* piece = engine().create_object("Cube");
  piece->set_layer(SoapPhysicsLayers::SlicedBox);
  piece->add_component<engine::BoxCollider>()->set_size({0.3f, 0.3f, 0.3f});
  piece->add_component<engine::MeshRenderer>();
  piece->transform().set_position({0, 1, 0});
  piece->add_component<engine::Rigidbody>();
  ASSERT_TRUE(engine::ComponentFactory::create("LayerSwapper", *piece, engine::Json::object()));
  // The reference turns empty when the object is destroyed, which is how the end of the test can
  // tell that the piece has gone without touching the raw pointer.
  engine::Ref<engine::Object> ref(piece);
  EXPECT_TRUE(engine().run_until([&] { return ref->layer() == SoapPhysicsLayers::SlicedBoxStatic; }, 240));

  // Thrown up and out of the view: destroyed.
  piece->set_layer(SoapPhysicsLayers::SlicedBox);
  piece->get_component<engine::Rigidbody>()->set_velocity({0, 60, 0});
  EXPECT_TRUE(engine().run_until([&] { return !ref; }, 240));
}

TEST_F(SoapBarTest, TheLayerChangeTriggerAdvancesTheBarOnlyWhileTheLayerIsDone) {
  HandleCuttedSoap* bar = spawn("Soap2");
  ASSERT_TRUE(bar);
  engine::Object* trigger = engine().create_object("LayerChange");
  auto* detector = trigger->add_component<LayerChangeDetector>();
  detector->touchHandler = touch;
  // The trigger is called by hand, without physics. The first call comes while the layer is not
  // done and must leave the count alone.
  detector->on_trigger_enter(*knife_box);
  EXPECT_EQ(s->layer_count, 0);
  s->layerDone = true;
  detector->on_trigger_enter(*knife_box);
  EXPECT_EQ(s->layer_count, 1);
  // The flag is used up by the change, so one finished layer advances the bar only once, even if
  // the knife enters the trigger again.
  EXPECT_FALSE(s->layerDone);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0], bar->plane2.get());
}

TEST_F(SoapBarTest, SoapColliderTracksTheKnifeOnly) {
  auto* sc = engine().create_object("Soap")->add_component<SoapCollider>();
  // The flag is static and shared by the whole process, so it is cleared before the first check.
  SoapCollider::isColliding = false;
  engine::Object* other = engine().create_object("Other");
  auto* other_box = other->add_component<engine::BoxCollider>();
  // The tag is given to the knife alone; the other object enters the same trigger without it and
  // must not set the flag.
  knife->set_tag("knife");
  sc->on_trigger_enter(*other_box);
  EXPECT_FALSE(SoapCollider::isColliding);
  sc->on_trigger_enter(*knife_box);
  EXPECT_TRUE(SoapCollider::isColliding);
  sc->on_trigger_exit(*knife_box);
  EXPECT_FALSE(SoapCollider::isColliding);
}

}  // namespace
