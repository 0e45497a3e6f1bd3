// Scene tests of the present: the box opens on a tap, reveals, bursts six coins and pays its
// amount once; the doubling video pays the amount once more; leaving the box happens once.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/device/device.h"
#include "engine/input/scripted_finger.h"
#include "engine/render/camera.h"
#include "engine/ui/event_system.h"
#include "game/settings/HapticFeedbackController.h"
#include "game/settings/LocalizationManager.h"
#include "game/ui/UINextButton.h"
#include "game/windows/ILevelEndActions.h"
#include "game/windows/WindowManager.h"
#include "game_features/present/PresentAnimator.h"
#include "game_features/present/rotation.h"
#include "tests/game/game_test_support.h"

namespace {

using game_test::GameScene;
using game_test::MainSceneParts;
using Present = PresentAnimator::presentStates;

// Stands in for the level-end controller: leaving the box, the doubling video as the controller
// runs it (the amount doubled, the base amount burst 0.5 s later) and the back key's hand-over.
class LevelEndStandIn : public engine::Component, public IPresentHost, public ILevelEndActions {
 public:
  // This reference is replaced by each make_box call and is tested before use, because a case can
  // destroy the box while the controller lives on.
  engine::Ref<engine::Object> box;
  bool destroyBoxOnContinue = false;
  int continues = 0;
  int watchAds = 0;
  int doubledBase = 0;

  // invoke looks a method up by its name, so this string must match the one given in
  // SuccessDoubleCoin or the delayed burst would have nothing to call.
  LevelEndStandIn() { register_method("SpawnDoubled", &LevelEndStandIn::SpawnDoubled); }

  // The present sits on the first child of the box's root, not on the root itself. Without a box
  // the result is null, and both doubling steps below check for that.
  PresentAnimator* present() const { return box ? box->child(0)->get_component<PresentAnimator>() : nullptr; }

  // The count goes up before the box is destroyed, so a test can still read it from the controller
  // afterwards. With destroyBoxOnContinue set, the box goes while its own tap or key is still
  // being handled, which is the harshest moment for the present.
  void TapToContinue() override {
    ++continues;
    if (destroyBoxOnContinue && box) engine::destroy(box.get());
  }
  void WatchAd() override {
    ++watchAds;
    // The callback holds a reference it can test instead of a bare this, since the video may close
    // after the controller has gone. The second callback is empty, so on that path nothing is
    // doubled.
    engine::Ref<LevelEndStandIn> self = this;
    QVPManager::Instance->ShowRV(
        "MysteryBoxDoubleCoin", [self] { if (self) self->SuccessDoubleCoin(); }, [] {});
  }
  engine::Object* MysteryBox() const override { return box.get(); }
  void SuccessDoubleCoin() {
    PresentAnimator* p = present();
    if (!p) return;
    // The base amount is kept before temp_coin is overwritten, because the later burst must pay
    // the base and not the doubled sum. With 25 in the box, doubledBase becomes 25, temp_coin
    // becomes 50, and the burst half a second later is for 25.
    doubledBase = p->temp_coin;
    p->temp_coin = 2 * doubledBase;
    invoke("SpawnDoubled", 0.5f);
  }
  void SpawnDoubled() {
    // The present is looked up again here, because the box may have been destroyed during the half
    // second between the video's end and this call.
    if (PresentAnimator* p = present()) p->SpawnCoins(doubledBase);
  }

  // The remaining actions are empty because the interface demands them, and no test here expects
  // an effect from them.
  void NextLevel() override {}
  void SkipRewardMysteryBox() override {}
  void ContinueBonus() override {}
  void ContinuePeeling() override {}
  void EndGlitter() override {}
  void ContinueSoapEdit() override {}
  engine::Object* ResultsPanel() const override { return nullptr; }
};

class PresentTest : public GameScene {
 protected:
  void SetUp() override {
    GameScene::SetUp();
    // The window list and the device state are reached through static calls, so what an earlier
    // test left there has to be cleared before this scene is built.
    WindowManager::Reset();
    engine::Device::reset();
    main_ = create_main_scene();
    // The templates must be registered before make_box instantiates the box by name.
    present_content::register_templates();
    engine::Object* cam = engine().create_object("BoxCamera");
    cam->set_tag("MainCamera");
    cam->transform().set_position({0, 0, -10});
    cam->add_component<engine::Camera>();
    engine().create_object("EventSystem")->add_component<engine::EventSystem>();
    engine().create_object("LocalizationManager")->add_component<LocalizationManager>();
    engine().create_object("Haptics")->add_component<HapticFeedbackController>();
    finger_ = std::make_shared<engine::ScriptedFinger>();
    // The fixture keeps its own pointer to the finger, so that tests can script taps and the back
    // key on the same object the input layer reads from.
    engine::Input::set_driver(finger_);
    engine::Object* gm = engine().create_object("GameManager");
    host_ = gm->add_component<LevelEndStandIn>();
    engine::Object* wm = engine().create_object("WindowManager");
    wm->add_component<WindowManager>()->gameManager = engine::Ref<engine::Component>(host_.get());
    engine().run_frames(3);  // the service layer reports its videos
  }

  // A box as the level-end controller makes it: from the template, with its amount written.
  PresentAnimator& make_box(int amount) {
    // The order matters here. The controller must know the box and the amount must be written
    // before the step that starts the present. The balance is read and the journal cleared after
    // that step, so paid() and impressions() count from this box alone. The returned reference is
    // valid just as long as the box exists.
    engine::Object* box = engine::Resources::instantiate(present_content::kMysteryBox);
    host_->box = box;
    PresentAnimator* p = box->child(0)->get_component<PresentAnimator>();
    p->temp_coin = amount;
    engine().step();  // the present starts
    balance_ = main_.shared->CURRENCY;
    layer().journal().clear();
    return *p;
  }

  // Paths start at the box's root. A path that matches nothing gives null, which tap() would
  // dereference, so a renamed template part breaks the tests at this point.
  engine::Object* box_part(const char* path) const { return host_->box->find_child(path); }
  void tap(const char* path) {
    finger_->tap_on(*box_part(path));
    engine().run_frames(3);  // down, up (the click), and the frame a button's event is raised in
  }
  void tap_box() { tap("Canvas/btn_tapBox"); }
  // Time is counted in frames at 60 per second and rounded up, so 0.35 s is 21 frames and a
  // fraction of a frame still costs a whole one. Zero seconds runs no frame.
  void seconds(double s) { engine().run_frames(static_cast<int>(std::ceil(s * 60.0))); }
  void reveal(PresentAnimator& p) {
    tap_box();
    // The limit of 200 frames is a little over 3.3 s at 60 frames per second. A failed ASSERT
    // leaves this helper but not the test that called it, so later expectations still run and may
    // fail too.
    ASSERT_TRUE(engine().run_until([&] { return p.HasRevealed(); }, 200));
  }
  // The result is the change since make_box, so cases in a loop can share one running balance.
  int paid() const { return main_.shared->CURRENCY - balance_; }
  int impressions() {
    // The tests use this count as a sign of how often a box was revealed, since a reveal logs one
    // such event. The event's name is the second argument of the logged call.
    int n = 0;
    for (auto& c : layer().journal().calls("logEvent"))
      if (c["args"][1] == "rvImpression") ++n;
    return n;
  }
  int coins_flying() {
    int n = 0;
    engine().for_each_object([&n](engine::Object& o) {
      // A coin that has been destroyed but not yet removed from the scene is left out, otherwise
      // the count would depend on when in the frame it is taken.
      if (o.name() == present_content::kFlyingCoin && !o.destroy_pending()) ++n;
    });
    return n;
  }

  MainSceneParts main_;
  engine::Ref<LevelEndStandIn> host_;
  std::shared_ptr<engine::ScriptedFinger> finger_;
  int balance_ = 0;
};

TEST_F(PresentTest, TheBoxTemplateHasWhatTheControllerAndThePresentLookUp) {
  PresentAnimator& p = make_box(25);
  engine::Object* root = host_->box.get();
  EXPECT_EQ(root->name(), "mystery_box");
  EXPECT_NE(root->child(0)->get_component<engine::Animator>(), nullptr);
  EXPECT_EQ(root->child(0)->get_component<PresentAnimator>(), &p);
  ASSERT_NE(box_part("Canvas/img_coin"), nullptr);
  // The close button's label is found by position, as the fourth child of the second child, so
  // reordering the template breaks that lookup even if the names stay.
  ASSERT_NE(root->child(1)->child(3), nullptr);
  EXPECT_NE(root->child(1)->child(3)->get_component<engine::Text>(), nullptr) << "the close button's label";
  ASSERT_NE(box_part("Canvas")->child(7), nullptr) << "the continue control";
  EXPECT_EQ(p.spawnedCoin->name(), "coin") << "the contained item's burst origin";
  EXPECT_EQ(p.presentState(), Present::Idle);
  // make_box does not set this field, so the match shows that the present found the controller by
  // itself when it started.
  EXPECT_EQ(p.gameManager.get(), host_.get());
}

// Seen from the reveal, the checks fall at about 0.97 s (no coins), 1.07 s (text and first coins),
// 1.42 s (paid) and 3.1 s (skip button). The steps add up, so changing one wait moves the checks
// after it.
TEST_F(PresentTest, TheOpenedBoxPaysItsAmountOnceAfterTheSixthFlyingCoin) {
  for (int amount : {25, 50}) {
    SCOPED_TRACE(amount);
    PresentAnimator& p = make_box(amount);
    EXPECT_TRUE(box_part("Canvas/txt_tapToOpen")->active_self());
    tap_box();
    EXPECT_EQ(p.presentState(), Present::Opening);
    EXPECT_TRUE(p.Countinue);
    EXPECT_FALSE(box_part("Canvas/txt_tapToOpen")->active_self());
    ASSERT_TRUE(engine().run_until([&] { return p.HasRevealed(); }, 200));
    EXPECT_EQ(impressions(), 1);
    EXPECT_TRUE(p.btn_watchAd->active_self()) << "a video is ready";
    EXPECT_EQ(p.btn_skip->get_component<engine::Text>()->text(), LocalizationManager::localized("miss_out"));
    EXPECT_TRUE(p.containedItemsPool[0]->active_self());
    engine().step();  // the cube starts
    EXPECT_EQ(p.spawnedCoin->get_component<engine::WorldText>()->text(), std::to_string(amount) + " Coins");

    seconds(0.95);
    EXPECT_EQ(coins_flying(), 0) << "the winning text and the burst wait 1 s";
    seconds(0.1);
    EXPECT_EQ(p.txt_winning->get_component<engine::Text>()->text(),
              LocalizationManager::localized("you_won_50_coins1") + std::to_string(amount) +
                  LocalizationManager::localized("you_won_50_coins2"));
    EXPECT_TRUE(p.txt_winning->get_component<engine::Animator>()->get_bool("show_winning"));
    EXPECT_GT(coins_flying(), 0);
    EXPECT_EQ(paid(), 0) << "nothing before the sixth coin";
    // The six coins leave one after another and the money comes with the last. The burst began at
    // 1 s, so this wait ends roughly 0.4 s into it.
    seconds(0.35);
    EXPECT_EQ(paid(), amount);
    EXPECT_EQ(p.txt_coins->text(), std::to_string(main_.shared->CURRENCY));
    EXPECT_FALSE(p.btn_skip->active_self());
    seconds(1.7);
    EXPECT_TRUE(p.btn_skip->active_self()) << "the skip button 3 s after the reveal";
    seconds(3);
    EXPECT_EQ(paid(), amount) << "paid once";
    EXPECT_EQ(coins_flying(), 0) << "the coins reached the coin icon";
    // A box destroyed while it still owes money pays on the way out. Destroying one that has
    // already paid shows that this settlement does not pay a second time.
    engine::destroy(host_->box.get());
    engine().step();
    EXPECT_EQ(paid(), amount) << "nothing more when the box goes";
  }
}

// The winning burst starts 1 s after the reveal. Watching at 0 s therefore requests the doubling
// before that burst, while watching at 2 s requests it when the single amount has already been
// paid. Both paths must end at the same total, for example 50 for a box of 25.
TEST_F(PresentTest, ADoubledBoxPaysTwiceItsAmountWhetherTheVideoClosesBeforeOrAfterTheFirstBurst) {
  struct Case {
    int amount;
    double watch_after_reveal;  // seconds
  } cases[] = {{25, 0.0}, {50, 0.0}, {25, 2.0}, {50, 2.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.amount) + " watched " + std::to_string(c.watch_after_reveal) + " s after the reveal");
    PresentAnimator& p = make_box(c.amount);
    reveal(p);
    seconds(c.watch_after_reveal);
    tap("Canvas/WatchAd/btn_watchAdMystery");
    EXPECT_FALSE(p.btn_watchAd->active_self());
    EXPECT_TRUE(box_part("Canvas/WatchAd")->get_component<engine::Animator>()->get_bool("btn_pressed"));
    // Raising the event directly goes round the button, which is hidden by now. The refusal must
    // therefore come from the present's own state and not from the button being out of reach.
    UINextButton::WatchAdMystery.raise();  // a second request for the same box
    // Six seconds leave room for the winning burst, the video, the half-second delay and the
    // second burst, so a surplus payment would show up as well.
    seconds(6);
    EXPECT_EQ(host_->watchAds, 1);
    EXPECT_EQ(p.temp_coin, 2 * c.amount);
    EXPECT_EQ(paid(), 2 * c.amount);
    // The controller serves all four cases, so its counter has to be cleared before the next box.
    host_->watchAds = 0;
    engine::destroy(host_->box.get());
    engine().step();
    EXPECT_EQ(paid(), 2 * c.amount);
  }
}

// The cases differ in how the box is left, whether it has been revealed by then, and whether it is
// destroyed within the call. The same three results are checked each time: one continue, at most
// one reveal and 25 coins in total.
TEST_F(PresentTest, LeavingTheBoxHappensOnceAndTheBoxPaysOnce) {
  struct Case {
    const char* name;
    bool during_opening;  // the second tap comes before the reveal
    bool destroy_on_continue;
    const char* leave;    // "tap", "skip", "back"
  } cases[] = {
      {"second tap during the reveal", false, false, "tap"},
      {"second tap, the box goes at once", false, true, "tap"},
      {"second tap during the opening animation", true, true, "tap"},
      {"skip", false, false, "skip"},
      {"back key", false, false, "back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PresentAnimator& p = make_box(25);
    // The list is emptied for each case, so that the back key goes to the current box and not to a
    // window left from the case before.
    WindowManager::Reset();
    WindowManager::AddWindow(host_->box.get());
    host_->continues = 0;
    host_->destroyBoxOnContinue = c.destroy_on_continue;
    if (c.during_opening) {
      tap_box();
      // At 0.3 s the opening animation is still running. The box counts as opened but not as
      // revealed, which is why this case expects no impression and yet the full 25 coins.
      seconds(0.3);
    } else {
      reveal(p);
      // Leaving 0.2 s after the reveal comes before the winning burst at 1 s, so nothing has been
      // paid at that moment.
      seconds(0.2);
    }
    const std::string leave = c.leave;
    auto skip = [this] {
      // The skip text normally appears 3 s after the reveal. It is shown by force here, so that
      // the tap lands while the amount is still owed.
      box_part("Canvas/txt_skipMystery")->set_active(true);
      tap("Canvas/txt_skipMystery");
    };
    if (leave == "tap") tap_box();
    if (leave == "skip") skip();
    if (leave == "back") {
      finger_->press_back();
      engine().run_frames(2);
    }
    EXPECT_EQ(host_->continues, 1);
    // Everything that would leave the box again, or open it a second time.
    for (int i = 0; i < 2 && host_->box; ++i) {
      tap_box();
      // The box is tested again because the tap just before may have removed it, and skip() needs
      // a living box.
      if (host_->box) skip();
      finger_->press_back();
      engine().run_frames(2);
    }
    EXPECT_EQ(host_->continues, 1);
    // Four seconds are enough for another opening and reveal to finish, so a box wrongly opened
    // again would be seen in the impression count.
    seconds(4);
    EXPECT_EQ(impressions(), c.during_opening ? 0 : 1) << "a left box is not opened and revealed again";
    // A box that was not destroyed by the continue is removed here. The total must be 25 whether
    // the amount came from the burst or from the box's removal.
    if (host_->box) engine::destroy(host_->box.get());
    engine().step();
    EXPECT_EQ(paid(), 25) << "the box pays once";
  }
}

TEST_F(PresentTest, TapsThatMayNotOpenChangeNothing) {
  PresentAnimator& p = make_box(25);
  p.EnableClick = false;
  tap_box();
  EXPECT_EQ(p.presentState(), Present::Idle);
  EXPECT_FALSE(p.Countinue);
  // The effect is checked without running a frame, since the listeners are expected to act during
  // the raise itself.
  UINextButton::WatchAdMystery.raise();
  EXPECT_EQ(host_->watchAds, 0) << "no doubling before the box has opened";
  EXPECT_EQ(host_->continues, 0) << "a tap before the first opening never continues";
  engine::destroy(host_->box.get());
  engine().step();
  EXPECT_EQ(paid(), 0) << "an unopened box owes nothing";
}

// A burst for 0 coins still throws a coin, plays its sound and pulses, but adds nothing to the
// balance. The other two cases switch off sound and vibration separately, to show that neither
// depends on the other.
TEST_F(PresentTest, ABurstPaysItsAmountAfterSixCoinsWithSoundAndPulsesAsSwitched) {
  struct Case {
    int coins;
    bool sound_off, vibration_off;
  } cases[] = {{0, false, false}, {7, true, false}, {7, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coins);
    // The box stays unopened and so owes nothing itself, which means that paid() holds just what
    // the burst brought.
    PresentAnimator& p = make_box(25);
    main_.shared->IS_SOUND_OFF = c.sound_off;
    main_.shared->IS_VIBRATION_OFF = c.vibration_off;
    engine::AudioSource* sound = p.object().get_component<engine::AudioSource>();
    // The play count keeps growing over the source's life, so the difference is compared and not
    // the count.
    const int plays = sound->play_count();
    engine::Haptics::clear();
    seconds(0.2);  // any earlier pulse's cooldown is over
    p.SpawnCoins(c.coins);
    engine().step();
    EXPECT_EQ(coins_flying(), 1) << "the first coin at once";
    EXPECT_EQ(sound->play_count() - plays, c.sound_off ? 0 : 1);
    seconds(0.4);
    EXPECT_EQ(paid(), c.coins);
    EXPECT_EQ(engine::Haptics::count(engine::HapticPulse::Light) > 0, !c.vibration_off);
    EXPECT_EQ(p.BurstsInFlight(), 0);
    engine::destroy(host_->box.get());
    engine().step();
    // These switches live in the shared game state and would otherwise carry over into the next
    // case.
    main_.shared->IS_SOUND_OFF = main_.shared->IS_VIBRATION_OFF = false;
  }
}

TEST_F(PresentTest, ABurstWithoutItsOriginStillPaysAndACoinWithoutItsBoxRemovesItself) {
  PresentAnimator& p = make_box(25);
  engine::destroy(p.spawnedCoin.get());
  engine().step();
  p.SpawnCoins(10);
  seconds(0.4);
  EXPECT_EQ(paid(), 10);
  EXPECT_EQ(coins_flying(), 0);

  engine::destroy(host_->box.get());
  engine().step();
  // Dropping the reference leaves the controller with no box at all, so the coin made next has no
  // target from its first frame. The quaternion's first number is w, so (1, 0, 0, 0) means no
  // rotation.
  host_->box.reset();
  engine::Resources::instantiate(present_content::kFlyingCoin, glm::vec3(100, 100, 0), glm::quat(1, 0, 0, 0));
  engine().run_frames(2);
  EXPECT_EQ(coins_flying(), 0) << "no box to fly to";
}

// Two debts are open when the box goes: the winning burst of 25 that has not reached its sixth
// coin, and the 25 just requested. Both must be settled within one frame of the destruction,
// giving 50.
TEST_F(PresentTest, ABoxThatGoesDuringABurstPaysWhatTheBurstOwes) {
  PresentAnimator& p = make_box(25);
  reveal(p);
  seconds(1.1);  // the winning burst runs
  ASSERT_FALSE(p.WinningAmountPaid());
  p.SpawnCoins(25);
  engine::destroy(host_->box.get());
  engine().step();
  EXPECT_EQ(paid(), 50);
}

TEST_F(PresentTest, TheCoinCubeSpinsAndTheAutomaticCloseReturnsToIdle) {
  PresentAnimator& p = make_box(25);
  // The closing options are set before the tap, so that they hold when the reveal starts the 0.5 s
  // delay. About 0.6 s after the reveal the box is closing, and another 0.6 s later it is idle.
  p.EnableCloseBack = true;
  p.AutoCloseBack = true;
  p.CloseBackDelay = 0.5f;
  reveal(p);
  engine().step();
  rotation* cube = p.spawnedCoin->get_component<rotation>();
  ASSERT_NE(cube, nullptr);
  const glm::quat before = cube->transform().rotation();
  seconds(0.1);
  // The dot product of two equal unit quaternions is 1, so a distance from 1 above the tolerance
  // means that the orientation changed.
  EXPECT_GT(std::abs(glm::dot(before, cube->transform().rotation()) - 1.0f), 1e-6f) << "it turned";
  seconds(0.5);
  EXPECT_EQ(p.presentState(), Present::Closing);
  seconds(0.6);
  EXPECT_EQ(p.presentState(), Present::Idle) << "the end of the closing animation";
  cube->CoinTxt();
  EXPECT_EQ(p.animatorComponent->current_state_info().name, "CubeFade");
}

}  // namespace
