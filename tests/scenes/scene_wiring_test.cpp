// The main scene "Frothwick" as one level loop: the level-end controller, the window stack, the
// present and key-chest hosts, the tutorial and the settings window are the real components and
// reach one another; the back key, and a level cut to its end with the scripted finger.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/resources.h"
#include "engine/input/input.h"
#include "engine/input/scripted_finger.h"
#include "engine/render/camera.h"
#include "engine/support/random.h"
#include "engine/ui/selectable.h"
#include "foundation/connectivity/ConnectionChecker.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/bundles/AssetBundleManager.h"
#include "game/knife/Slicing.h"
#include "game/knife/TouchHandler.h"
#include "game/level/ChestHost.h"
#include "game/level/GameManager.h"
#include "game/level/PresentHost.h"
#include "game/settings/SettingPanel.h"
#include "game/soap/HandleCuttedSoap.h"
#include "game/ui/UINextButton.h"
#include "game/windows/Tutorial.h"
#include "game/windows/WindowManager.h"
#include "game_features/chest/ChestPanel.h"
#include "game_features/minigames/MiniGames.h"
#include "scenes/knife_grab.h"
#include "scenes/main_scene.h"
#include "tests/scenes/main_scene_fixture.h"

namespace {

using engine::Object;

// Fixture that loads the scene, puts a scripted finger in place of real input and collects the
// objects the tests compare. The raw pointers belong to the loaded scene, so after a restart
// load() has to run again before they are used.
class SceneWiring : public scene_test::MainSceneFixture {
 protected:
  // This returns void because the ASSERT macros return from the function they stand in. A failed
  // one ends the loading at that point and leaves the later pointers null.
  void load() {
    engine::Random::seed(5);
    main_scene::register_main_scene();
    engine().load_scene(main_scene::kSceneName);
    finger = std::make_shared<engine::ScriptedFinger>();
    // From here on the game reads its touches and the back key from this finger, which does
    // nothing until a test gives it steps.
    engine::Input::set_driver(finger);
    s = SingletonClass::instance.get();
    ASSERT_NE(s, nullptr);
    knife = engine().find("KNIFE2");
    ASSERT_NE(knife, nullptr);
    handler = knife->get_component<TouchHandler>();
    Object* gm_object = engine().find("GameManager");
    ASSERT_NE(gm_object, nullptr);
    gm = gm_object->get_component<GameManager>();
    ASSERT_NE(gm, nullptr);
    Object* wm_object = engine().find("WindowManager");
    ASSERT_NE(wm_object, nullptr);
    wm = wm_object->get_component<WindowManager>();
    ASSERT_NE(wm, nullptr);
    engine().run_frames(30);  // the bar prepares, the knife settles at its height
  }

  using Grab = main_scene::KnifeGrab;
  // The grab is worked out from where the knife, its handler and the camera are at this moment, so
  // it has to be taken anew once the knife has moved.
  Grab grab() const { return Grab::of(*knife, *handler, *engine::Camera::main()); }
  glm::vec2 finger_for(const Grab& g, float x, float z) const { return g.finger_for(*engine::Camera::main(), x, z); }
  // One cutting pass across the bar toward negative x, then lift.
  void pass() {
    // One grab serves the whole pass: both targets below are computed from the same starting
    // position as the press.
    const Grab g = grab();
    finger->down(g.press);
    // The finger first goes to the positive side of the bar, x = 2.4, and holds there before the
    // stroke begins.
    finger->move_to(finger_for(g, 2.4f, 0.0f), 25).hold(25);
    // The stroke itself covers 4.4 units, from x = 2.4 to x = -2.0, with z kept at 0.
    finger->move_to(finger_for(g, -2.0f, 0.0f), 70).hold(25);
    // These calls only queue the script. The finger moves as the loop below steps the engine,
    // until the script has run out.
    finger->up();
    while (!finger->idle()) engine().step();
    // The extra half second lets the scene settle after the lift, so the next pass computes its
    // grab from a knife at rest.
    engine().run_frames(30);
  }

  // Counts the "show" calls in the service journal whose first argument is the given placement.
  // Calls without arguments are skipped before the first one is read. The count covers everything
  // since the journal was last cleared, so a caller must know where it starts.
  int interstitial_shows(const char* placement) {
    int n = 0;
    for (const auto& c : layer().journal().calls("show"))
      if (!c["args"].empty() && c["args"][0] == placement) ++n;
    return n;
  }

  std::shared_ptr<engine::ScriptedFinger> finger;
  SingletonClass* s = nullptr;
  Object* knife = nullptr;
  TouchHandler* handler = nullptr;
  GameManager* gm = nullptr;
  WindowManager* wm = nullptr;
};

}  // namespace

TEST_F(SceneWiring, TheLevelEndControllerWindowStackAndFeatureHostsAreConnected) {
  load();
  // The controller and the window stack point at each other, and every user reaches them.
  EXPECT_EQ(wm->gameManager.get(), gm);
  EXPECT_EQ(gm->windowManager.get(), wm);
  EXPECT_EQ(gm->touchHandler.get(), handler);
  EXPECT_EQ(gm->knifeObj.get(), knife);
  EXPECT_EQ(handler->gameManager.get(), gm);
  EXPECT_EQ(s->gameManager.get(), gm);
  EXPECT_EQ(s->windowManager.get(), wm);
  EXPECT_EQ(s->touchHandler.get(), handler);
  EXPECT_EQ(s->controllerObjects.knifePanel, gm->knifePanel);
  EXPECT_EQ(s->controllerObjects.thingsToHide, gm->thingsToHide);
  EXPECT_EQ(s->controllerObjects.soapEditorBtn, gm->soapEditorBtn);
  // The bar is made along with the scene and holds its own references to the controller and
  // panels. They are checked one by one because the end of a level runs from the bar.
  ASSERT_NE(s->currentSoap.get(), nullptr);
  HandleCuttedSoap* bar = s->currentSoap->get_component<HandleCuttedSoap>();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->gameManager.get(), gm);
  EXPECT_EQ(bar->windowManager.get(), wm);
  EXPECT_EQ(bar->gameOver_panel, gm->gameOver_panel);
  EXPECT_EQ(bar->priceMachine, gm->priceMachine);
  EXPECT_EQ(bar->MiniGameRoot, gm->MiniGame);

  // The windows carry the names the back key routes by; the soap maker is not in the scene.
  struct Named {
    Object* window;
    const char* name;
  } named[] = {{gm->gameOver_panel.get(), "GameOver"},       {gm->priceMachine.get(), "PriceMachine"},
               {gm->panel_bonusLevel.get(), "panel_bonusLevel"}, {gm->btn_peelingContinue.get(), "btn_peelingContinue"},
               {gm->btn_glitterContinue.get(), "btn_glitterContinue"}, {gm->panel_soapEditLevel.get(), "panel_soapEditLevel"},
               {&wm->tutorial->object(), "CanvasTutorial"}};
  // The names are compared as exact strings, so renaming an object in the scene without changing
  // the routing fails here.
  for (const Named& n : named) {
    ASSERT_NE(n.window, nullptr) << n.name;
    EXPECT_EQ(n.window->name(), n.name);
    // active_self reads the window's own switch, so a hidden parent cannot make this check pass.
    EXPECT_FALSE(n.window->active_self()) << n.name << " is hidden until it is opened";
  }
  EXPECT_EQ(gm->mystery_box, "mystery_box");
  // Both fields hold template names rather than objects; a name without a template would only be
  // noticed when the reward is to be created.
  EXPECT_TRUE(engine::Resources::has_template(gm->mystery_box));
  EXPECT_TRUE(engine::Resources::has_template(gm->coin));
  EXPECT_TRUE(gm->canvas_soapEditor);
  EXPECT_TRUE(gm->camera_soapEditor);

  // The reward variants: the default variant, hidden until a level end shows one.
  ASSERT_NE(gm->miniGManager.get(), nullptr);
  // The manager must sit on the very object the controller shows and hides as MiniGame, so the
  // addresses are compared.
  EXPECT_EQ(gm->MiniGame.get(), &gm->miniGManager.component()->object());
  EXPECT_FALSE(gm->MiniGame->active_self());
  EXPECT_NE(gm->MGSFlat.get(), nullptr);
  EXPECT_NE(gm->MGSKnife.get(), nullptr);

  // The present finds its host on "GameManager".
  EXPECT_EQ(IPresentHost::Find(), static_cast<IPresentHost*>(gm));

  // The key chest: its host answers from the controller's own fields.
  ChestPanel* chest = gm->priceMachine->get_component<ChestPanel>();
  ASSERT_NE(chest, nullptr);
  IChestHost* host = IChestHost::Of(&gm->object());
  ASSERT_NE(host, nullptr);
  // The chest keeps its controller under another type, so a dynamic_cast is needed to reach the
  // host interface before the two can be compared.
  EXPECT_EQ(dynamic_cast<IChestHost*>(chest->gameManager.get()), host);
  EXPECT_EQ(host->HudKey(0), s->UI_KEYS[0].get());
  // An index past the keys on the screen answers null instead of reading beyond the array.
  EXPECT_EQ(host->HudKey(3), nullptr);
  // Knife numbers count from 1 while the array counts from 0, so number 1 is special_knifes[0].
  // Number 9 still has a sprite, and 0 stands for no knife.
  EXPECT_EQ(host->SpecialKnifeSprite(1), gm->special_knifes[0]);
  EXPECT_NE(host->SpecialKnifeSprite(9), nullptr);
  EXPECT_EQ(host->SpecialKnifeSprite(0), nullptr);
  // Addresses are compared, not values: the coin flight must work on the controller's own speed
  // and counter, since a copy would leave the controller's count unchanged.
  EXPECT_EQ(host->CoinFlight().speed, &gm->speed);
  EXPECT_EQ(host->CoinFlight().moving_coins, &gm->moving_coins);
  EXPECT_EQ(chest->slicing.get(), knife->child(0)->get_component<Slicing>());
  EXPECT_EQ(chest->knife_model, handler->knife_model);
  EXPECT_EQ(chest->coinTargetPosition, gm->coinTargetPosition);

  // The tutorial overlay with its objects.
  Tutorial* tutorial = wm->tutorial.get();
  ASSERT_NE(tutorial, nullptr);
  EXPECT_EQ(tutorial->windowManager.get(), wm);
  EXPECT_EQ(tutorial->knife_main.get(), knife);
  EXPECT_EQ(tutorial->canvasMain, s->canvasMain);
  EXPECT_EQ(&tutorial->object(), s->canvasTutorial.get());
  EXPECT_EQ(tutorial->knife_tutorial, s->knife_tutorial);

  // The connectivity checker asks the service layer.
  EXPECT_TRUE(static_cast<bool>(Game::Connectivity::ConnectionChecker::ReachabilityTest));
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(log().texts(engine::LogLevel::Error).empty()) << log().texts(engine::LogLevel::Error).front();
}

TEST_F(SceneWiring, TheSettingsWindowOpensFromItsButtonAndItsSwitchesWork) {
  load();
  Object* panel = gm->settingsPanel.get();
  ASSERT_NE(panel, nullptr);
  SettingPanel* settings = panel->get_component<SettingPanel>();
  ASSERT_NE(settings, nullptr);
  EXPECT_FALSE(panel->active_self());
  // The controller and the settings panel must share one button object; with two, the hand could
  // be switched on one while the other kept showing the old side.
  EXPECT_EQ(gm->btn_switchHand, settings->btn_switchHand) << "one hand switch, shown in the settings";

  // The window is opened through the real button rather than by calling the panel, so the button's
  // own connection is tested too.
  ASSERT_TRUE(handler->btn_setting->get_component<engine::Button>()->click());
  EXPECT_TRUE(panel->active_self());
  EXPECT_EQ(WindowManager::Top(), panel);
  EXPECT_TRUE(settings->obj_sound->active_self()) << "the sound is on";

  // The starting state is read, not assumed, and the tap must turn it over whichever way it stood.
  const bool was_off = s->IS_SOUND_OFF;
  ASSERT_TRUE(panel->find_child("btn_sound")->get_component<engine::Button>()->click());
  EXPECT_NE(s->IS_SOUND_OFF, was_off);
  // The default of -1 tells a value that was never stored from a stored 0, so the check fails if
  // the tap changes only the field in memory.
  EXPECT_EQ(Game::StoragePrefs::GetInt("is_sound_off", -1), s->IS_SOUND_OFF ? 1 : 0);
  // obj_sound is the mark for sound on, so its state is the opposite of IS_SOUND_OFF.
  EXPECT_EQ(settings->obj_sound->active_self(), !s->IS_SOUND_OFF);
  const bool vibration_was_off = s->IS_VIBRATION_OFF;
  ASSERT_TRUE(panel->find_child("btn_vibration")->get_component<engine::Button>()->click());
  EXPECT_NE(s->IS_VIBRATION_OFF, vibration_was_off);

  // The hand switch places the knife on the other side and marks it.
  ASSERT_TRUE(settings->btn_switchHand->get_component<engine::Button>()->click());
  // The first tap stores 1 and shows the "R" mark; the second stores 0, which proves that the
  // switch goes both ways.
  EXPECT_EQ(Game::StoragePrefs::GetInt("is_leftHand", -1), 1);
  EXPECT_TRUE(settings->btn_switchHand->find_child("R")->active_self());
  ASSERT_TRUE(settings->btn_switchHand->get_component<engine::Button>()->click());
  EXPECT_EQ(Game::StoragePrefs::GetInt("is_leftHand", -1), 0);

  // Its close button leaves it through the stack.
  ASSERT_TRUE(panel->find_child("btn_close")->get_component<engine::Button>()->click());
  EXPECT_FALSE(panel->active_self());
  // Hiding the panel is not enough: an entry left on the stack would make the next back key act on
  // a window that is already closed.
  EXPECT_TRUE(WindowManager::list_openWindows.empty());
}

TEST_F(SceneWiring, TheBackKeyOnAnEmptyStackShowsTheExitPopup) {
  load();
  // This is a precondition. With a window open, the back key would go to that window instead of
  // the popup.
  ASSERT_TRUE(WindowManager::list_openWindows.empty());
  Object* popup = wm->exitPopUp.get();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->name(), "ExitPopUp");
  EXPECT_FALSE(popup->active_self());
  finger->press_back();
  // The key press is only queued here and has to be read by a running frame before the popup can
  // appear.
  engine().run_frames(2);
  EXPECT_TRUE(popup->active_self());
  EXPECT_EQ(WindowManager::Top(), popup);
  // Its cancel button closes it again.
  ASSERT_TRUE(popup->find_child("Panel/btn_cancel")->get_component<engine::Button>()->click());
  EXPECT_FALSE(popup->active_self());
  EXPECT_TRUE(WindowManager::list_openWindows.empty());
}

TEST_F(SceneWiring, ALevelCutToItsEndShowsThePostLevelInterstitial) {
  load();
  // The journal is emptied after loading, so the later counts contain only what the played level
  // caused.
  layer().journal().clear();
  int completed = 0;
  engine::Subscription sub = HandleCuttedSoap::OnLevelCompleted.subscribe([&] { ++completed; });
  // The bar has six layers and the loop allows eight passes, two to spare for a pass that does not
  // finish its layer. It stops as soon as the level is done.
  for (int k = 0; k < 8 && !s->isLevelDone; ++k) pass();
  ASSERT_TRUE(s->isLevelDone) << "the six layers were cut";
  // The event must be raised once per level even though several passes led to the end.
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(interstitial_shows("postLevel"), 0) << "the bar waits 3 seconds first";
  // 3.5 seconds is just past the 3-second wait. The further second after it would reveal a second
  // show.
  engine().run_seconds(3.5);
  EXPECT_EQ(interstitial_shows("postLevel"), 1);
  engine().run_seconds(1.0);
  EXPECT_EQ(interstitial_shows("postLevel"), 1) << "shown once";
  // The advertisement also has to report its closing, and once only, since the results panel comes
  // after it.
  EXPECT_EQ(layer().journal().messages("OnInterstitialClosed").size(), 1u);
}

// The whole loop: the results panel follows the interstitial, and its "next" button (or, with
// the automatic continue, the controller by itself) brings the next bar.
TEST_F(SceneWiring, TheResultsPanelLeadsToTheNextBar) {
  struct Case {
    const char* name;
    bool autoNext;
  } cases[] = {{"the player taps next", false}, {"the automatic continue", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case begins with fresh services and no stored level progress. load() then has to
    // follow, because the pointers of the previous round belong to a scene that is gone.
    restart();
    forget_level_state();
    load();
    // This is set after load(), which fetches s again for the new scene.
    s->autoNextLevel = c.autoNext;
    // A Ref is kept instead of a raw pointer because it can still be asked whether the bar is
    // alive after the bar has been destroyed.
    engine::Ref<Object> first = s->currentSoap;
    // The number is read before the level is played, since the level's end raises it by one.
    const int level = SingletonClass::level_no();
    for (int k = 0; k < 8 && !s->isLevelDone; ++k) pass();
    ASSERT_TRUE(s->isLevelDone);
    Object* results = gm->gameOver_panel.get();
    // The wait is bounded at 600 steps, 10 seconds of game time, so a panel that does not come
    // fails the next check instead of hanging the test.
    for (int i = 0; i < 60 * 10 && !results->active_self(); ++i) engine().step();
    ASSERT_TRUE(results->active_self()) << "the results panel follows the interstitial";
    EXPECT_EQ(interstitial_shows("postLevel"), 1);
    EXPECT_EQ(WindowManager::Top(), results);
    // The level has already advanced while the panel is still open: a level 4 bar, once cut, reads
    // 5 here, before the next bar exists.
    EXPECT_EQ(SingletonClass::level_no(), level + 1);
    EXPECT_TRUE(first.alive()) << "the played bar stays until the next one comes";
    Object* next = results->find_child("ThingsToHide/next");
    ASSERT_NE(next, nullptr);
    if (!c.autoNext) {
      EXPECT_TRUE(next->active_in_hierarchy());
      engine().run_seconds(2.0);
      EXPECT_TRUE(results->active_self()) << "without the automatic continue the panel waits for the player";
      ASSERT_TRUE(next->get_component<engine::Button>()->click());
    }
    // Both cases meet here. Whether the player or the controller moved on, the sign of success is
    // that the first bar has been destroyed.
    for (int i = 0; i < 60 * 10 && first.alive(); ++i) engine().step();
    EXPECT_FALSE(first.alive()) << "the next bar took the played bar's place";
    ASSERT_NE(s->currentSoap.get(), nullptr);
    // The name is built from soap_number() and not from the level number, so the two can differ.
    EXPECT_EQ(s->currentSoap->name(), "Soap" + std::to_string(SingletonClass::soap_number()));
    EXPECT_NE(s->currentSoap->get_component<HandleCuttedSoap>(), nullptr);
    EXPECT_FALSE(results->active_self());
    EXPECT_TRUE(WindowManager::list_openWindows.empty());
    EXPECT_EQ(handler->txt_level->text(), "Level " + std::to_string(level + 1));
    // If the step stayed where the last choice left it, the next results panel could ignore the
    // player's tap.
    EXPECT_EQ(gm->CurrentStep(), GameManager::Step::Choosing) << "the next level end takes a choice again";
  }
}
