// Peeling bars: the strips' segment chains, the peel order from the tip, the bend table, the
// strip coming off, the progress steps and the bar completing after its eighth strip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/renderer.h"
#include "soap_test_support.h"

namespace {

class PeelingTest : public soap_test::SoapScene {
 protected:
  // A peeling bar on the table with its first strip started and its segments ready.
  void put_bar(const std::string& name = "Soap_peel3") {
    bar = spawn(name, false);
    ASSERT_TRUE(bar);
    s->slicingValue = 0.00367f;
    s->idletapToCutSpeed = 8.5f;
    s->KnifeSpeed = 2;
    engine().step();  // the bar and its first strip start
    engine().step();  // the segments start
    strip = bar->slice_layer[0]->get_component<Peeling>();
    blade->is_slicing = true;
  }
  Bone* segment(Peeling& p, int i) { return p.bone_list[static_cast<std::size_t>(i)]->get_component<Bone>(); }
  // The knife's blade touches segment i (from the tip) of a strip.
  void touch(Peeling& p, int i) {
    blade->is_slicing = true;
    segment(p, i)->on_trigger_enter(*blade_box);
  }
  // Takes the strips after the first off the bar: tests that only watch the first one run
  // faster without them.
  void drop_other_strips() {
    for (std::size_t i = 1; i < bar->slice_layer.size(); ++i) engine().destroy(bar->slice_layer[i].get());
    engine().step();
  }
  // Peels a whole strip from the tip to the root.
  void peel_all(Peeling& p) {
    for (int i = 0; i < p.segment_count(); ++i) touch(p, i);
  }
  // The knife controller moves the bar on to its next strip.
  void next_strip() {
    s->layerDone = false;
    s->layer_count += 1;
    bar->ChangeLayer();
    engine().step();
    engine().step();
  }

  HandleCuttedSoap* bar = nullptr;
  Peeling* strip = nullptr;
};

TEST(PeelingBendTable, OffsetsAndBendsFollowTheTable) {
  struct Case {
    int i;
    float k;
  };
  const Case cases[] = {{0, 0},     {1, 0},   {2, 2},     {13, 13},   {23, 23}, {24, 23.5f}, {25, 23},
                        {26, 23.5f}, {27, 24}, {28, 24.5f}, {29, 25},   {30, 25.5f}, {31, 26}, {32, 26.5f}, {33, 27}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(Peeling::bend_offset(c.i), c.k) << c.i;
}

TEST_F(PeelingTest, AStripStartsByBuildingItsSegmentChainFromTheTipToTheRoot) {
  put_bar();
  EXPECT_EQ(s->peelingMode, 1);
  EXPECT_EQ(strip->Soap.get(), &bar->object());
  const int n = strip->segment_count();
  ASSERT_GE(n, 30);
  EXPECT_FLOAT_EQ(strip->total_percent, strip->collider_value * static_cast<float>(n));
  for (int i = 0; i < n; ++i) {
    engine::Object* seg = strip->bone_list[static_cast<std::size_t>(i)].get();
    Bone* b = seg->get_component<Bone>();
    ASSERT_TRUE(b) << i;
    EXPECT_EQ(b->pelling.get(), strip);
    EXPECT_EQ(b->check_no, 5);
    EXPECT_EQ(b->fluid_type, strip->fluid_type);
    EXPECT_EQ(seg->layer(), 11);
    EXPECT_EQ(seg->tag(), "Bone");
    auto* box = seg->get_component<engine::BoxCollider>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->size(), strip->boxCollider_Size);
    EXPECT_EQ(box->center(), strip->boxCollider_Center);
    EXPECT_EQ(b->last_collider, i == n - 1) << i;
    if (i > 0) {
      EXPECT_EQ(strip->bone_list[static_cast<std::size_t>(i - 1)]->parent(), seg);
    }
    // Up to five segments below, the tip has none.
    EXPECT_EQ(b->Child_bone_list.size(), static_cast<std::size_t>(std::min(i, 5))) << i;
  }
  EXPECT_EQ(strip->bone_list.back()->parent()->name(), "Bone");
  // The other strips wait: no segments yet.
  EXPECT_FALSE(bar->slice_layer[1]->get_component_in_children<Bone>(true));

  // The knife goes to the strip's height rot_speed + 0.5 s after the start.
  drop_other_strips();
  knife->transform().set_position({3, 4, 0});
  EXPECT_TRUE(strip->is_invoking("SetKnifePos"));
  engine().run_seconds(strip->rot_speed + 0.3);
  EXPECT_FLOAT_EQ(knife->transform().position().y, 4);
  engine().run_seconds(0.3);
  // (The bar turns meanwhile, so its plane keeps moving a little.)
  EXPECT_NEAR(knife->transform().position().y, strip->Plane->transform().position().y, 1e-3f);
}

TEST_F(PeelingTest, SegmentsPeelFromTheTipAtMostFiveAheadAndOnlyUnderACuttingKnife) {
  put_bar();
  touch(*strip, 0);
  EXPECT_TRUE(segment(*strip, 0)->collide);
  EXPECT_FLOAT_EQ(strip->target_percent, 0) << "the tip alone adds nothing";
  EXPECT_TRUE(segment(*strip, 0)->object().get_component<engine::BoxCollider>()->enabled());

  touch(*strip, 7);  // more than five above the last peeled one
  EXPECT_FALSE(segment(*strip, 7)->collide);

  blade->is_slicing = false;
  segment(*strip, 1)->on_trigger_enter(*blade_box);
  EXPECT_FALSE(segment(*strip, 1)->collide) << "a knife that does not cut peels nothing";

  // Something not on the knife layer does nothing either.
  engine::Object* other = engine().create_object("Other");
  auto* other_box = other->add_component<engine::BoxCollider>();
  blade->is_slicing = true;
  segment(*strip, 1)->on_trigger_enter(*other_box);
  EXPECT_FALSE(segment(*strip, 1)->collide);

  touch(*strip, 5);  // five above the tip: reachable
  EXPECT_TRUE(segment(*strip, 5)->collide);
  EXPECT_FLOAT_EQ(strip->target_percent, strip->collider_value);
  EXPECT_FALSE(segment(*strip, 5)->object().get_component<engine::BoxCollider>()->enabled());
  EXPECT_FLOAT_EQ(bar_old->fill_amount(), 0.00367f);
  EXPECT_FLOAT_EQ(bar_new->fill_amount(), 0.00367f);
  // The knife feel, reset 0.1 s later by the knife controller.
  EXPECT_FLOAT_EQ(s->knifeResistanceValue, 32);
  EXPECT_FLOAT_EQ(s->tapToCutSpeed, 10.5f);
  engine().run_seconds(0.15);
  EXPECT_FLOAT_EQ(s->knifeResistanceValue, 3000);
  EXPECT_FLOAT_EQ(s->tapToCutSpeed, 18);

  touch(*strip, 5);  // a peeled segment does not count twice
  EXPECT_FLOAT_EQ(strip->target_percent, strip->collider_value);
}

TEST_F(PeelingTest, TheShownPeelEasesTowardThePeeledAmountWithSoundAndBendsTheSegments) {
  put_bar();
  drop_other_strips();
  for (int i = 0; i <= 10; ++i) touch(*strip, i);
  EXPECT_FLOAT_EQ(strip->target_percent, 10 * strip->collider_value);
  engine().step();
  EXPECT_GT(strip->percent, 0);
  EXPECT_TRUE(parts.peelingAudio->is_playing()) << "the peel trails the peeled amount: sound on";
  EXPECT_TRUE(parts.glitterEffect->is_playing());
  engine().run_seconds(3);
  EXPECT_NEAR(strip->percent, strip->target_percent, 0.03f);
  EXPECT_FALSE(parts.peelingAudio->is_playing()) << "caught up: sound paused";
  EXPECT_FALSE(parts.glitterEffect->is_playing());

  // An unpeeled segment shows the bend table (about z for this bar).
  const int i = 12;
  float expected = std::clamp(strip->percent - Peeling::bend_offset(i) * strip->collider_value, 0.0f, strip->Random) *
                   static_cast<float>(strip->inverse);
  EXPECT_FLOAT_EQ(strip->bend_of(i), expected);
  glm::vec3 e = segment(*strip, 15)->transform().local_euler_angles();
  EXPECT_NEAR(e.z, 0, 1e-3f) << "segment 15 waits for more peel";
}

TEST_F(PeelingTest, OnlySegmentsOfTheChainBendAndNonePastIndexThirtyThree) {
  put_bar();
  strip->percent = 1000;
  strip->Random = 30;
  EXPECT_FLOAT_EQ(std::abs(strip->bend_of(29)), 30);
  EXPECT_FLOAT_EQ(strip->bend_of(strip->segment_count()), 0) << "no such segment";
  EXPECT_FLOAT_EQ(strip->bend_of(34), 0);
  strip->bone_list.resize(30);
  EXPECT_FLOAT_EQ(strip->bend_of(30), 0) << "a strip of 30 bends segments 0 to 29 only";
}

TEST_F(PeelingTest, OnPeeledIsRaisedInEveryPhysicsStepWhileTheStripPeels) {
  put_bar();
  int raised = 0;
  float last = -1;
  auto sub = Peeling::OnPeeled.subscribe([&](float f) {
    ++raised;
    last = f;
  });
  const double before = engine().time().fixed_time;
  engine().run_frames(30);
  const int steps = static_cast<int>(std::lround((engine().time().fixed_time - before) / engine().time().fixed_delta_time));
  EXPECT_EQ(raised, steps);
  EXPECT_GT(steps, 0);
  EXPECT_FLOAT_EQ(last, 0);
}

TEST_F(PeelingTest, AStripComesOffAtItsRootFallsAndGoesFiveSecondsLater) {
  put_bar();
  drop_other_strips();
  int peeled = 0;
  auto sub = Peeling::OnPeeled.subscribe([&](float) { ++peeled; });
  engine::Ref<engine::Object> strip_object(&strip->object());
  peel_all(*strip);
  EXPECT_TRUE(strip->finish);
  EXPECT_EQ(strip_object->parent(), nullptr) << "detached from the bar";
  EXPECT_TRUE(strip_object->get_component<engine::Rigidbody>());
  for (auto& seg : strip->bone_list) EXPECT_FALSE(seg->get_component<engine::BoxCollider>()->enabled());
  EXPECT_TRUE(s->layerDone) << "the knife controller moves on when the finger lifts";
  EXPECT_FLOAT_EQ(bar_old->fill_amount(), 0.125f);
  EXPECT_FALSE(bar->finish);
  peeled = 0;
  engine().run_seconds(4.9);
  EXPECT_TRUE(strip_object);
  EXPECT_EQ(peeled, 0) << "a finished strip raises no more";
  engine().run_seconds(0.2);
  EXPECT_FALSE(strip_object);
}

TEST_F(PeelingTest, TheBarCompletesAfterItsEighthStripWithTheProgressInEighths) {
  int completed = 0;
  auto sub = HandleCuttedSoap::OnLevelCompleted.subscribe([&] { ++completed; });
  put_bar("Soap_peel5");
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    Peeling* p = bar->slice_layer[static_cast<std::size_t>(k)]->get_component<Peeling>();
    ASSERT_TRUE(p->enabled());
    ASSERT_EQ(p->segment_count() >= 30, true);
    peel_all(*p);
    EXPECT_FLOAT_EQ(bar_old->fill_amount(), 0.125f * static_cast<float>(k + 1));
    EXPECT_EQ(bar->finish, k == 7);
    if (k < 7) {
      EXPECT_TRUE(s->layerDone);
      next_strip();
    }
  }
  EXPECT_TRUE(s->SoapCompleted);
  EXPECT_FALSE(s->layerDone);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(knife->transform().position(), this->SoapScene::touch->startPos);
  EXPECT_EQ(bar->soapBody->get_component<engine::Renderer>()->shared_material(), bar->finalSoapColor);
  EXPECT_EQ(s->peelingMode, 1) << "the blade's next contact ends the peeling mode";
}

TEST_F(PeelingTest, PeeledSegmentsWobbleByTheirKind) {
  bar = spawn("Soap_peel1", false);
  Peeling* p = bar->slice_layer[0]->get_component<Peeling>();
  p->fluid_type = 3;
  p->fluid_range = 2;
  p->fluid_speed = 0.5f;
  p->soap_dir = 2;
  engine().step();
  engine().step();
  strip = p;
  touch(*p, 0);
  touch(*p, 1);
  strip->percent = 6;
  strip->Random = 30;
  Bone* b = segment(*p, 1);
  const float fluid_before = b->fluid;
  engine().step();
  EXPECT_LT(b->fluid, fluid_before) << "eases toward -fluid_range";
  const glm::vec3 e = b->transform().local_euler_angles();
  const float bend = std::clamp(strip->percent - b->fluid, 0.0f, strip->Random) * static_cast<float>(strip->inverse);
  const float w = std::clamp(strip->percent * -0.5f, -4.5f, 0.0f);
  auto norm = [](float a) { return a > 180 ? a - 360 : a; };
  EXPECT_NEAR(norm(e.x), w, 0.05f);
  EXPECT_NEAR(norm(e.z), bend, 0.2f);
  // Kinds 2 and 3 nudge a peeled segment a little along z.
  const float z = b->transform().local_position().z;
  EXPECT_GE(z, 0.001f);
  EXPECT_LE(z, 0.003f);
}

}  // namespace
