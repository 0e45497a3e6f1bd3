// The settings panel's switches (what each writes and where), its layout and links, the
// interface sounds, the user-id label and the countdown text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/device/device.h"
#include "engine/storage/prefs.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "foundation/storage/StorageManager.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/settings/ButtonAudioController.h"
#include "game/settings/HapticFeedbackController.h"
#include "game/settings/LocalizationManager.h"
#include "game/settings/LocalizedText.h"
#include "game/settings/PlayAudioSource.h"
#include "game/settings/PrintUserId.h"
#include "game/settings/SettingPanel.h"
#include "game/settings/Timer.h"
#include "game_test_support.h"

namespace {

using Game::StoragePrefs;
using Game::Storage::StorageManager;

// What the record holds under `key`, without the copy a missed read makes.
std::optional<int> stored(const std::string& key) {
  const int* v = StorageManager::Instance().Data().intDatas.find(key);
  return v ? std::optional<int>(*v) : std::nullopt;
}

// Refs to the pieces of one panel, returned by value from create_panel, so tests can press the
// buttons and read the marks without searching the object tree.
struct PanelParts {
  engine::Ref<engine::Object> root;
  engine::Ref<SettingPanel> panel;
  engine::Ref<engine::Object> vibrationMark, soundMark, nonGdpr, gdpr, hand, left, right;
  engine::Ref<engine::Button> vibration, sound, terms, privacy, privacySettings;
};

class SettingsTest : public game_test::GameScene {
 protected:
  // The device keeps opened addresses and the clipboard in static state, so it is emptied before
  // the scene is set up and again after it is taken down.
  void SetUp() override {
    engine::Device::reset();
    GameScene::SetUp();
  }
  void TearDown() override {
    // The id source is static too; left set, it would give the next test's label an id.
    PrintUserId::SetUserIdSource(nullptr);
    GameScene::TearDown();
    engine::Device::reset();
  }

  engine::Button* button(engine::Object* parent, const char* name) {
    return parent->create_child(name)->add_component<engine::Button>();
  }

  // The panel as the main scene holds it: fields set on the inactive object, then shown.
  PanelParts create_panel() {
    PanelParts p;
    engine::Object* root = engine().create_object("SettingPanel");
    root->set_active(false);
    p.root = root;
    p.vibration = button(root, "btn_vibration");
    p.vibrationMark = p.vibration->object().create_child("on");
    p.sound = button(root, "btn_sound");
    p.soundMark = p.sound->object().create_child("on");
    p.nonGdpr = root->create_child("NonGDPR");
    p.gdpr = root->create_child("GDPR");
    p.terms = button(root, "btnTermsOfUse");
    p.privacy = button(root, "btnPrivacyPolicy");
    // This button sits under the GDPR block rather than the root, so it is shown and hidden with
    // that block.
    p.privacySettings = button(p.gdpr.get(), "btnPrivacySettings");
    p.hand = root->create_child("btn_switchHand");
    p.left = p.hand->create_child("L");
    p.right = p.hand->create_child("R");
    SettingPanel* panel = root->add_component<SettingPanel>();
    p.panel = panel;
    panel->obj_vibration = p.vibrationMark;
    panel->obj_sound = p.soundMark;
    panel->NonGDPR = p.nonGdpr;
    panel->GDPR = p.gdpr;
    panel->btnTermsOfUse = p.terms;
    panel->btnPrivacyPolicy = p.privacy;
    panel->btnPrivacySettings = p.privacySettings;
    panel->btn_switchHand = p.hand;
    // Showing the root picks the hand mark and the layout, which tests read without running a
    // frame, so the fields have to be set by now. The switches are bound afterwards, to the two
    // buttons passed in.
    root->set_active(true);
    panel->bind_switches(p.vibration.get(), p.sound.get());
    return p;
  }
};

TEST_F(SettingsTest, MarksShowTheStoredSwitchesAtTheFirstFrame) {
  // The two mixed rows would fail if the marks or the keys were swapped. A mark is shown while its
  // "off" value is 0.
  const struct {
    int sound_off, vibration_off;
  } cases[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "sound off " << c.sound_off << ", vibration off " << c.vibration_off);
    // The values are stored after the restart and before the main scene, because the shared state
    // copies them from the record when it is created.
    restart();
    StoragePrefs::SetInt("is_sound_off", c.sound_off);
    StoragePrefs::SetInt("is_vibration_off", c.vibration_off);
    create_main_scene();
    PanelParts p = create_panel();
    engine().step();
    EXPECT_EQ(p.soundMark->active_self(), c.sound_off == 0);
    EXPECT_EQ(p.vibrationMark->active_self(), c.vibration_off == 0);
  }
}

TEST_F(SettingsTest, SwitchesFlipTheWorkingCopyTheRecordAndTheMarkAndSurviveARestart) {
  auto shared = create_main_scene().shared;
  PanelParts p = create_panel();
  engine().step();
  ASSERT_FALSE(shared->IS_SOUND_OFF);
  ASSERT_FALSE(shared->IS_VIBRATION_OFF);

  ASSERT_TRUE(p.vibration->click());
  EXPECT_TRUE(shared->IS_VIBRATION_OFF);
  EXPECT_EQ(stored("is_vibration_off"), 1);
  EXPECT_FALSE(p.vibrationMark->active_self());
  EXPECT_FALSE(shared->IS_SOUND_OFF) << "the switches are independent";

  ASSERT_TRUE(p.vibration->click());
  EXPECT_FALSE(shared->IS_VIBRATION_OFF);
  EXPECT_EQ(stored("is_vibration_off"), 0);
  EXPECT_TRUE(p.vibrationMark->active_self());

  ASSERT_TRUE(p.sound->click());
  EXPECT_TRUE(shared->IS_SOUND_OFF);
  EXPECT_EQ(stored("is_sound_off"), 1);
  EXPECT_FALSE(p.soundMark->active_self());
  // Neither switch touches the haptics switch, which lives in the engine's preferences.
  EXPECT_FALSE(engine::Prefs::has_key("HapticsEnabled"));

  engine().step();  // the record is saved in the frame after the change
  // The new run builds its shared state from the saved record alone, so this checks the file and
  // not the working copy.
  restart();
  auto again = create_main_scene().shared;
  EXPECT_TRUE(again->IS_SOUND_OFF);
  EXPECT_FALSE(again->IS_VIBRATION_OFF);
}

TEST_F(SettingsTest, SwitchesByMethodNameTakeTheMarkAsArgument) {
  auto shared = create_main_scene().shared;
  PanelParts p = create_panel();
  engine::Object* mark = p.soundMark.get();
  // Here the mark reaches the switch as an argument instead of through a button; the same mark
  // must be hidden and the same working copy flipped as by a click.
  ASSERT_TRUE(p.panel->call_method("ToggleSound", engine::MethodArg(mark)));
  EXPECT_TRUE(shared->IS_SOUND_OFF);
  EXPECT_FALSE(mark->active_self());
  ASSERT_TRUE(p.panel->call_method("ToggleVibration", engine::MethodArg(p.vibrationMark.get())));
  EXPECT_TRUE(shared->IS_VIBRATION_OFF);
}

TEST_F(SettingsTest, HandMarkFollowsTheStoredHandEveryTimeThePanelIsShown) {
  create_main_scene();
  PanelParts p = create_panel();
  EXPECT_TRUE(p.left->active_self());
  EXPECT_FALSE(p.right->active_self());
  p.root->set_active(false);
  // The value is written while the panel is hidden, so only the next showing can pick it up. With
  // nothing stored L is shown, with 1 R.
  StoragePrefs::SetInt("is_leftHand", 1);
  p.root->set_active(true);
  EXPECT_FALSE(p.left->active_self());
  EXPECT_TRUE(p.right->active_self());
}

TEST_F(SettingsTest, LayoutFollowsWhetherPrivacySettingsAreOffered) {
  // Exactly one of the two blocks is shown in each row: GDPR for the first two consent values,
  // NonGDPR for the last two.
  const struct {
    const char* consent;
    bool gdpr;
  } cases[] = {{"pa", true}, {"npa", true}, {"ne", false}, {"ua", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.consent);
    stand_ins::NativeSettings settings;
    settings.consent = c.consent;
    restart(settings);
    create_main_scene();
    PanelParts p = create_panel();
    EXPECT_EQ(p.gdpr->active_self(), c.gdpr);
    EXPECT_EQ(p.nonGdpr->active_self(), !c.gdpr);
  }
}

TEST_F(SettingsTest, LinksOpenTheirAddressesAndThePrivacyButtonAsksTheServiceLayer) {
  create_main_scene();
  PanelParts p = create_panel();
  // The address is set after the panel is shown, so the click has to read the field then. The
  // terms button opens the panel's own termsOfUseURL, and GoToPrivacyPolicy opens the publisher's
  // page, not privacyPolicyURL.
  p.panel->privacyPolicyURL = "https://example.test/privacy";
  ASSERT_TRUE(p.privacy->click());
  ASSERT_TRUE(p.terms->click());
  p.panel->GoToPrivacyPolicy();
  EXPECT_THAT(engine::Device::opened_urls(),
              testing::ElementsAre("https://example.test/privacy", p.panel->termsOfUseURL, SettingPanel::publisherPrivacyPageURL));

  ASSERT_TRUE(p.privacySettings->click());
  engine().run_frames(3);
  EXPECT_EQ(layer().journal().calls("showPrivacySettings").size(), 1u);
}

// ---- sounds -----------------------------------------------------------------------------------

TEST_F(SettingsTest, TapSoundPlaysOnlyWhileSoundIsOn) {
  create_main_scene();
  PanelParts p = create_panel();
  engine::Object* o = engine().create_object("btn_next");
  engine::Button* b = o->add_component<engine::Button>();
  engine::AudioSource* tap = o->add_component<engine::AudioSource>();
  o->add_component<ButtonAudioController>();
  b->click();
  EXPECT_EQ(tap->play_count(), 1);
  p.sound->click();  // sound off
  b->click();
  EXPECT_EQ(tap->play_count(), 1);
  engine().destroy(o);
  engine().step();
  SUCCEED() << "the button went with its listener";
}

TEST_F(SettingsTest, ShownSoundReadsTheStoredSwitchBeforeTheSharedStateExists) {
  // No main scene is created here, so the component falls back on the record. Only a stored 1
  // silences it; 2 still plays.
  const struct {
    int stored;
    bool plays;
  } cases[] = {{0, true}, {1, false}, {2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    StoragePrefs::SetInt("is_sound_off", c.stored);
    engine::Object* o = engine().create_object("Popup");
    o->set_active(false);
    engine::AudioSource* source = o->add_component<engine::AudioSource>();
    o->add_component<PlayAudioSource>()->audio = source;
    o->set_active(true);
    EXPECT_EQ(source->play_count(), c.plays ? 1 : 0);
  }
}

TEST_F(SettingsTest, ShownSoundFollowsTheSharedStateOnceItExists) {
  auto shared = create_main_scene().shared;
  engine::Object* o = engine().create_object("Popup");
  o->set_active(false);
  engine::AudioSource* source = o->add_component<engine::AudioSource>();
  o->add_component<PlayAudioSource>()->audio = source;
  o->set_active(true);
  EXPECT_EQ(source->play_count(), 1);
  // Only the working copy is changed, and the record still says sound is on. A count that stays at
  // 1 shows that the shared state decides once it exists.
  shared->IS_SOUND_OFF = true;
  o->set_active(false);
  o->set_active(true);
  EXPECT_EQ(source->play_count(), 1);
}

// ---- user id ----------------------------------------------------------------------------------

class SettingsUserIdTest : public SettingsTest {
 protected:
  // The label is assembled while inactive, so PrintUserId and LocalizedText are first enabled with
  // the key in place. The step lets the text settle before a test reads it.
  engine::Object* create_label() {
    engine().create_object("LocalizationManager")->add_component<LocalizationManager>();
    engine::Object* o = engine().create_object("txt_userId");
    o->set_active(false);
    o->add_component<engine::Text>();
    o->add_component<engine::Button>();
    o->add_component<LocalizedText>()->key = "user_id";
    o->add_component<PrintUserId>();
    o->set_active(true);
    engine().step();
    return o;
  }
};

TEST_F(SettingsUserIdTest, WithoutAnIdTheLabelKeepsItsLocalizedText) {
  engine::Object* o = create_label();
  EXPECT_EQ(o->get_component<engine::Text>()->text(), "User ID");
  EXPECT_TRUE(log().contains("~~~~ PrintUserId.OnEnable: "));
  EXPECT_EQ(engine::Device::clipboard(), "");
}

TEST_F(SettingsUserIdTest, WithAnIdTheLabelShowsItAndLogsItMaskedAndATapCopiesIt) {
  PrintUserId::SetUserIdSource([] { return std::string("standin-installation-0001"); });
  engine::Object* o = create_label();
  EXPECT_EQ(o->get_component<engine::Text>()->text(), "User ID: standin-installation-0001");
  EXPECT_FALSE(o->get_component<LocalizedText>()->enabled());
  // The id has 25 characters, so the log shows 21 asterisks and the last four. The loop below
  // checks that its readable start appears in no log line at all.
  EXPECT_TRUE(log().contains("~~~~ PrintUserId.OnEnable: *********************0001"));
  for (const auto& line : log().texts()) EXPECT_EQ(line.find("standin-installation"), std::string::npos) << line;
  EXPECT_EQ(engine::Device::clipboard(), "") << "showing the label copies nothing";
  ASSERT_TRUE(o->get_component<engine::Button>()->click());
  EXPECT_EQ(engine::Device::clipboard(), "standin-installation-0001");
}

TEST(SettingsUserIdMask, KeepsOnlyTheLastFourCharacters) {
  // Nine characters give five asterisks and the last four. A text of just four is masked whole,
  // since its last four characters would be all of it.
  EXPECT_EQ(PrintUserId::Masked("abcdef123"), "*****f123");
  EXPECT_EQ(PrintUserId::Masked("abcde"), "*bcde");
  EXPECT_EQ(PrintUserId::Masked("abcd"), "****");
  EXPECT_EQ(PrintUserId::Masked(""), "");
}

// ---- countdown --------------------------------------------------------------------------------

TEST(SettingsTimer, ShowsMinutesAndSecondsOfTheTimePlusOne) {
  // One second is added and the fraction dropped: 65.5 becomes 66.5, shown as 01:06, and 59.0
  // becomes 60, shown as 01:00. Minutes are not folded into hours, so 6000 gives 6001 s and
  // 100:01. NaN and infinity fall back to 00:00.
  const struct {
    float t;
    const char* shown;
  } cases[] = {
      {65.5f, "01:06"}, {0.4f, "00:01"}, {0.0f, "00:01"},  {58.9f, "00:59"},   {59.0f, "01:00"},
      {-0.5f, "00:00"}, {3599.5f, "60:00"}, {6000.0f, "100:01"},
      {std::numeric_limits<float>::quiet_NaN(), "00:00"}, {std::numeric_limits<float>::infinity(), "00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(Timer::FormatTime(c.t), c.shown) << c.t;
}

TEST_F(SettingsTest, CountdownRunsDownStopsAtZeroAndKeepsItsLastText) {
  engine::Object* o = engine().create_object("Timer");
  engine::Text* text = o->add_component<engine::Text>();
  Timer* timer = o->add_component<Timer>();
  timer->timeText = text;
  timer->timeRemaining = 2.0f;
  timer->timerIsRunning = true;
  engine().run_frames(30);
  // 30 frames take off 0.5 s, and 1.5 plus one shows as 00:02. The tolerance is a little over one
  // frame of 1/60 s.
  EXPECT_NEAR(timer->timeRemaining, 1.5f, 0.02f);
  EXPECT_EQ(text->text(), "00:02");
  engine().run_frames(200);
  EXPECT_FALSE(timer->timerIsRunning);
  // The 200 frames last about 3.3 s, well past the 1.5 s left, yet the value is exactly zero: the
  // overshoot is not kept as a negative rest.
  EXPECT_EQ(timer->timeRemaining, 0.0f);
  EXPECT_THAT(text->text(), testing::AnyOf("00:00", "00:01"));
  // A marker text shows that a stopped timer no longer writes to its label.
  text->set_text("kept");
  engine().run_frames(5);
  EXPECT_EQ(text->text(), "kept");
}

}  // namespace
