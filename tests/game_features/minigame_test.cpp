// The end-of-level reward variants: the default variant at every level start, the variant
// choice by flag, and the sliders' zones.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/input/scripted_finger.h"
#include "game/soap/HandleCuttedSoap.h"
#include "game_features/minigames/MiniGameManager.h"
#include "game_features/minigames/MiniGameSlideFlat.h"
#include "game_features/minigames/MiniGames.h"
#include "game_features/minigames/ParticleSlider.h"
#include "game_features/minigames/SliderSwing.h"
#include "game_features/minigames/TestGroupMiniGame.h"
#include "tests/game/game_test_support.h"

namespace {

using game_test::GameScene;
using game_test::MainSceneParts;
using V = TestGroupMiniGame;

// Runs the reward variants on an instantiated mini-game object and checks which slider is shown
// and what a tap is worth. Raising the level-start event makes the manager read its flags, hide or
// show the sliders and set the base claim; a tap then stops the pointer and multiplies that claim
// by the zone under it. The two coin labels are shared through the main scene, and taps come from
// a scripted finger. Tests set flags before the event and switch off the swing before they place a
// pointer.
class MiniGameTest : public GameScene {
 protected:
  void SetUp() override {
    GameScene::SetUp();
    main_ = create_main_scene();
    getGoin_ = engine().create_object("getGoin")->add_component<engine::Text>();
    coinsClaim_ = engine().create_object("coinsClaim")->add_component<engine::Text>();
    // Both labels are linked before the manager exists, so what it writes at start-up lands in
    // them; the first test expects "10" in getGoin.
    main_.shared->getGoin = getGoin_.get();
    main_.shared->coinsClaim = coinsClaim_.get();
    minigame_content::register_templates();
    root_ = engine::Resources::instantiate(minigame_content::kMiniGameObject);
    manager_ = root_->get_component<MiniGameManager>();
    finger_ = std::make_shared<engine::ScriptedFinger>();
    engine::Input::set_driver(finger_);
    engine().step();
  }

  engine::Object& flat() const { return *manager_->Flat_MiniGame; }
  engine::Object& knife() const { return *manager_->Knife_MiniGame; }
  // Zones depend on the local x of the pointer child alone, so moving that child is enough to
  // choose one.
  void set_pointer(engine::Object& slider, float x) {
    slider.child(MiniGameSlideFlat::kPointerChild)->transform().set_local_position({x, 0, 0});
  }
  // A tap anywhere on the screen will do. The frames after it let the components read the input
  // and react.
  void press() {
    finger_->tap({10, 10});
    engine().run_frames(2);
  }

  MainSceneParts main_;
  engine::Ref<engine::Text> getGoin_, coinsClaim_;
  engine::Ref<engine::Object> root_;
  engine::Ref<MiniGameManager> manager_;
  std::shared_ptr<engine::ScriptedFinger> finger_;
};

TEST_F(MiniGameTest, EveryLevelStartRunsTheDefaultVariantWithItsTenCoins) {
  MiniGameManager& m = *manager_;
  EXPECT_EQ(m.GetGoins, 10) << "the base claim the level-end controller pays";
  EXPECT_EQ(getGoin_->text(), "10");
  EXPECT_TRUE(m.claimCoin.empty());
  EXPECT_FALSE(m.isdoubleCoin || m.isflat_minigame || m.isknife_minigame || m.isflat_large_multipliers ||
               m.isknife_large_multipliers);
  for (int level = 0; level < 3; ++level) {
    // Both sliders are switched on again before each event, so there is something to hide every
    // time. Otherwise the second and third rounds would pass without the manager doing anything.
    flat().set_active(true);
    knife().set_active(true);
    HandleCuttedSoap::LevelStarted.raise();
    EXPECT_FALSE(flat().active_self());
    EXPECT_FALSE(knife().active_self());
    EXPECT_TRUE(m.isdefoult);
  }
  // A tap with no slider variant leaves the slider's amount alone: a rewarded claim adds nothing.
  MiniGameSlideFlat* slider = flat().get_component<MiniGameSlideFlat>();
  // The handler is called directly because the slider is hidden. The amount stays 0, which is why
  // a rewarded claim without a slider variant adds no coins.
  slider->OnTap();
  EXPECT_EQ(slider->num, 0);
  EXPECT_EQ(MiniGameManager::TestGroup, V::double_coins);
}

TEST_F(MiniGameTest, TheFirstSetFlagChoosesTheVariant) {
  // Each row drops the flag that won the row before, so the order of precedence can be read from
  // the top: double, flat, knife, knife large, flat large. The last two are the reverse of the
  // order of the fields.
  struct Case {
    const char* name;
    bool dbl, flatF, knifeF, flatLarge, knifeLarge;
    bool flatShown, knifeShown;
    int shownChild;  // -1: no slider
  } cases[] = {
      {"double", true, true, true, true, true, false, false, -1},
      {"flat", false, true, true, true, true, true, false, 0},
      {"knife", false, false, true, true, true, false, true, 0},
      {"knife large before flat large", false, false, false, true, true, false, true, 1},
      {"flat large", false, false, false, true, false, true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MiniGameManager& m = *manager_;
    m.isdoubleCoin = c.dbl;
    m.isflat_minigame = c.flatF;
    m.isknife_minigame = c.knifeF;
    m.isflat_large_multipliers = c.flatLarge;
    m.isknife_large_multipliers = c.knifeLarge;
    // The outputs are put into a state the event must change or leave alone. The claim of 10 and
    // its label can then only come from this event, and with the double variant the claim stays at
    // 0.
    m.isdefoult = false;
    m.claimC = 0;
    coinsClaim_->set_text("");
    HandleCuttedSoap::LevelStarted.raise();
    EXPECT_EQ(flat().active_self(), c.flatShown);
    EXPECT_EQ(knife().active_self(), c.knifeShown);
    EXPECT_FALSE(m.isdefoult);
    if (c.shownChild >= 0) {
      engine::Object& shown = c.flatShown ? flat() : knife();
      // Child 0 is the normal scale and child 1 the large one. Exactly one may be visible, or two
      // sets of multipliers would lie on top of each other.
      EXPECT_EQ(shown.child(0)->active_self(), c.shownChild == 0);
      EXPECT_EQ(shown.child(1)->active_self(), c.shownChild == 1);
      EXPECT_EQ(m.claimC, 10);
      EXPECT_EQ(coinsClaim_->text(), "10");
    } else {
      EXPECT_EQ(m.claimC, 0);
    }
  }
}

TEST_F(MiniGameTest, SliderZonesAsATable) {
  // An empty result means the pointer is between zones or outside them, which is different from a
  // multiplier of zero: the tap then leaves the amount unchanged.
  const std::optional<int> none;
  struct Case {
    V variant;
    // The limits are not symmetric, so both signs are tested. In the flat slider 59.9 gives 5 and
    // 60 gives nothing, while -70.5 still gives 5 and -71 nothing. At 256.5 the flat slider has no
    // zone on the right but pays 2 on the left; the large one does the opposite.
    float x;
    std::optional<int> multiplier;
  } cases[] = {
      // flat
      {V::flat_minigame, 0, 5},       {V::flat_minigame, -70.5f, 5},  {V::flat_minigame, 59.9f, 5},
      {V::flat_minigame, 60, none},   {V::flat_minigame, -71, none},  {V::flat_minigame, 100, 3},
      {V::flat_minigame, -100, 3},    {V::flat_minigame, -178, 3},    {V::flat_minigame, 177, none},
      {V::flat_minigame, 200, 2},     {V::flat_minigame, -200, 2},    {V::flat_minigame, 256, none},
      {V::flat_minigame, 256.5f, none}, {V::flat_minigame, -256.5f, 2}, {V::flat_minigame, -257, none},
      // flat large
      {V::flat_large_multipliers, 0, 10},      {V::flat_large_multipliers, 100, 5},
      {V::flat_large_multipliers, -178, 5},    {V::flat_large_multipliers, -179, none},
      {V::flat_large_multipliers, -200, 2},    {V::flat_large_multipliers, 256.5f, 2},
      {V::flat_large_multipliers, -256.5f, none}, {V::flat_large_multipliers, 257, none},
      // knife
      {V::knife_minigame, 0, 5},     {V::knife_minigame, 80, none},  {V::knife_minigame, 100, 3},
      {V::knife_minigame, -200, 3},  {V::knife_minigame, -113, none}, {V::knife_minigame, 300, 2},
      {V::knife_minigame, -300, 2},  {V::knife_minigame, 333, none}, {V::knife_minigame, -340, none},
      // knife large
      {V::knife_large_multipliers, 0, 10}, {V::knife_large_multipliers, 213, 5},
      {V::knife_large_multipliers, -249, 5}, {V::knife_large_multipliers, 214, none},
      {V::knife_large_multipliers, 332, 2}, {V::knife_large_multipliers, -339, 2},
      {V::knife_large_multipliers, 400, none},
      // not sliders
      {V::defoult, 0, none}, {V::double_coins, 0, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("variant " + std::to_string(static_cast<int>(c.variant)) + " x " + std::to_string(c.x));
    EXPECT_EQ(MiniGameSlideFlat::MultiplierAt(c.variant, c.x), c.multiplier);
  }
}

TEST_F(MiniGameTest, ATapStopsThePointerAndMultipliesTheClaimByItsZone) {
  MiniGameManager& m = *manager_;
  m.isflat_minigame = true;
  HandleCuttedSoap::LevelStarted.raise();
  // The slider's animation exists only after a frame with the slider shown, so the step has to
  // come before anim is read.
  engine().step();
  MiniGameSlideFlat& slider = *flat().get_component<MiniGameSlideFlat>();
  ASSERT_TRUE(slider.anim);
  engine::Object& pointer = *flat().child(MiniGameSlideFlat::kPointerChild);
  engine().run_frames(10);
  EXPECT_NE(pointer.transform().local_position().x, -340.0f) << "the pointer swings";

  flat().get_component<SliderSwing>()->set_enabled(false);  // the pointer stays where the test puts it
  // -178 lies in the zone for 3, so the claim of 10 becomes 30.
  set_pointer(flat(), -178);
  press();
  EXPECT_EQ(slider.num, 30);
  EXPECT_EQ(coinsClaim_->text(), "30");
  EXPECT_EQ(slider.anim->speed(), 0) << "stopped";

  set_pointer(flat(), 60);  // on a bound: stopped, no multiplier
  press();
  EXPECT_EQ(slider.num, 30);
  EXPECT_EQ(pointer.transform().local_position().x, 60.0f) << "the pointer stays where it stopped";

  engine::Object* chest = engine().create_object("PriceMachine");
  slider.priceMachine = chest;
  // Position 0 is worth 5, so an accepted tap would change the amount. It stays at 30, which shows
  // that the tap was ignored and not merely worthless.
  set_pointer(flat(), 0);
  press();
  EXPECT_EQ(slider.num, 30) << "no tap while the key chest is shown";
  chest->set_active(false);
  press();
  // 10 x 5 = 50: a tap multiplies the base claim, not the 30 of the earlier tap, which would have
  // given 150.
  EXPECT_EQ(slider.num, 50);
}

TEST_F(MiniGameTest, TheKnifeSliderLightsTheZoneUnderThePointerUntilTheFirstTap) {
  MiniGameManager& m = *manager_;
  m.isknife_minigame = true;
  HandleCuttedSoap::LevelStarted.raise();
  ParticleSlider& highlight = *knife().get_component<ParticleSlider>();
  knife().get_component<MiniGameSlideFlat>()->set_enabled(false);  // the pointer stays where it is put
  knife().get_component<SliderSwing>()->set_enabled(false);
  // Returns the index of the lit zone, -1 when none is lit and 99 when more than one is, so a
  // single comparison also catches a zone that was not switched off.
  auto lit = [&] {
    int n = -1;
    for (int i = 0; i < ParticleSlider::kZoneCount; ++i)
      if (highlight.particles[static_cast<std::size_t>(i)]->is_playing()) n = (n == -1) ? i : 99;
    return n;
  };
  // The order of the rows matters. 80 falls in a gap and 500 beyond the last zone, so both keep
  // zone 4, which the row for -300 lit just before.
  struct Case {
    float x;
    int zone;
  } cases[] = {{0, 0}, {100, 1}, {300, 2}, {-200, 3}, {-300, 4}, {80, 4}, {500, 4}};  // outside: unchanged
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    set_pointer(knife(), c.x);
    engine().step();
    EXPECT_EQ(lit(), c.zone);
  }
  press();
  EXPECT_EQ(lit(), -1) << "the tap switches every zone off";
  // The slider component is disabled here, so the highlight counts the tap by itself. The counter
  // is what keeps the zones dark when the pointer moves to 0 afterwards.
  EXPECT_EQ(highlight.counter, 1);
  set_pointer(knife(), 0);
  engine().step();
  EXPECT_EQ(lit(), -1) << "off until the slider is shown again";
  // Hiding and showing the slider resets the counter at once, but the zone lights up only with the
  // next frame.
  knife().set_active(false);
  knife().set_active(true);
  EXPECT_EQ(highlight.counter, 0);
  engine().step();
  EXPECT_EQ(lit(), 0);
}

TEST_F(MiniGameTest, AManagerThatIsGoneNoLongerListensToLevelStarts) {
  const std::size_t before = HandleCuttedSoap::LevelStarted.size();
  engine::destroy(root_.get());
  engine().step();
  // Compared with the count taken before, because other objects of the scene may listen too. The
  // raise that follows would call into a destroyed manager if its listener had stayed.
  EXPECT_EQ(HandleCuttedSoap::LevelStarted.size(), before - 1);
  HandleCuttedSoap::LevelStarted.raise();  // nothing to reach
}

}  // namespace
