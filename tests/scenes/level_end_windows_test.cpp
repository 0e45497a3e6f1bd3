// The main scene's level end as a player meets it: the key chest over the results, the
// settings opened over the results, the mystery box tapped in the frame it appears, the
// tutorial of a first run, the desktop platform without a native layer, and every button of the
// scene doing what it is for.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/resources.h"
#include "engine/device/device.h"
#include "engine/input/input.h"
#include "engine/native/native_bridge.h"
#include "engine/support/random.h"
#include "engine/ui/selectable.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/bundles/AssetBundleManager.h"
#include "game/knife/TouchHandler.h"
#include "game/settings/PrintUserId.h"
#include "game/level/GameManager.h"
#include "game/soap/HandleCuttedSoap.h"
#include "game/ui/UINextButton.h"
#include "game/windows/Tutorial.h"
#include "game/windows/WindowManager.h"
#include "game_features/chest/ChestPanel.h"
#include "game_features/minigames/MiniGameSlideFlat.h"
#include "game_features/present/PresentAnimator.h"
#include "scenes/main_scene.h"
#include "tests/scenes/main_scene_fixture.h"

namespace {

using engine::Object;

class LevelEndWindows : public scene_test::MainSceneFixture {
 protected:
  void load() { load_main_scene(5); }

  Object* bar() const { return s->currentSoap.get(); }
  Object* results() const { return gm->gameOver_panel.get(); }
  ChestPanel* chest() const { return gm->priceMachine ? gm->priceMachine->get_component<ChestPanel>() : nullptr; }

  // The level of the bar on the table ends as if its last layer had been cut; true once the
  // results panel is open.
  bool end_level() {
    auto* h = bar() ? bar()->get_component<HandleCuttedSoap>() : nullptr;
    if (!h) return false;
    h->start_routine("ChangeLevel_LevelComplete");
    return engine().run_until([&] { return WindowManager::IsOpen(results()); }, 60 * 10);
  }
  // Runs until another bar than `played` is on the table; true when one came.
  bool next_bar_after(const engine::Ref<Object>& played, double seconds) {
    return engine().run_until([&] { return bar() && bar() != played.get() && !played.alive(); },
                              static_cast<int>(seconds * 60));
  }
  int shows(std::string_view placement) {
    int n = 0;
    for (const auto& c : layer().journal().calls("show"))
      if (!c["args"].empty() && c["args"][0] == placement) ++n;
    return n;
  }
  int analytics(std::string_view event, std::string_view placement) {
    int n = 0;
    for (const auto& c : layer().journal().calls("logEvent")) {
      const std::string args = c["args"].dump();
      if (args.find(std::string(event)) != std::string::npos && args.find(std::string(placement)) != std::string::npos) ++n;
    }
    return n;
  }
  bool click(Object* o) {
    auto* b = o ? o->get_component<engine::Button>() : nullptr;
    return b && b->click();
  }
};

}  // namespace

// With three keys the chest opens over the results and holds the automatic continue back;
// closing it lets the level end go on at once, with no back press.
TEST_F(LevelEndWindows, ClosingTheKeyChestOverTheResultsGoesOnWithTheLevelEnd) {
  load();
  ASSERT_TRUE(s->autoNextLevel);
  s->KEYS_COLLECTED = 3;
  engine::Ref<Object> played = bar();
  ASSERT_TRUE(end_level());
  ASSERT_EQ(WindowManager::Top(), gm->priceMachine.get()) << "the chest is over the results";
  engine().run_seconds(4.0);
  EXPECT_EQ(shows("ClaimCoins"), 0) << "the chest holds the automatic continue back";
  ASSERT_NE(chest(), nullptr);
  chest()->ClosePriceMachine();
  EXPECT_TRUE(next_bar_after(played, 3.0)) << "the level end went on without a back press";
  EXPECT_FALSE(WindowManager::IsOpen(results()));
  EXPECT_TRUE(WindowManager::list_openWindows.empty());
}

// The settings opened over the results stay open when the level end leaves the results; the
// results do not stay over the next bar, and the next bar stays on the table.
TEST_F(LevelEndWindows, SettingsOpenedOverTheResultsStayWhenTheResultsGo) {
  load();
  s->autoNextLevel = false;
  engine::Ref<Object> played = bar();
  ASSERT_TRUE(end_level());
  engine().run_seconds(2.0);
  Object* settings = gm->settingsPanel.get();
  ASSERT_TRUE(click(engine().find("btn_setting")));
  ASSERT_EQ(WindowManager::Top(), settings);
  gm->NextLevel();
  ASSERT_TRUE(next_bar_after(played, 6.0));
  EXPECT_TRUE(settings->active_self()) << "the player's settings window is still open";
  EXPECT_FALSE(results()->active_self());
  ASSERT_EQ(WindowManager::list_openWindows.size(), 1u);
  EXPECT_EQ(WindowManager::Top(), settings);
  engine::Ref<Object> next = bar();
  ASSERT_TRUE(click(settings->find_child("btn_close")));
  engine().run_seconds(3.0);
  EXPECT_TRUE(WindowManager::list_openWindows.empty());
  EXPECT_EQ(bar(), next.get()) << "nothing replaced the new bar";
}

// The box is tapped in the very frame it appears (before its components started): it opens,
// shows what it holds and pays it before it goes; the doubling video pays the amount again.
TEST_F(LevelEndWindows, ATapInTheFrameTheBoxAppearsOpensItAndTheDoublingPaysTwice) {
  for (bool doubled : {false, true}) {
    SCOPED_TRACE(doubled ? "doubled" : "kept");
    restart();
    forget_level_state();
    load();
    s->MYSTERY_BOX_PROGRESS = static_cast<float>(s->MYSTERY_BOX_LIMIT - 1);
    engine::Ref<Object> played = bar();
    ASSERT_TRUE(end_level());
    engine().run_seconds(3.0);
    layer().journal().clear();
    gm->NextLevel();
    ASSERT_TRUE(engine().run_until([&] { return gm->temp_mysteryBox.alive(); }, 600));
    Object* box = gm->temp_mysteryBox.get();
    auto* present = box->child(0)->get_component<PresentAnimator>();
    ASSERT_NE(present, nullptr);
    const int before = s->CURRENCY;
    const int held = present->temp_coin;
    ASSERT_TRUE(click(box->find_child("Canvas/btn_tapBox")));  // before the box's first frame
    ASSERT_TRUE(engine().run_until([&] { return present->HasRevealed(); }, 300)) << "the box opened";
    EXPECT_EQ(analytics("rvImpression", "MysteryBoxDoubleCoin"), 1);
    engine().run_seconds(2.0);
    EXPECT_EQ(s->CURRENCY, before + held) << "paid while the box is shown";
    EXPECT_FALSE(log().contains("no coins fly")) << "the box camera shows the burst";
    if (doubled) {
      Object* watch = box->find_child("Canvas/WatchAd/btn_watchAdMystery");
      ASSERT_TRUE(watch && watch->active_in_hierarchy()) << "a video is ready: the doubling is offered";
      ASSERT_TRUE(click(watch));
      engine().run_seconds(2.0);
      EXPECT_EQ(shows("MysteryBoxDoubleCoin"), 1);
      EXPECT_EQ(s->CURRENCY, before + 2 * held);
    }
    engine().run_seconds(2.0);
    ASSERT_TRUE(click(box->find_child("Canvas/btn_tapBox")));  // the tap after opening goes on
    EXPECT_TRUE(next_bar_after(played, 6.0));
    engine().run_seconds(1.5);  // the camera returns from the box
    EXPECT_EQ(s->CURRENCY, before + (doubled ? 2 : 1) * held) << "nothing more is paid as the box goes";
    EXPECT_FALSE(gm->temp_mysteryBox.alive());
    EXPECT_TRUE(WindowManager::list_openWindows.empty());
  }
}

TEST_F(LevelEndWindows, TheSlidersKnowTheKeyChest) {
  load();
  auto* m = gm->MiniGame.get();
  ASSERT_NE(m, nullptr);
  int sliders = 0;
  for (auto* slide : engine().find_objects_of_type<MiniGameSlideFlat>(true)) {
    ++sliders;
    EXPECT_EQ(slide->priceMachine.get(), gm->priceMachine.get()) << slide->object().name();
  }
  EXPECT_EQ(sliders, 2);
}

// A first run shows the tutorial over a hidden game; the player skips it and a playable bar of
// the first level is on the table.
TEST_F(LevelEndWindows, TheTutorialShowsOnAFirstRunAndItsSkipLeavesAPlayableBar) {
  show_tutorial_on_first_run();
  restart();
  load();
  Object* overlay = engine().active_scene().find("CanvasTutorial", true);
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(WindowManager::Top(), overlay);
  EXPECT_TRUE(overlay->active_in_hierarchy());
  EXPECT_FALSE(s->knife_main->active_self()) << "the player's knife waits";
  EXPECT_FALSE(s->canvasMain->active_self());
  engine::Ref<Object> demo = bar();
  ASSERT_TRUE(click(overlay->find_child("btn_skipTutorial")));
  engine().run_frames(30);
  EXPECT_FALSE(demo.alive());
  ASSERT_NE(bar(), nullptr) << "a bar is on the table";
  EXPECT_NE(bar()->get_component<HandleCuttedSoap>(), nullptr);
  EXPECT_TRUE(s->knife_main->active_self());
  EXPECT_TRUE(s->canvasMain->active_self());
  EXPECT_FALSE(overlay->active_self());
  EXPECT_TRUE(WindowManager::list_openWindows.empty());
  EXPECT_EQ(Game::StoragePrefs::GetInt("is_tutorialDone", 0), 1);
  EXPECT_EQ(SingletonClass::level_no(), 1);
  // The bar is played: its level ends as any other.
  EXPECT_TRUE(end_level());
  // A second run does not show it again.
  restart();
  forget_level_state();
  load();
  EXPECT_FALSE(engine().find("CanvasTutorial") && engine().find("CanvasTutorial")->active_self());
}

// Off the phone there is no native layer: neither the interstitial nor the rewarded videos can
// answer, and the level end goes on at once with the base coins.
TEST_F(LevelEndWindows, OnTheDesktopPlatformTheLevelEndGoesOn) {
  engine::native::NativeBridge::install(nullptr);
  load();
  const int before = s->CURRENCY;
  for (int level = 0; level < 3; ++level) {
    SCOPED_TRACE(level);
    engine().run_seconds(1.0);  // the bar is prepared
    engine::Ref<Object> played = bar();
    s->isLevelDone = true;  // its last layer was cut: the claim video is offered
    ASSERT_TRUE(end_level()) << "the interstitial that cannot come does not hold the results back";
    EXPECT_TRUE(next_bar_after(played, 10.0)) << "the claim video that cannot come does not hold the game";
  }
  EXPECT_EQ(s->CURRENCY, before + 3 * 10) << "the failed claim pays the base coins";
}

// Every button of the main scene, clicked in a scene of its own, runs its named operation (seen
// in its effect, its log line or its native call), or is listed as unbound with the reason.
TEST_F(LevelEndWindows, EveryButtonOfTheSceneRunsItsOperationOrIsListedAsUnbound) {
  using Check = std::function<bool()>;
  struct Entry {
    const char* operation;
    std::function<void()> before;  // opens what the button sits on
    Check ran;
  };
  auto path = [](Object& o) {
    std::string p = o.name();
    for (Object* up = o.parent(); up; up = up->parent()) p = up->name() + "/" + p;
    return p;
  };
  auto open = [this](const char* name) {
    return [this, name] { WindowManager::AddWindow(engine().active_scene().find(name, true)); };
  };
  auto is_open = [this](const char* name) {
    return [this, name] { return WindowManager::IsOpen(engine().active_scene().find(name, true)); };
  };
  auto closed = [this](const char* name) {
    return [this, name] { return !WindowManager::IsOpen(engine().active_scene().find(name, true)); };
  };
  auto video = [this](const char* placement) { return [this, placement] { return shows(placement) == 1; }; };
  // The level end took the choice: it is on its way, or already done and a new bar is on the table.
  engine::Ref<Object> bar_at_click;
  auto moved_on = [this, &bar_at_click] {
    return gm->CurrentStep() != GameManager::Step::Choosing || bar() != bar_at_click.get();
  };
  auto logged = [this](const char* text) { return [this, text] { return log().contains(text); }; };
  auto stored = [](const char* key, int value) {
    return [key, value] { return Game::StoragePrefs::GetInt(key, -1) == value; };
  };
  // Something was logged or asked of the native layer: the operations of the settings' legal
  // and privacy links, whose texts belong to those links.
  auto answered = [this] { return !log().texts().empty() || !layer().journal().calls().empty(); };
  auto none = [] {};
  auto more_apps = [this] {
    return !layer().journal().calls("showStand").empty() || WindowManager::IsOpen(gm->noInternetConnection_panel.get());
  };

  const std::map<std::string, Entry> bound = {
      {"Canvas/btn_skipLevel", {"GameManager.SkipLevel", none, [this] { return WindowManager::IsOpen(results()); }}},
      {"Canvas/btn_moreApps", {"GameManager.ShowMoreApps", none, more_apps}},
      {"Canvas/btn_moreAppsLeftHand", {"GameManager.ShowMoreApps", none, more_apps}},
      {"Canvas/btn_selectKnife", {"GameManager.OpenKnifePanel", none, is_open("knifePanel")}},
      {"Canvas/btn_selectKnifeLeftHand", {"GameManager.OpenKnifePanel", none, is_open("knifePanel")}},
      {"Canvas/btn_openSoapEditor", {"GameManager.WatchOpenSoapEditorAd", none, video("OpenSoapEditorReward")}},
      {"Canvas/btn_setting", {"open the settings", none, is_open("SettingsPanel")}},
      {"CanvasTutorial/btn_skipTutorial", {"Tutorial.SkipTutorial", none, stored("is_tutorialDone", 1)}},
      {"Canvas/SettingsPanel/btn_close", {"WindowManager.CloseMe", open("SettingsPanel"), closed("SettingsPanel")}},
      {"Canvas/SettingsPanel/btn_switchHand", {"GameManager.SwitchHand", none, stored("is_leftHand", 1)}},
      {"Canvas/SettingsPanel/btn_vibration", {"SettingPanel: vibration", none, [this] { return s->IS_VIBRATION_OFF; }}},
      {"Canvas/SettingsPanel/btn_sound", {"SettingPanel: sound", none, [this] { return s->IS_SOUND_OFF; }}},
      {"Canvas/SettingsPanel/btn_haptics", {"HapticFeedbackToggle", none, answered}},
      {"Canvas/SettingsPanel/btnTermsOfUse", {"SettingPanel: terms of use", none, answered}},
      {"Canvas/SettingsPanel/btnPrivacyPolicy", {"SettingPanel: privacy policy", none, answered}},
      {"Canvas/SettingsPanel/GDPR/btnPrivacySettings", {"SettingPanel: privacy settings", none, answered}},
      {"Canvas/GameOver/MysteryBoxButton", {"GameManager.NextLevel", none, moved_on}},
      {"Canvas/GameOver/MysteryBoxOffer", {"GameManager.NextLevel", none, moved_on}},
      {"Canvas/GameOver/MysteryBoxOffer/txt_skip", {"GameManager.SkipRewardMysteryBox", none, moved_on}},
      {"Canvas/GameOver/ThingsToHide/next", {"GameManager.NextLevelDefoult", none, moved_on}},
      {"Canvas/GameOver/ThingsToHide/btn_next", {"GameManager.NextLevel", none, moved_on}},
      {"Canvas/GameOver/ThingsToHide/btn_selectKnife", {"GameManager.OpenKnifePanel", none, is_open("knifePanel")}},
      {"Canvas/GameOver/ThingsToHide/GetCoins", {"GameManager.GetCoins", none, moved_on}},
      {"Canvas/GameOver/ThingsToHide/Double", {"GameManager.WatchDoubleCoinsBonusAd", none, video("DoubleCoin")}},
      {"Canvas/panel_bonusLevel/btn_watchVideo", {"GameManager.WatchBonusAd", none, video("BonusDoubleCoin")}},
      {"Canvas/panel_bonusLevel/btn_skip", {"GameManager.ContinueBonus", none, moved_on}},
      {"Canvas/panel_soapEditLevel", {"GameManager.ContinueSoapEdit", none, moved_on}},
      {"Canvas/btn_bonusContinue", {"GameManager.ContinueBonus", none, moved_on}},
      {"Canvas/btn_peelingContinue", {"GameManager.ContinuePeeling", none, moved_on}},
      {"Canvas/btn_glitterContinue", {"GameManager.EndGlitter", none, moved_on}},
      {"Canvas/ExitPopUp/Panel/btn_exit", {"WindowManager.ExitGame", none, logged("WindowManager: ExitGame")}},
      {"Canvas/ExitPopUp/Panel/btn_cancel", {"WindowManager.CloseMe", open("ExitPopUp"), closed("ExitPopUp")}},
      {"PriceMachine/btn_moreKeys", {"ChestPanel.GetMoreKeys", open("PriceMachine"), answered}},
      {"PriceMachine/btn_close", {"ChestPanel.ClosePriceMachine", open("PriceMachine"), closed("PriceMachine")}},
      {"Canvas/knifePanel/KnifeCollection/btn_close", {"WindowManager.CloseMe", open("knifePanel"), closed("knifePanel")}},
      {"Canvas/SettingsPanel/txt_userId",
       {"PrintUserId.CopyUserId",
        [open] {
          PrintUserId::SetUserIdSource([] { return std::string("player-7"); });
          open("SettingsPanel")();
        },
        [] {
          PrintUserId::SetUserIdSource(nullptr);
          return engine::Device::clipboard() == "player-7";
        }}},
  };
  // The soap maker's, the stage editor's, the knife store's and the timed event's controls are
  // pressed through in their own tests.
  auto own_tests = [](const std::string& p) {
    for (const char* head : {"canvas_soapEditor/", "StageEditor/", "Canvas/knifePanel/Pages/", "Canvas/STE_"})
      if (p.rfind(head, 0) == 0) return true;
    return p == "Canvas/knifePanel/btn_unlock";
  };
  const std::map<std::string, const char*> unbound = {
      {"Canvas/NativeFrame/NativeCampaignVideoPlayer",
       "the campaign video's image takes clicks only while its video plays; the scene's services test clicks it then"},
      {"Canvas/btn_switchHand",
       "the level-end controller's own hand switch stays hidden: the settings window's switch places the knife"},
  };

  load();
  std::vector<std::string> paths;
  for (auto* b : engine().find_objects_of_type<engine::Button>(true)) paths.push_back(path(b->object()));
  ASSERT_GT(paths.size(), 20u);
  for (const std::string& p : paths) {
    SCOPED_TRACE(p);
    if (unbound.count(p) || own_tests(p)) continue;
    auto it = bound.find(p);
    if (it == bound.end()) {
      ADD_FAILURE() << "a button of the scene that is neither checked nor listed as unbound: " << p;
      continue;
    }
    restart();
    forget_level_state();
    load();
    it->second.before();
    log().clear();
    layer().journal().clear();
    Object* o = nullptr;
    for (auto* b : engine().find_objects_of_type<engine::Button>(true))
      if (!o && path(b->object()) == p) o = &b->object();
    // A button is pressed where a player meets it: shown, with what holds it.
    for (Object* up = o; up; up = up->parent()) up->set_active(true);
    bar_at_click = bar();
    if (!click(o)) {
      ADD_FAILURE() << "the button takes no click";
      continue;
    }
    engine().run_frames(3);  // a results-panel button raises its event a frame later
    EXPECT_TRUE(it->second.ran()) << it->second.operation << " did not run";
  }
}
