// The haptic feedback controller: the 0.1 s cooldown and forcing, the stored haptics switch,
// the pause while an ad covers the game (through the bridge's pause bookkeeping), and the
// switch and pulse buttons.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "engine/core/engine.h"
#include "engine/device/device.h"
#include "engine/storage/paths.h"
#include "engine/storage/prefs.h"
#include "engine/support/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game/settings/HapticFeedbackController.h"
#include "game/settings/HapticFeedbackToggle.h"
#include "game/settings/HapticFeedbackUIButton.h"
#include "publisher_bridge/QVPCore.h"
#include "tests/support/temp_folder.h"

namespace {

using engine::Haptics;
using engine::HapticPulse;
using Wexmoor::QVPlugins::QVPCore;
using Wexmoor::QVPlugins::QVPSoundMgr;

// Gives each test a new engine over a temporary preferences folder. The controller, its change
// event and the list of played pulses are reached through static calls, so what one test leaves
// behind would show in the next unless it is reset on both sides.
class HapticFeedbackTest : public ::testing::Test {
 protected:
  // The preferences path points into the temporary folder before the preferences are reset and
  // before the engine exists, so a controller created later reads its switch from an empty store.
  void SetUp() override {
    engine::log::set_stderr_enabled(false);
    engine::Device::reset();
    engine::Paths::set_persistent_data_path(folder_.path());
    engine::Prefs::reset_for_tests();
    QVPCore::Reset();
    engine_ = std::make_unique<engine::Engine>();
  }
  // Shutting the engine down comes first, so components still find the bridge, the preferences and
  // the device in place when they go; the path is cleared after that.
  void TearDown() override {
    engine_->shutdown();
    engine_.reset();
    QVPCore::Reset();
    engine::Prefs::reset_for_tests();
    engine::Paths::set_persistent_data_path({});
    engine::Device::reset();
    engine::log::set_stderr_enabled(true);
  }

  HapticFeedbackController* create_controller() {
    return engine_->create_object("HapticFeedbackController")->add_component<HapticFeedbackController>();
  }
  static std::vector<HapticPulse> played() {
    std::vector<HapticPulse> out;
    for (const auto& p : Haptics::played()) out.push_back(p.pulse);
    return out;
  }

  // Members are destroyed in reverse order, so the folder outlives the engine. Keep it declared
  // first.
  test_support::TempFolder folder_;
  std::unique_ptr<engine::Engine> engine_;
};

TEST_F(HapticFeedbackTest, CooldownDropsUnforcedPulsesWithinATenthOfASecond) {
  create_controller();
  const struct {
    const char* name;
    // 3 frames make 0.05 s, inside the 0.1 s cooldown, and 7 make about 0.117 s, just past it.
    int frames_between;  // at 60 frames a second
    bool force_second;
    std::vector<HapticPulse> expected;
  } cases[] = {
      {"same frame", 0, false, {HapticPulse::Light}},
      {"same frame, forced", 0, true, {HapticPulse::Light, HapticPulse::Medium}},
      {"0.05 s later", 3, false, {HapticPulse::Light}},
      {"0.05 s later, forced", 3, true, {HapticPulse::Light, HapticPulse::Medium}},
      {"0.117 s later", 7, false, {HapticPulse::Light, HapticPulse::Medium}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine_->run_frames(30);  // any earlier cooldown is over
    Haptics::clear();
    HapticFeedbackController::TriggerHaptics(HapticPulse::Light, false);
    engine_->run_frames(c.frames_between);
    HapticFeedbackController::TriggerHaptics(HapticPulse::Medium, c.force_second);
    EXPECT_EQ(played(), c.expected);
  }
}

TEST_F(HapticFeedbackTest, ForcedPulseRestartsTheCooldown) {
  create_controller();
  HapticFeedbackController::TriggerHaptics(HapticPulse::Light, false);
  engine_->run_frames(4);
  HapticFeedbackController::TriggerHaptics(HapticPulse::Medium, true);
  engine_->run_frames(4);  // 0.117 s after the first, 0.067 s after the forced one
  // By now the first pulse alone would no longer block this one. Its absence from the list shows
  // that the cooldown counts from the forced pulse, four frames or about 0.067 s back.
  HapticFeedbackController::TriggerHaptics(HapticPulse::Light, false);
  EXPECT_EQ(played(), (std::vector<HapticPulse>{HapticPulse::Light, HapticPulse::Medium}));
}

TEST_F(HapticFeedbackTest, StoredSwitchIsReadAtCreationAndOnlyOneMeansOn) {
  // A missing key counts as on, and a stored number other than 1 as off: 2 gives off just as 0
  // does.
  const struct {
    std::optional<int> stored;
    bool enabled;
  } cases[] = {{std::nullopt, true}, {1, true}, {0, false}, {2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "none");
    // The value of the case before is still in the preferences; without the removal a case with
    // nothing stored would read it. The store is filled before the controller is created because
    // the switch is read at that moment.
    engine::Prefs::delete_key("HapticsEnabled");
    if (c.stored) engine::Prefs::set_int("HapticsEnabled", *c.stored);
    HapticFeedbackController* controller = create_controller();
    EXPECT_EQ(HapticFeedbackController::IsHapticsEnabled(), c.enabled);
    Haptics::clear();
    HapticFeedbackController::TriggerHaptics(HapticPulse::Medium, true);
    EXPECT_EQ(Haptics::count(HapticPulse::Medium), c.enabled ? 1 : 0) << "the switch holds also forced pulses";
    engine_->destroy(&controller->object());
    engine_->step();
  }
}

TEST_F(HapticFeedbackTest, ToggleSetsTheSwitchStoresItAndTellsListeners) {
  create_controller();
  std::vector<bool> heard;
  engine::Subscription listener = HapticFeedbackController::OnHapticsEnabledChanged.subscribe([&](bool on) { heard.push_back(on); });

  // Without an argument the switch flips, here from on to off; with one it takes the value given.
  HapticFeedbackController::ToggleHaptics();
  EXPECT_FALSE(HapticFeedbackController::IsHapticsEnabled());
  // The fallback of -1 tells a stored 0 from a key that was never written.
  EXPECT_EQ(engine::Prefs::get_int("HapticsEnabled", -1), 0);
  HapticFeedbackController::TriggerHaptics(HapticPulse::Light, true);
  EXPECT_TRUE(Haptics::played().empty());

  HapticFeedbackController::ToggleHaptics(true);
  EXPECT_EQ(engine::Prefs::get_int("HapticsEnabled", -1), 1);
  HapticFeedbackController::TriggerHaptics(HapticPulse::Light, false);
  EXPECT_EQ(Haptics::count(HapticPulse::Light), 1);
  EXPECT_EQ(heard, (std::vector<bool>{false, true}));

  // A later controller (the next run of the game) starts with the stored switch.
  HapticFeedbackController::ToggleHaptics(false);
  engine_->destroy(&HapticFeedbackController::_instance->object());
  engine_->step();
  create_controller();
  EXPECT_FALSE(HapticFeedbackController::IsHapticsEnabled());
}

TEST_F(HapticFeedbackTest, NoPulseWhileAnAdCoversTheGameUntilTheLastOneCloses) {
  create_controller();
  QVPSoundMgr& sound = QVPCore::SoundMgr();
  // The two pauses overlap and are kept apart by caller, so the game counts as covered until both
  // have been taken back.
  sound.PauseGameMusic(true, QVPSoundMgr::Caller::INTERSTITIAL);
  sound.PauseGameMusic(true, QVPSoundMgr::Caller::REWARDED_ADS);
  HapticFeedbackController::TriggerHaptics(HapticPulse::Light, false);
  HapticFeedbackController::TriggerHaptics(HapticPulse::Medium, true);
  sound.PauseGameMusic(false, QVPSoundMgr::Caller::INTERSTITIAL);  // the rewarded video still covers it
  HapticFeedbackController::TriggerHaptics(HapticPulse::Medium, true);
  EXPECT_TRUE(Haptics::played().empty());

  sound.PauseGameMusic(false, QVPSoundMgr::Caller::REWARDED_ADS);
  // No frame runs in this test, so this unforced pulse would be dropped had a refused one started
  // the cooldown. Pulses held back by the pause therefore leave the cooldown untouched.
  HapticFeedbackController::TriggerHaptics(HapticPulse::Light, false);
  EXPECT_EQ(played(), std::vector<HapticPulse>{HapticPulse::Light});
}

TEST_F(HapticFeedbackTest, WithoutAControllerNothingPlaysAndADestroyedOneLeavesNoListener) {
  HapticFeedbackController::TriggerHaptics(HapticPulse::Light, true);
  EXPECT_TRUE(Haptics::played().empty());

  HapticFeedbackController* controller = create_controller();
  // The controller listens to the bridge's event from its creation. The event is static and
  // outlives it, so a listener left behind would be called for a destroyed component by the raise
  // below.
  EXPECT_FALSE(QVPCore::PauseGameMusicEvent.empty());
  engine_->destroy(&controller->object());
  engine_->step();
  EXPECT_FALSE(HapticFeedbackController::_instance.alive());
  EXPECT_TRUE(QVPCore::PauseGameMusicEvent.empty());
  QVPCore::PauseGameMusicEvent.raise(true);
  HapticFeedbackController::TriggerHaptics(HapticPulse::Light, true);
  EXPECT_TRUE(Haptics::played().empty());
}

TEST_F(HapticFeedbackTest, SwitchButtonFlipsTheSwitchAndShowsItsState) {
  create_controller();
  auto on = engine::Sprite::named("haptics_on");
  auto off = engine::Sprite::named("haptics_off");
  engine::Object* o = engine_->create_object("HapticsToggle");
  // The object stays inactive until the toggle's image and sprites are set, so its enable step
  // finds them filled in.
  o->set_active(false);
  engine::Button* button = o->add_component<engine::Button>();
  engine::Image* image = o->add_component<engine::Image>();
  HapticFeedbackToggle* toggle = o->add_component<HapticFeedbackToggle>();
  toggle->_activeImage = image;
  toggle->_hapticsActiveSprite = on;
  toggle->_hapticsInactiveSprite = off;
  o->set_active(true);
  engine_->step();
  EXPECT_EQ(image->sprite_name(), "haptics_on");

  ASSERT_TRUE(button->click());
  EXPECT_EQ(image->sprite_name(), "haptics_off");
  EXPECT_FALSE(HapticFeedbackController::IsHapticsEnabled());
  EXPECT_EQ(engine::Prefs::get_int("HapticsEnabled", -1), 0);
  ASSERT_TRUE(button->click());
  EXPECT_EQ(image->sprite_name(), "haptics_on");

  // Gone, it no longer listens: a change elsewhere must not reach it.
  engine_->destroy(o);
  engine_->step();
  EXPECT_TRUE(HapticFeedbackController::OnHapticsEnabledChanged.empty());
  HapticFeedbackController::ToggleHaptics(false);
}

TEST_F(HapticFeedbackTest, PulseButtonForcesItsPulsePastTheCooldownButNotPastTheSwitch) {
  create_controller();
  engine::Object* o = engine_->create_object("HapticButton");
  o->set_active(false);
  engine::Button* button = o->add_component<engine::Button>();
  o->add_component<HapticFeedbackUIButton>()->_hapticType = HapticPulse::Medium;
  o->set_active(true);
  // Both clicks fall in the same frame, where an unforced second pulse would be dropped; a count
  // of 2 shows that the button forces.
  button->click();
  button->click();
  EXPECT_EQ(Haptics::count(HapticPulse::Medium), 2);

  HapticFeedbackController::ToggleHaptics(false);
  button->click();
  EXPECT_EQ(Haptics::count(HapticPulse::Medium), 2);
}

}  // namespace
