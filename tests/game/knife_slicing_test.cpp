// The blade on a small bar built by hand: when it cuts, what a cut does, when a layer is done,
// the last layer's delayed steps, keys, coins, peel segments, vibration pulses, and a real
// physics contact of the kinematic blade with resting pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/anim/animator_controller.h"
#include "engine/core/resources.h"
#include "engine/device/device.h"
#include "engine/physics/physics.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/knife/Key.h"
#include "game/knife/Slicing.h"
#include "game/knife/TouchHandler.h"
#include "game/settings/HapticFeedbackController.h"
#include "game/soap/physics_layers.h"
#include "game_test_support.h"

namespace {

using game_test::GameScene;

// Stands in for the bar component: records each layer step with the layer it found.
class BarProbe : public engine::Component {
 public:
  // Registered by name, so that a layer step can reach the bar without knowing the component's
  // type.
  BarProbe() { register_method("ChangeLayer", &BarProbe::ChangeLayer); }
  // Notes the count as the step finds it, which shows whether it was raised before the call: a bar
  // at layer 5 that is moved on gives 6 here.
  void ChangeLayer() { steps.push_back(SingletonClass::instance->layer_count); }
  std::vector<int> steps;
};

// Builds a blade with the child objects, images and sounds its component uses, a bar that carries
// the probe, and the shared game state. Tests drive the blade in two ways: touch() calls its
// trigger handler directly, and move() shifts it and runs a frame, from which the blade works out
// whether it is cutting. A test that wants a cut therefore has to move toward negative x before it
// touches.
class SlicingTest : public GameScene {
 protected:
  void SetUp() override {
    GameScene::SetUp();
    SoapPhysicsLayers::apply();
    engine::Haptics::clear();
    parts = create_main_scene();
    s = parts.shared.get();
    engine().create_object("Haptics")->add_component<HapticFeedbackController>();

    engine::Object* knife = engine().create_object("KNIFE2");
    // The knife controller, idle: only its reset of the knife feel is used here.
    knife->add_component<TouchHandler>()->set_enabled(false);
    blade_object = knife->create_child("Blade");
    blade_object->set_layer(SoapPhysicsLayers::Knife);
    blade = blade_object->add_component<Slicing>();
    blade->sweeper_keeper = blade_object->create_child("sweeper_keeper");
    blade->sweeper_striker = blade_object->create_child("sweeper_striker");
    blade->kinfe_model = knife->create_child("model");
    engine::Object* hud = engine().create_object("HUD");
    for (const char* name : {"old", "new"}) {
      auto* img = hud->create_child(name)->add_component<engine::Image>();
      img->set_fill_amount(0);
      (std::string(name) == "old" ? blade->img_progressBar_old : blade->img_progressBar_new) = img;
    }
    // Three icons make 0 to 2 the valid indexes; the test of refused indexes relies on this size.
    for (int i = 0; i < 3; ++i) {
      engine::Object* icon = hud->create_child("key" + std::to_string(i));
      icon->set_active(false);
      blade->img_key.push_back(icon);
    }
    blade->coin_img = hud->create_child("coin");
    engine::Object* remark = hud->create_child("remark");
    remark->set_active(false);
    blade->remark_txt = remark->add_component<engine::Text>();
    for (int i = 0; i < 5; ++i) blade->audioSource.push_back(hud->create_child("cut" + std::to_string(i))->add_component<engine::AudioSource>());
    blade->key_collect = hud->create_child("key_collect")->add_component<engine::AudioSource>();
    blade->coin_collect = hud->create_child("coin_collect")->add_component<engine::AudioSource>();
    blade->glitteringAudio = hud->create_child("glitter")->add_component<engine::AudioSource>();

    bar = engine().create_object("Bar");
    probe = bar->add_component<BarProbe>();
    // Layer steps go to the shared state's current bar, which is how the probe comes to receive
    // them.
    s->currentSoap = bar;
    engine().step();  // everything starts
  }

  // A piece of a layer (1 to 6) resting on the bar.
  engine::Object* piece(int layer = 1, std::string tag = "box") {
    engine::Object* p = bar->create_child("Cube");
    p->set_tag(std::move(tag));
    // Piece layers count from 1 while the shared layer_count counts from 0, so tests pair
    // layer_count 2 with pieces of layer 3, and 5 with layer 6.
    p->set_layer(SoapPhysicsLayers::bar_layer(layer));
    p->add_component<engine::BoxCollider>();
    auto* body = p->add_component<engine::Rigidbody>();
    // Kinematic and fully frozen is the resting state; a cut has to lift both before the piece can
    // fly off.
    body->set_is_kinematic(true);
    body->set_constraints(engine::RigidbodyConstraints::FreezeAll);
    return p;
  }
  // Goes around the physics, so no frame has to pass and a disabled collider makes no difference.
  // The object must have a collider, since the pointer is dereferenced.
  void touch(engine::Object& o) { blade->on_trigger_enter(*o.get_component<engine::Collider>()); }
  // Moves the blade by dx and lets one frame see it.
  void move(float dx) {
    blade_object->transform().translate({dx, 0, 0});
    engine().step();
  }
  // Sums over all the cut sounds, so a test need not know which of the five a cut picked.
  int audio_plays() {
    int n = 0;
    for (auto& a : blade->audioSource) n += a->play_count();
    return n;
  }

  game_test::MainSceneParts parts;
  // These plain pointers refer to objects of the running engine and end with it in TearDown.
  SingletonClass* s = nullptr;
  engine::Object* blade_object = nullptr;
  Slicing* blade = nullptr;
  engine::Object* bar = nullptr;
  BarProbe* probe = nullptr;
};

}  // namespace

TEST_F(SlicingTest, CutsOnlyWhileMovingTowardNegativeX) {
  engine::Object* p = piece();
  struct Case {
    float dx;
    bool slicing;
    bool striker;
    glm::vec3 model;
  };
  // Moving back, then still (keeps the last moving frame's state), then cutting.
  const Case cases[] = {{+0.1f, false, false, Slicing::kRestEuler},
                        {0.0f, false, false, Slicing::kRestEuler},
                        {-0.1f, true, true, Slicing::kCuttingEuler},
                        {0.0f, true, true, Slicing::kCuttingEuler}};
  // The order of the cases matters, because each starts from the state the one before left: a move
  // of 0 gives false after +0.1 but true after -0.1.
  for (const Case& c : cases) {
    move(c.dx);
    EXPECT_EQ(blade->is_slicing, c.slicing) << c.dx;
    EXPECT_EQ(blade->sweeper_striker->active_self(), c.striker) << c.dx;
    EXPECT_EQ(blade->sweeper_keeper->active_self(), !c.striker) << c.dx;
    glm::vec3 e = blade->kinfe_model->transform().local_euler_angles();
    EXPECT_NEAR(e.y, c.model.y, 1e-3) << c.dx;
    // An angle can read back in the range 0 to 360, so a z of 180 or more is lowered by 360 before
    // the comparison: 350 becomes -10.
    EXPECT_NEAR(e.z < 180 ? e.z : e.z - 360, c.model.z, 1e-3) << c.dx;
    // Only the cases that must not cut touch the piece here, which keeps it whole for the contact
    // after the loop.
    if (!c.slicing) {
      touch(*p);
      EXPECT_EQ(p->layer(), SoapPhysicsLayers::bar_layer(1)) << "not cut while not moving toward negative x";
    }
  }
  // The last move was 0, yet this contact cuts: the handler goes by the kept is_slicing state,
  // while MoveDirection is already zero.
  touch(*p);
  EXPECT_EQ(p->layer(), SoapPhysicsLayers::SlicedBox) << "the same piece is cut on a later contact";
  EXPECT_EQ(blade->MoveDirection(), glm::vec3(0.0f)) << "still: no direction";
}

TEST_F(SlicingTest, ACutFreesThePieceCountsItAndFillsTheProgressBars) {
  s->addValue = 0.05f;
  // The layer target is three below this count, so 100 puts it at 97, far beyond the few cuts made
  // here, and the layer cannot finish during the test.
  s->curr_childCount = 100;
  s->bounceValue = -6.5f;
  std::vector<engine::Object*> cut;
  engine::Subscription sub = Slicing::OnCut.subscribe([&](engine::Object* o) { cut.push_back(o); });
  move(-0.1f);
  engine::Object* p = piece(1);
  touch(*p);

  auto* body = p->get_component<engine::Rigidbody>();
  EXPECT_EQ(p->layer(), SoapPhysicsLayers::SlicedBox);
  EXPECT_FALSE(body->is_kinematic());
  EXPECT_EQ(body->constraints(), engine::RigidbodyConstraints::None);
  // The upward speed is 10 + (-6.5) = 3.5, with nothing sideways; a negative bounce value weakens
  // the throw.
  EXPECT_EQ(body->velocity(), glm::vec3(0, 3.5f, 0)) << "10 plus the knife's bounce";
  EXPECT_EQ(s->layer_cut_count, 1);
  EXPECT_EQ(s->total_cut_count, 1);
  EXPECT_FLOAT_EQ(blade->img_progressBar_old->fill_amount(), 0.05f);
  EXPECT_FLOAT_EQ(blade->img_progressBar_new->fill_amount(), 0.05f);
  EXPECT_EQ(cut, std::vector<engine::Object*>{p});
  EXPECT_EQ(audio_plays(), 1);
  EXPECT_EQ(s->particleCollider->transform().position(), p->transform().position());

  // A cut piece is not cut again; a bonus level raises no cut event; sound off plays nothing.
  touch(*p);
  EXPECT_EQ(s->layer_cut_count, 1);
  s->isBonusLevel = true;
  s->IS_SOUND_OFF = true;
  touch(*piece(1));
  EXPECT_EQ(s->layer_cut_count, 2);
  EXPECT_EQ(cut.size(), 1u);
  EXPECT_EQ(audio_plays(), 1);
  // Pieces of other tags, or off the layers, are not cut.
  engine::Object* other = piece(1, "Untagged");
  // A cut needs both the tag and the layer: this piece fails on its tag alone, and the next one on
  // its layer alone.
  touch(*other);
  engine::Object* loose = piece(1);
  loose->set_layer(0);
  touch(*loose);
  EXPECT_EQ(s->layer_cut_count, 2);
}

TEST_F(SlicingTest, KnifeFeelAfterACut) {
  s->KnifeSpeed = 3.5f;
  move(-0.1f);
  // Far from the target: the knife lags for a second.
  s->curr_childCount = 20;
  touch(*piece());
  EXPECT_EQ(s->knifeResistanceValue, 32.0f);
  // The waits of 0.9 s and 0.2 s bracket the reset due at 1 s: it must still be pending after the
  // first and done after the second, at 1.1 s.
  engine().run_seconds(0.9);
  EXPECT_EQ(s->knifeResistanceValue, 32.0f);
  EXPECT_TRUE(blade->is_invoking("ResetResistance"));
  engine().run_seconds(0.2);
  EXPECT_EQ(s->knifeResistanceValue, 3000.0f) << "reset after 1 s";
  // Near the target: a burst of speed for 0.1 s.
  s->layer_cut_count = 17;
  touch(*piece());
  // During the burst the speed is 8.5 plus the KnifeSpeed of 3.5 set above, which makes 12; once
  // it ends, the value goes to 18 whatever KnifeSpeed is.
  EXPECT_EQ(s->tapToCutSpeed, 8.5f + 3.5f);
  engine().run_seconds(0.12);
  EXPECT_EQ(s->tapToCutSpeed, 18.0f);
}

TEST_F(SlicingTest, ALayerIsDoneAtItsTargetOnce) {
  s->curr_childCount = 20;  // target 17
  s->layer_count = 2;
  move(-0.1f);
  // With 20 children the target is 20 - 3 = 17, so 16 cuts must leave the layer open. Each contact
  // needs a fresh piece, because one already cut is not counted again.
  for (int i = 0; i < 16; ++i) touch(*piece(3));
  EXPECT_FALSE(s->layerDone);
  EXPECT_FALSE(blade->remark_txt->object().active_self());
  touch(*piece(3));
  EXPECT_TRUE(s->layerDone) << "done at the 17th cut";
  EXPECT_TRUE(blade->remark_txt->object().active_self()) << "a praise word";
  EXPECT_EQ(blade->remark_txt->text(), "Localized text not found") << "no table in this scene";
  // Hidden by hand, so that a second praise from the next two cuts would show.
  blade->remark_txt->object().set_active(false);
  touch(*piece(3));
  touch(*piece(3));
  EXPECT_FALSE(blade->remark_txt->object().active_self()) << "no second praise until the layer changes";
  // On a layer before the last, the blade only sets layerDone: it schedules no level change and
  // does not call the bar.
  EXPECT_FALSE(blade->is_invoking("ChangeLevel"));
  EXPECT_TRUE(probe->steps.empty()) << "the knife controller moves the bar on";
}

TEST_F(SlicingTest, LastLayerStepsRunAfterTheDelayOncePerContact) {
  s->curr_childCount = 10;  // target 7
  s->layer_count = 5;
  // One cut short of the target of 7, so the very next contact reaches it.
  s->layer_cut_count = 6;
  int completed = 0;
  engine::Subscription sub = Slicing::OnLevelCompleted.subscribe([&] { ++completed; });
  move(-0.1f);
  touch(*piece(6));
  EXPECT_FALSE(s->layerDone) << "the last layer has no done state";
  // Three more contacts within the delay: a cut and two touches of freed pieces' neighbours.
  engine().run_seconds(0.3);
  // Once the target is reached, a contact on the last layer schedules a step even if it cuts
  // nothing. One contact at 0 s and three at 0.3 s therefore give four steps: none has run at 0.7
  // s, and all four have by 1.2 s.
  touch(*piece(6));
  touch(*piece(6, "Untagged"));
  touch(*piece(6, "Untagged"));
  engine().run_seconds(0.4);
  EXPECT_TRUE(probe->steps.empty());
  EXPECT_FALSE(s->isLevelDone);
  engine().run_seconds(0.5);
  // The first step finishes the bar (layer 6); the later ones find the count past 6.
  EXPECT_EQ(probe->steps, (std::vector<int>{6, 7, 8, 9}));
  // Each of the four steps raises the completion event, so a subscriber has to cope with hearing
  // it more than once for one bar.
  EXPECT_EQ(completed, 4);
  EXPECT_TRUE(s->isLevelDone);
  EXPECT_EQ(s->layer_cut_count, 0);
}

TEST_F(SlicingTest, KeysAreCollectedUpToThree) {
  auto controller = std::make_shared<engine::AnimatorController>("KeyPickup");
  controller->add_state("Idle", 1, true);
  controller->add_bool("pick_key");
  struct Case {
    int held;
    bool vibration_off;
    int after;
    int medium_pulses;
  };
  // The held count stops at 3: a key takes 2 to 3, and with 3 held it stays at 3, though the key
  // is still used up. The middle case also shows that switching vibration off drops the pulse and
  // not the key.
  const Case cases[] = {{0, false, 1, 1}, {2, true, 3, 0}, {3, false, 3, 1}};
  for (const Case& c : cases) {
    engine::Haptics::clear();
    s->KEYS_COLLECTED = c.held;
    s->IS_VIBRATION_OFF = c.vibration_off;
    // Set to 1 first, so that the 0 read below can only come from the pickup.
    Game::StoragePrefs::SetInt("is_key_present", 1);
    engine::Object* key = engine().create_object("Key");
    key->set_tag("key");
    key->add_component<engine::BoxCollider>()->set_is_trigger(true);
    auto* animator = key->add_component<engine::Animator>();
    animator->set_controller(controller);
    engine().run_seconds(0.2);  // past the haptics cooldown
    touch(*key);
    EXPECT_EQ(s->KEYS_COLLECTED, c.after) << c.held;
    EXPECT_EQ(Game::StoragePrefs::GetInt("keys_collected", -1), c.after) << c.held;
    EXPECT_EQ(Game::StoragePrefs::GetInt("is_key_present", -1), 0) << c.held;
    EXPECT_EQ(key->tag(), "Untagged");
    EXPECT_TRUE(animator->get_bool("pick_key"));
    // The play count adds up over the loop, so the expected total is the case's position plus one:
    // 1, 2, then 3. The sound plays even for a key that no longer raises the count.
    EXPECT_EQ(blade->key_collect->play_count(), &c - cases + 1);
    EXPECT_EQ(engine::Haptics::count(engine::HapticPulse::Medium), c.medium_pulses) << c.held;
    // Only the first case can show a double count here, since the other two already stand at the
    // limit of 3.
    touch(*key);
    EXPECT_EQ(s->KEYS_COLLECTED, c.after) << "a retagged pickup is not collected again";
  }
}

TEST_F(SlicingTest, CoinsPayOneOrBecomeCutEventsOnBubbleBonusLevels) {
  // The pickup builds its flying icon from a template looked up by name, so an empty object
  // registered under that name is enough for the test to find.
  engine::Resources::add_template("CoinIconProbe", [](engine::Object* parent) {
    engine::Object* o = engine::create_object("CoinIconProbe", parent);
    return o;
  });
  auto coin = [&] {
    engine::Object* c = bar->create_child("Coin");
    c->set_tag("coin");
    c->add_component<engine::BoxCollider>()->set_is_trigger(true);
    c->add_component<Key>()->key_template = "CoinIconProbe";
    return c;
  };
  std::vector<engine::Object*> cut;
  engine::Subscription sub = Slicing::OnCut.subscribe([&](engine::Object* o) { cut.push_back(o); });
  const int coins = s->CURRENCY;

  engine::Object* paid = coin();
  touch(*paid);
  EXPECT_EQ(s->CURRENCY, coins + 1);
  EXPECT_EQ(parts.coins->text(), std::to_string(coins + 1));
  EXPECT_EQ(Game::StoragePrefs::GetInt("currency", -1), coins) << "stored with the next coin update";
  EXPECT_TRUE(cut.empty());
  EXPECT_NE(engine().find("CoinIconProbe"), nullptr) << "a flying icon";
  EXPECT_FALSE(paid->get_component<engine::BoxCollider>()->enabled());
  // A direct touch ignores the disabled collider, so this shows that the pickup itself refuses to
  // pay twice.
  touch(*paid);
  EXPECT_EQ(s->CURRENCY, coins + 1) << "paid once";

  s->isBonusLevel = true;
  SingletonClass::isBubblesFeatureActive = true;
  engine::Object* bubble = coin();
  // With both flags set, the coin goes out through OnCut with itself as the argument. Its sound
  // still plays, which brings the total to 2.
  touch(*bubble);
  EXPECT_EQ(s->CURRENCY, coins + 1) << "pays nothing";
  EXPECT_EQ(cut, std::vector<engine::Object*>{bubble});
  EXPECT_EQ(blade->coin_collect->play_count(), 2);
  // No time passed between the two coins, so one wait of 1.1 s outlasts the one-second removal of
  // both.
  engine().run_seconds(1.1);
  EXPECT_EQ(engine().find("Coin"), nullptr) << "pickups go a second later";
}

TEST_F(SlicingTest, PeelSegmentsAndThePeelingMode) {
  std::vector<engine::Object*> peeled;
  engine::Subscription sub = Slicing::OnPeel.subscribe([&](engine::Object* o) { peeled.push_back(o); });
  engine::Object* segment = piece(1, "Bone");
  s->peelingMode = 1;
  touch(*segment);
  EXPECT_TRUE(peeled.empty()) << "not while the blade is not cutting";
  move(-0.1f);
  touch(*segment);
  EXPECT_EQ(peeled, std::vector<engine::Object*>{segment});
  // In peeling mode pieces are not cut.
  engine::Object* p = piece(1);
  // The blade is in its cutting state by now, so it is peeling mode alone that keeps this piece
  // whole.
  touch(*p);
  EXPECT_EQ(p->layer(), SoapPhysicsLayers::bar_layer(1));
  // After the last strip the first contact ends the mode and schedules one layer step.
  s->SoapCompleted = true;
  s->layer_count = 7;
  touch(*p);
  EXPECT_EQ(s->peelingMode, 0);
  EXPECT_EQ(p->layer(), SoapPhysicsLayers::bar_layer(1)) << "that contact cuts nothing";
  engine().run_seconds(0.8);
  // The count goes from 7 to 8 before the bar is called, and the single entry shows that the
  // contact which ended the mode scheduled just one step.
  EXPECT_EQ(probe->steps, std::vector<int>{8});
}

TEST_F(SlicingTest, VibrationPulsesWhileCuttingUnlessSwitchedOff) {
  s->curr_childCount = 100;
  move(-0.1f);
  touch(*piece());
  EXPECT_TRUE(blade->isVibrating);
  EXPECT_EQ(engine::Haptics::count(engine::HapticPulse::Light), 1);
  // This piece is cut like the first, but isVibrating is still set and holds back a second pulse.
  // The flag clears within 0.2 s, so the third cut pulses again and makes the total 2.
  touch(*piece());
  EXPECT_EQ(engine::Haptics::count(engine::HapticPulse::Light), 1) << "one pulse at a time";
  engine().run_seconds(0.2);
  EXPECT_FALSE(blade->isVibrating);
  touch(*piece());
  EXPECT_EQ(engine::Haptics::count(engine::HapticPulse::Light), 2);

  // Lets the last pulse run out first; otherwise isVibrating could still be set from before the
  // switch was turned off.
  engine().run_seconds(0.2);
  engine::Haptics::clear();
  s->IS_VIBRATION_OFF = true;
  touch(*piece());
  touch(*piece(1, "Bone"));
  EXPECT_FALSE(blade->isVibrating);
  engine().run_seconds(0.2);
  EXPECT_EQ(engine::Haptics::played().size(), 0u);
}

TEST_F(SlicingTest, KeyIconsAreSwitchedByIndexAndBadIndexesAreRefused) {
  blade->ActivateKey(1);
  EXPECT_TRUE(blade->img_key[1]->active_self());
  blade->DeActivateKey(1);
  EXPECT_FALSE(blade->img_key[1]->active_self());
  // One index just past the end, one below zero and one far past the end: each call must cost
  // exactly one warning.
  blade->ActivateKey(3);
  blade->ActivateKey(-1);
  blade->DeActivateKey(7);
  EXPECT_EQ(log().texts(engine::LogLevel::Warning).size(), 3u);
}

TEST_F(SlicingTest, TheKinematicBladeCutsRestingPiecesThroughPhysics) {
  auto* body = blade_object->add_component<engine::Rigidbody>();
  body->set_is_kinematic(true);
  blade->sweeper_striker->set_layer(SoapPhysicsLayers::Knife);
  // The trigger box sits on the striker child while the body and the blade component are on its
  // parent, so the contact has to be passed up to the blade.
  auto* box = blade->sweeper_striker->add_component<engine::BoxCollider>();
  box->set_is_trigger(true);
  box->set_size({0.2f, 0.5f, 2.0f});
  s->curr_childCount = 100;
  blade_object->transform().set_position({3, 0, 0});
  // The jump from 0 to 3 counts as a move toward positive x. Running this frame before the row
  // exists keeps that jump out of the cutting pass.
  engine().step();
  std::vector<engine::Object*> row;
  for (int i = 0; i < 5; ++i) {
    engine::Object* p = piece(1);
    // Centres at 0, -0.5, -1, -1.5 and -2 with boxes 0.4 wide leave gaps of 0.1, so the pieces do
    // not touch each other.
    p->transform().set_position({-float(i) * 0.5f, 0, 0});
    p->get_component<engine::BoxCollider>()->set_size({0.4f, 0.3f, 0.4f});
    row.push_back(p);
  }
  engine().step();
  // One pass toward negative x over the row, 0.1 a frame.
  for (int f = 0; f < 60; ++f) move(-0.1f);
  for (engine::Object* p : row)
    EXPECT_TRUE(p->layer() == SoapPhysicsLayers::SlicedBox || p->layer() == SoapPhysicsLayers::SlicedBoxStatic) << p->layer();
  // Exactly five: the blade overlaps a piece for several frames, and those further frames must not
  // count it again.
  EXPECT_EQ(s->layer_cut_count, 5);
}
