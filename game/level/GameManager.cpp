/*
 * Runs the end of a level: it takes the player's choice on the results panel, shows a rewarded
 * video where the choice needs one, pays coins, and raises the flags in SingletonClass that say
 * which bar comes next. `step_` guards this flow: a choice is accepted in one step, moves `step_`
 * on before its video or fade starts, and update() reopens the choices when a new bar replaces
 * `choiceBar_`. Closing work that runs through WaitForConnection happens once the fade-in has
 * played. The mystery box is a side path: NextLevel asks for its video, the answer raises
 * IS_MYSTRYBOX, update() builds the box, and TapToContinue or SkipBox leaves it.
 */
#include "game/level/GameManager.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/support/log.h"
#include "engine/support/random.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "foundation/common/CommonUtil.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/SingletonClass.h"
#include "game/knife/TouchHandler.h"
#include "game/level/ISoapEditorRewards.h"
#include "game/settings/LocalizationManager.h"
#include "game/soap/HandleCuttedSoap.h"
#include "game/ui/UINextButton.h"
#include "publisher_bridge/QVPAds.h"
#include "publisher_bridge/QVPManager.h"

using engine::Object;
using Game::StoragePrefs;
using Wexmoor::QVPlugins::QVPRewardedAds;

// These slots are static and hold the callbacks of the latest request only. Different placements
// share a pair: "OpenMysteryBox", "ClaimCoins" and "MysteryBoxDoubleCoin" all write
// action_RewardWatchAd and action_FailedRewardWatchAd. A new request therefore replaces the
// callbacks of the one before it.
GameManager::Action GameManager::action_RewardWatchAd;
GameManager::Action GameManager::action_FailedRewardWatchAd;
GameManager::Action GameManager::action_BonusRewardWatchAd;
GameManager::Action GameManager::action_BonusFailedRewardWatchAd;
GameManager::Action GameManager::action_openSoapEditorSuccess;
GameManager::Action GameManager::action_openSoapEditorFailed;
GameManager::Action GameManager::action_SoapEditorReward_shape;
GameManager::Action GameManager::action_SoapEditorFailedReward_shape;
GameManager::Action GameManager::action_SoapEditorReward_colorBack;
GameManager::Action GameManager::action_SoapEditorFailedReward_colorBack;
GameManager::Action GameManager::action_SoapEditorReward_colorFront;
GameManager::Action GameManager::action_SoapEditorFailedReward_colorFront;
GameManager::Action GameManager::action_SoapEditorReward_pattern;
GameManager::Action GameManager::action_SoapEditorFailedReward_pattern;

namespace {

// Null when there is no shared state, for example while the scene is being torn down. Callers test
// the pointer each time instead of keeping it.
SingletonClass* shared() { return SingletonClass::instance.get(); }
QVPManager* facade() { return QVPManager::Instance.get(); }

void set_active(const engine::Ref<Object>& o, bool on) {
  if (Object* p = o.get()) p->set_active(on);
}
void set_active(Object* o, bool on) {
  if (o) o->set_active(on);
}
bool rv_ready() {
  QVPManager* f = facade();
  return f && f->IsRvReady();
}
void send_event(std::string_view name, std::string_view placement) {
  if (SingletonClass* s = shared()) s->SendAnalyticsEvent(name, placement, false);
}
void set_interactable(Object* o, bool on) {
  if (!o) return;
  if (auto* b = o->get_component<engine::Selectable>()) b->set_interactable(on);
}
// The text may sit on the object itself or on a child, as with a button and its caption. The
// object is tried first; when neither has a text, the call does nothing.
void set_text_of(Object* o, const std::string& text) {
  if (!o) return;
  engine::Text* t = o->get_component<engine::Text>();
  if (!t) t = o->get_component_in_children<engine::Text>(true);
  if (t) t->set_text(text);
}
std::string localized(std::string_view key) { return LocalizationManager::localized(key); }
// The last digit of the level number picks the special kinds: level 26 gives 6 (peeling), level 38
// gives 8 (bonus).
int level_digit() { return SingletonClass::level_no() % 10; }
void pay(int coins) {
  if (SingletonClass* s = shared()) s->UpdateCurrency(coins);
}
// Each step of the level end closes its own window, not whatever is on top (the settings may
// have been opened over the results, say).
void close_window(const engine::Ref<Object>& window) { WindowManager::RemoveWindow(window.get()); }
void clear_loaded_in_start(TouchHandler* t) {
  if (t) t->wasLoadedInStart = false;
}

}  // namespace

// The sprite lists get their full number of slots up front, so a slot can be empty but its index
// is still in range. The names registered below are the strings that invoke() and start_routine()
// use in this class, so renaming one means changing both places.
GameManager::GameManager() {
  special_knifes.resize(kSpriteSlots);
  special_knifes_highres.resize(kSpriteSlots);
  rare_knifes.resize(kSpriteSlots);

  register_method("NextLevel", &GameManager::NextLevel);
  register_method("NextLevelDefoult", &GameManager::NextLevelDefoult);
  register_method("GetCoins", &GameManager::GetCoins);
  register_method("WatchDoubleCoinsBonusAd", &GameManager::WatchDoubleCoinsBonusAd);
  register_method("AutoClose", &GameManager::AutoClose);
  register_method("WatchBonusAd", &GameManager::WatchBonusAd);
  register_method("ContinueBonus", &GameManager::ContinueBonus);
  register_method("ContinuePeeling", &GameManager::ContinuePeeling);
  register_method("EndGlitter", &GameManager::EndGlitter);
  register_method("LooseItGlitter", &GameManager::LooseItGlitter);
  register_method("EndMatch3", &GameManager::EndMatch3);
  register_method("OpenGlitterSoap", &GameManager::OpenGlitterSoap);
  register_method("WatchOpenGlitterSoapAd", &GameManager::WatchOpenGlitterSoapAd);
  register_method("WatchPlayGlitterSoapAd", &GameManager::WatchPlayGlitterSoapAd);
  register_method("SkipLevel", &GameManager::SkipLevel);
  register_method("SkipRewardMysteryBox", &GameManager::SkipRewardMysteryBox);
  register_method("TapToContinue", &GameManager::TapToContinue);
  register_method("WatchAd", &GameManager::WatchAd);
  register_method("WatchOpenSoapEditorAd", &GameManager::WatchOpenSoapEditorAd);
  register_method("OpenSoapEditor", &GameManager::OpenSoapEditor);
  register_method("ContinueSoapEdit", &GameManager::ContinueSoapEdit);
  register_method("WatchSoapEditorAd", &GameManager::WatchSoapEditorAd);
  register_method("ShowRateUsPopUp", &GameManager::ShowRateUsPopUp);
  register_method("ShowMoreApps", &GameManager::ShowMoreApps);
  register_method("SwitchHand", &GameManager::SwitchHand);
  register_method("ClosePriceMachine", &GameManager::ClosePriceMachine);
  register_method("OpenKnifePanel", &GameManager::OpenKnifePanel);
  register_method("BlankScreenFadeOut", &GameManager::BlankScreenFadeOut);
  register_method("ExtraFade", &GameManager::ExtraFade);
  register_method("Fade", &GameManager::Fade);
  // Delayed steps.
  register_method("DelayFill", &GameManager::DelayFill);
  register_method("DelaySoapEditor", &GameManager::DelaySoapEditor);
  register_method("DelayDoubleCoinBurst", &GameManager::DelayDoubleCoinBurst);
  register_method("CameraReturn", &GameManager::CameraReturn);
  register_method("_Delay", &GameManager::_Delay);

  register_routine("FadeIn", &GameManager::FadeIn);
  register_routine("FadeOut", &GameManager::FadeOut);
  register_routine("NextLevelRoutine", &GameManager::NextLevelRoutine);
  register_routine("SkipMysteryBoxRoutine", &GameManager::SkipMysteryBoxRoutine);
  register_routine("BonusCoinBurst", &GameManager::BonusCoinBurst);
}

void GameManager::awake() {
  nextPressed_ = UINextButton::ButtonPressed.subscribe([this] { NextLevel(); });
  skipPressed_ = UINextButton::SkipButtonPressed.subscribe([this] { SkipRewardMysteryBox(); });
  coinPressed_ = UINextButton::GetCoinButtonPressed.subscribe([this] { GetCoins(); });
  doublePressed_ = UINextButton::GetDoubleCoinButtonPressed.subscribe([this] { WatchDoubleCoinsBonusAd(); });
  defoultPressed_ = UINextButton::NextLevelDefoult.subscribe([this] { NextLevelDefoult(); });
}

void GameManager::on_destroy() {
  // The subscriptions hold lambdas that capture `this`, so they have to be dropped here. A button
  // press after the controller is gone would otherwise call into a destroyed object.
  nextPressed_.reset();
  skipPressed_.reset();
  coinPressed_.reset();
  doublePressed_.reset();
  defoultPressed_.reset();
  // A doubling burst that had not started yet is paid as the controller goes.
  if (pendingBoxDoubling_ > 0) {
    // The amount is taken and zeroed in one step, so the same debt cannot be paid twice. It goes
    // straight to the currency because no burst can be shown any more.
    const int owed = std::exchange(pendingBoxDoubling_, 0);
    pay(owed);
  }
}

void GameManager::start() {
  SingletonClass* s = shared();
  if (s) {
    // Progress is cut to a whole number before the comparison: with a limit of 5, a progress of
    // 4.9 counts as 4 and is kept, while 5.0 starts again from zero. NextLevel compares in the
    // same way.
    if (static_cast<int>(s->MYSTERY_BOX_PROGRESS) >= s->MYSTERY_BOX_LIMIT) {
      s->MYSTERY_BOX_PROGRESS = 0;
      SetBoxFill(0);
    }
    // The bar is filled only when the stored progress has reached at least 1, and the limit is
    // tested to avoid a division by zero. A progress of 3 with a limit of 5 fills the bar to 0.6.
    if (static_cast<int>(StoragePrefs::GetFloat("mystery_box_progress", 0)) != 0 && s->MYSTERY_BOX_LIMIT > 0)
      SetBoxFill(s->MYSTERY_BOX_PROGRESS / static_cast<float>(s->MYSTERY_BOX_LIMIT));
  }
  PlaceKnife(StoragePrefs::GetInt("is_leftHand", 0) == 1);
  set_active(MiniGame, false);
  if (s && !s->soapEditorAds)
    if (TouchHandler* t = touchHandler.get()) set_active(t->btn_openSoapEditor, true);
  // The bar already on the table is remembered, so the first update() does not take it for a new
  // one. Without shared state the handle stays empty.
  choiceBar_ = s ? s->currentSoap : engine::Ref<Object>{};
}

void GameManager::update() {
  // A new bar on the table begins the next level end.
  if (SingletonClass* s = shared()) {
    // A bar change is recorded whatever the step is, but it reopens the choices only after a level
    // has been left or the soap maker entered. While a video or the box is running, the step stays
    // as it is, so a button cannot start a second ending alongside it.
    if (s->currentSoap != choiceBar_) {
      choiceBar_ = s->currentSoap;
      if (step_ == Step::Leaving || step_ == Step::SoapEditor) BeginLevelEnd();
    }
    // The flag is raised by the video's answer and the box is built here, on the next frame.
    // CreateMysteryBox lowers the flag first, so one answer builds one box.
    if (s->IS_MYSTRYBOX) CreateMysteryBox();
  }

  // The button delay of the variant flows.
  IMiniGameRewards* m = miniGManager.get();
  // While the button group is visible, `ButtonDelay` comes up four seconds later. The
  // is_invoking() test keeps one call waiting instead of adding another every frame. Once the
  // group is hidden, `ButtonDelay` is hidden again, so the next level end has its own wait.
  if (m && !m->IsDefaultVariant()) {
    Object* group = thingsToHide.get();
    if (group && group->active_self() && group->active_in_hierarchy()) {
      if (!is_invoking("_Delay")) invoke("_Delay", 4.0f);
    } else {
      set_active(ButtonDelay, false);
    }
  }

  MoveCoins();
}

void GameManager::_Delay() { set_active(ButtonDelay, true); }

// Clears the once-per-level-end marks together with the step. A mark left set would block its
// offer for the following bar as well.
void GameManager::BeginLevelEnd() {
  step_ = Step::Choosing;
  bonusVideoTaken_ = false;
  boxDoublingTaken_ = false;
  soapRewardInFlight_ = false;
}

// Tests and moves the step in one call, so of two quick presses the first wins and the second
// finds the step changed. On false nothing has been touched, which lets callers put the call
// inside a larger condition.
bool GameManager::TakeChoice(Step allowed, Step next) {
  if (step_ != allowed) return false;
  step_ = next;
  return true;
}

// ---- videos ---------------------------------------------------------------------------------

void GameManager::RequestVideo(std::string_view placement, Action& rewardSlot, Action& failSlot,
                               void (GameManager::*onReward)(), void (GameManager::*onFail)(), bool sendClicked) {
  // Both callbacks share this flag, so whichever answer comes first is the only one that counts: a
  // reward followed by a late failure does not pay twice. The handle `self` makes an answer that
  // arrives after the controller is gone do nothing.
  auto answered = std::make_shared<bool>(false);
  engine::Ref<GameManager> self(this);
  auto wrap = [self, answered](void (GameManager::*fn)()) -> Action {
    return [self, answered, fn] {
      if (*answered) return;
      *answered = true;
      if (GameManager* gm = self.get()) (gm->*fn)();
    };
  };
  rewardSlot = wrap(onReward);
  failSlot = wrap(onFail);
  // Callers must set `step_` before they call this. Without a facade the failure handler runs
  // inside this very call and sets the step itself, so an assignment made afterwards would
  // overwrite its result.
  if (QVPManager* f = facade()) {
    f->ShowRV(placement, rewardSlot, failSlot);
  } else {
    engine::log::error("GameManager: no game facade for the video \"" + std::string(placement) + "\"");
    // The failure is called through a copy, because a handler that assigns the slot would
    // otherwise destroy the function while it is running.
    Action fail = failSlot;
    fail();
  }
  if (sendClicked) send_event("rvClicked", placement);
}

// ---- the continue decision --------------------------------------------------------------------

bool GameManager::AnyVariant() const {
  const IMiniGameRewards* m = miniGManager.get();
  return m && (m->IsDoubleCoinsVariant() || m->IsFlatSliderVariant() || m->IsKnifeSliderVariant());
}

// Without a mini-game manager the fixed amount kBaseCoins is used, so the base reward never
// depends on the manager being in the scene.
int GameManager::BaseCoins() const {
  const IMiniGameRewards* m = miniGManager.get();
  return m ? m->BaseCoins() : IMiniGameRewards::kBaseCoins;
}

// Gives the multiplied coins of the slider that belongs to the active variant, with the flat one
// tested first. Zero means there is no slider amount: no manager, no slider object or another
// variant. Callers then skip the payment.
int GameManager::SliderAmount() const {
  const IMiniGameRewards* m = miniGManager.get();
  if (!m) return 0;
  if (m->IsFlatSliderVariant()) return MGSFlat ? MGSFlat->MultipliedCoins() : 0;
  if (m->IsKnifeSliderVariant()) return MGSKnife ? MGSKnife->MultipliedCoins() : 0;
  return 0;
}

// The order of the branches decides the outcome. A due mystery box comes before all else, then the
// coin claim of a finished regular level, then the mini-game and doubling claims, then the match-3
// and glitter endings. What is left goes on through NextLevelDefoult(), which needs the step to be
// Choosing still, so the last branch must not change it.
void GameManager::NextLevel() {
  SingletonClass* s = shared();
  if (!s) return;
  if (step_ != Step::Choosing) return;  // a choice is already on its way
  const IMiniGameRewards* m = miniGManager.get();
  const int p = static_cast<int>(s->MYSTERY_BOX_PROGRESS);
  const int L = s->MYSTERY_BOX_LIMIT;
  const bool regular = !s->isBonusLevel && !s->isPeelingLevel && !s->isGlitterLevel;
  if (p >= L) {
    set_active(MiniGame, false);
    // Progress is spent when the box is requested, not when it opens, so a failed video also
    // starts the count again. The step becomes Box and not Video because SuccessOpenMysteryBox and
    // SkipRewardMysteryBox both test for it.
    s->MYSTERY_BOX_PROGRESS = 0;
    step_ = Step::Box;
    RequestVideo("OpenMysteryBox", action_RewardWatchAd, action_FailedRewardWatchAd, &GameManager::SuccessOpenMysteryBox,
                 &GameManager::FailedMysteryRewardWatchAd, true);
  } else if (s->isLevelDone && regular) {
    // With both flags set the press is dropped before the step changes, so a later press can still
    // be taken.
    if (isActiveinHier && isActiveinHier_Panel) return;
    step_ = Step::Video;
    RequestVideo("ClaimCoins", action_RewardWatchAd, action_FailedRewardWatchAd, &GameManager::SuccessWatchAd,
                 &GameManager::PayBaseCoinsAndContinue, true);
  } else if (m && ((s->isPeelingLevel && m->IsFlatMiniGame()) || m->IsKnifeMiniGame() || m->IsFlatLargeMultipliers() ||
                   m->IsKnifeLargeMultipliers())) {
    // Only the flat mini-game needs a peeling level to get here. The knife mini-game and both
    // large-multiplier variants qualify on any level that the branches above did not take.
    step_ = Step::Video;
    RequestVideo("ClaimCoins", action_RewardWatchAd, action_FailedRewardWatchAd, &GameManager::SuccessWatchAd_Peeling,
                 &GameManager::GetCoins_Peeling, true);
  } else if (m && s->isPeelingLevel && m->IsDoubleCoinsVariant()) {
    step_ = Step::Video;
    RequestVideo("DoubleCoins", action_RewardWatchAd, action_FailedRewardWatchAd,
                 &GameManager::SuccessWatchAd_Peeling_Double, &GameManager::GetCoins_Peeling_Double, true);
  } else if (s->isMatch3Level) {
    // This ending shows no video and no fade: it closes the panel, advances the overall level
    // number and asks for the next bar at once. The stored flag is cleared too, so that the next
    // start does not still find the level marked as match-3.
    step_ = Step::Leaving;
    SingletonClass::set_level_noOverall(SingletonClass::level_noOverall() + 1);
    close_window(gameOver_panel);
    clear_loaded_in_start(touchHandler.get());
    s->isMatch3Level = false;
    s->goToNextLevel = true;
    StoragePrefs::SetInt("isMatch3LevelOn", 0);
  } else if (s->isGlitterLevel) {
    step_ = Step::Leaving;
    close_window(gameOver_panel);
    close_window(btn_glitterContinue);
    clear_loaded_in_start(touchHandler.get());
    s->isGlitterLevel = false;
    s->goToNextLevel = true;
    StoragePrefs::SetInt("isGlitterLevelOn", 0);
  } else {
    NextLevelDefoult();
  }
}

void GameManager::NextLevelDefoult() {
  if (step_ != Step::Choosing) return;
  step_ = Step::Leaving;
  // Every fifth level (number ending in 4 or 9) is where unreferenced resources would be
  // unloaded; this engine frees a resource with its last owner, so there is nothing to do.
  set_active(fadein, true);
  start_routine("NextLevelRoutine");
}

void GameManager::StartNextLevelStep() {
  step_ = Step::Leaving;
  start_routine("NextLevelRoutine");
}

// Waits for the fade-in, then closes the results and chooses the next kind of bar. The caller has
// already set the step to Leaving, so presses during the fade are ignored.
engine::Routine GameManager::NextLevelRoutine() {
  co_yield WaitForConnection(true, {});
  close_window(gameOver_panel);
  TouchHandler* t = touchHandler.get();
  clear_loaded_in_start(t);
  SingletonClass* s = shared();
  if (!s) co_return;
  // While `soapEditorAds` is off, the soap maker button returns for the next level. It shows
  // "video" when a rewarded video is ready and "videoGrey" when not; exactly one of the two is on.
  if (!s->soapEditorAds && t) {
    set_active(t->btn_openSoapEditor, true);
    if (Object* b = t->btn_openSoapEditor.get()) {
      const bool ready = rv_ready();
      set_active(b->find_child("video"), ready);
      set_active(b->find_child("videoGrey"), !ready);
    }
  }
  // The digit is tested before IsMatch3() and IsGlitter(), so level 16 is a peeling level and
  // level 18 a bonus level whatever those two would say. When IsGlitter() answers true,
  // goToNextLevel stays down, so that a regular bar is not asked for as well.
  const int digit = level_digit();
  if (digit == 6) {
    s->SoapCompleted = false;
    s->goToPeelingLevel = true;
    s->isPeelingLevel = true;
    StoragePrefs::SetInt("isPeelingLevelOn", 1);
  } else if (digit == 8) {
    s->goToBonusLevel = true;
    StoragePrefs::SetInt("isBonusLevelOn", 1);
    s->isBonusLevel = true;
  } else if (s->IsMatch3()) {
    StoragePrefs::SetInt("isMatch3LevelOn", 1);
  } else if (!s->IsGlitter()) {
    s->goToNextLevel = true;
  }
  set_active(MiniGame, false);
}

// ---- claim and doubling rewards ---------------------------------------------------------------

void GameManager::SuccessWatchAd() {
  send_event("rvWatched", "ClaimCoins");
  const int amount = SliderAmount();
  // An amount of zero means there was no slider to read, so nothing is paid, but the flow still
  // moves on to the next level.
  if (amount != 0) pay(amount);
  StartNextLevelStep();
}

void GameManager::GetCoins() {
  if (step_ != Step::Choosing) return;
  PayBaseCoinsAndContinue();
}

// Serves both the plain coin button and the failed claim and doubling videos, so a player whose
// video fails still gets the base coins. It does not test the step, since it runs from Choosing as
// well as from Video. Peeling levels have their own endings, which pay the base coins themselves,
// hence the return before pay().
void GameManager::PayBaseCoinsAndContinue() {
  SingletonClass* s = shared();
  const IMiniGameRewards* m = miniGManager.get();
  if (s && s->isPeelingLevel) {
    step_ = Step::Leaving;
    if (m && m->IsDoubleCoinsVariant()) GetCoins_Peeling_Double();
    else GetCoins_Peeling();
    return;
  }
  pay(BaseCoins());
  StartNextLevelStep();
}

void GameManager::WatchDoubleCoinsBonusAd() {
  if (!TakeChoice(Step::Choosing, Step::Video)) return;
  RequestVideo("DoubleCoin", action_BonusRewardWatchAd, action_BonusFailedRewardWatchAd,
               &GameManager::SuccessWatchDoubleCoin, &GameManager::PayBaseCoinsAndContinue, true);
}

// On a peeling level with the doubling variant the peeling ending takes over completely. It sends
// the event and pays by itself, so returning here keeps both from happening twice. Otherwise a
// base of 20 coins pays 40.
void GameManager::SuccessWatchDoubleCoin() {
  SingletonClass* s = shared();
  const IMiniGameRewards* m = miniGManager.get();
  if (s && s->isPeelingLevel && m && m->IsDoubleCoinsVariant()) {
    SuccessWatchAd_Peeling_Double();
    return;
  }
  send_event("rvWatched", "DoubleCoin");
  // Stored at once: the doubled reward survives a process end before the next store.
  pay(2 * BaseCoins());
  startTime = static_cast<float>(engine::Time::time());
  speed = kCoinFlightSpeed;
  StartNextLevelStep();
}

// ---- peeling endings --------------------------------------------------------------------------

void GameManager::ResetPanelForPeeling(bool hideDouble) {
  // The panel is hidden first, and its parts are then switched on beneath it. They do not appear
  // now, but the next time the panel opens it has its full set again. `hideDouble` also takes away
  // the "Double" button of the doubling variant.
  if (Object* panel = gameOver_panel.get()) {
    panel->set_active(false);
    if (auto* image = panel->get_component<engine::Image>()) image->set_enabled(true);
  }
  set_active(thingsToHide, false);
  for (const char* name : {"txt_mystryBox", "Glow1", "Glow2", "Box_Shadow", "Progress"}) set_active(ResultsChild(name), true);
  for (const char* name : {"txt_level", "txt_completed", "btn_selectKnife", "txt_percentageFilled"})
    set_active(ThingsChild(name), true);
  if (hideDouble) set_active(ThingsChild("Double"), false);
}

void GameManager::GetCoins_Peeling() {
  step_ = Step::Leaving;
  ResetPanelForPeeling(false);
  pay(BaseCoins());
  // The payment is made before the fade and the move to the next bar after it, so coins already
  // earned do not depend on the fade finishing.
  start_routine(WaitForConnection(true, [this] { ContinuePeelingInternal(); }));
}

void GameManager::GetCoins_Peeling_Double() {
  step_ = Step::Leaving;
  ResetPanelForPeeling(true);
  pay(BaseCoins());
  start_routine(WaitForConnection(true, [this] { ContinuePeelingInternal(); }));
}

void GameManager::SuccessWatchAd_Peeling() {
  step_ = Step::Leaving;
  const int amount = SliderAmount();
  if (amount != 0) pay(amount);
  send_event("rvWatched", "ClaimCoins");
  ResetPanelForPeeling(false);
  start_routine(WaitForConnection(true, [this] { ContinuePeelingInternal(); }));
}

void GameManager::SuccessWatchAd_Peeling_Double() {
  step_ = Step::Leaving;
  send_event("rvWatched", "DoubleCoin");
  pay(2 * BaseCoins());
  startTime = static_cast<float>(engine::Time::time());
  speed = kCoinFlightSpeed;
  ResetPanelForPeeling(true);
  start_routine(WaitForConnection(true, [this] { ContinuePeelingInternal(); }));
}

void GameManager::ContinuePeeling() {
  if (!TakeChoice(Step::Choosing, Step::Leaving)) return;
  start_routine(WaitForConnection(true, [this] { ContinuePeelingInternal(); }));
}

// The last step of each peeling ending. The overall level number advances even without shared
// state, while the flags need it. Either IsGlitter() answers true or a regular bar is requested,
// not both.
void GameManager::ContinuePeelingInternal() {
  SingletonClass::set_level_noOverall(SingletonClass::level_noOverall() + 1);
  HideSmiley();
  close_window(btn_peelingContinue);
  clear_loaded_in_start(touchHandler.get());
  SingletonClass* s = shared();
  if (!s) return;
  s->isPeelingLevel = false;
  if (!s->IsGlitter()) s->goToNextLevel = true;
  StoragePrefs::SetInt("isPeelingLevelOn", 0);
}

// ---- bonus ending -----------------------------------------------------------------------------

void GameManager::WatchBonusAd() {
  // `bonusVideoTaken_` is tested first, so a repeated press fails before TakeChoice() can move the
  // step. The mark is needed because the step returns to Choosing after the video, and the step
  // alone would allow the offer again.
  if (bonusVideoTaken_ || !TakeChoice(Step::Choosing, Step::Video)) return;
  bonusVideoTaken_ = true;
  RequestVideo("BonusDoubleCoin", action_BonusRewardWatchAd, action_BonusFailedRewardWatchAd,
               &GameManager::BonusSuccessDoubleCoin, &GameManager::BonusFailedRewardWatchAd, true);
}

void GameManager::BonusSuccessDoubleCoin() {
  // The step goes back to Choosing, not on to Leaving: the panel stays open and the player still
  // has to press continue, which ContinueBonus accepts only in that step.
  step_ = Step::Choosing;
  send_event("rvWatched", "BonusDoubleCoin");
  pay(kBonusVideoCoins);  // stored at once
  startTime = static_cast<float>(engine::Time::time());
  speed = kCoinFlightSpeed;
  start_routine("BonusCoinBurst");
  if (Object* panel = panel_bonusLevel.get()) {
    set_active(panel->find_child("ParticleEffect"), true);
    set_active(panel->find_child("btn_watchVideo"), false);
    set_text_of(panel->find_child("btn_skip"), localized(LocalizationManager::CONTINUE));
    set_text_of(panel->find_child("txt_collectedCoins"), localized(LocalizationManager::COINS_COLLECTED_120));
  }
}

void GameManager::BonusFailedRewardWatchAd() {
  // The base for the bonus level is left alone and only the offer goes: the video button is hidden
  // and the skip button now reads as continue. The step must return to Choosing, or that button
  // would do nothing.
  step_ = Step::Choosing;
  if (Object* panel = panel_bonusLevel.get()) {
    set_active(panel->find_child("btn_watchVideo"), false);
    set_text_of(panel->find_child("btn_skip"), localized(LocalizationManager::CONTINUE));
  }
}

void GameManager::ContinueBonus() {
  if (!TakeChoice(Step::Choosing, Step::Leaving)) return;
  start_routine(WaitForConnection(true, [this] { ContinueBonusInternal(); }));
}

void GameManager::ContinueBonusInternal() {
  SingletonClass::set_level_noOverall(SingletonClass::level_noOverall() + 1);
  close_window(panel_bonusLevel);
  close_window(btn_bonusContinue);
  HideSmiley();
  clear_loaded_in_start(touchHandler.get());
  SingletonClass* s = shared();
  if (!s) return;
  s->isBonusLevel = false;
  s->goToBonusLevel = false;
  StoragePrefs::SetInt("isBonusLevelOn", 0);
  StoragePrefs::SetInt("currency", s->CURRENCY);
  // Exactly one way is taken. For a glitter level SoapCompleted is reset and no regular bar is
  // asked for; otherwise goToNextLevel brings the next one.
  if (s->IsGlitter()) s->SoapCompleted = false;
  else s->goToNextLevel = true;
}

// For show only, since the coins were paid before it started. After a second it makes five pairs
// 0.1 seconds apart, one coin 50 units above the spawn point and one 50 below, ten in all.
// MoveCoins() then carries them to the counter and destroys them.
engine::Routine GameManager::BonusCoinBurst() {
  const engine::WaitInstruction second = engine::WaitSeconds{1.0f};
  co_yield second;
  SingletonClass* s = shared();
  if (audioSourceCoinCollect && !(s && s->IS_SOUND_OFF)) audioSourceCoinCollect->play();
  Object* from = coinsSpawnPos.get();
  Object* to = coinTargetPosition.get();
  const glm::vec3 origin = from ? from->transform().position() : glm::vec3(0.0f);
  // The distance is measured once, from the spawn point to the counter, and MoveCoins() divides by
  // it. With no counter it is zero, which MoveCoins() tests for.
  journeyLength = to ? glm::distance(origin, to->transform().position()) : 0.0f;
  for (int i = 0; i < 5; ++i) {
    for (float dy : {50.0f, -50.0f}) {
      if (!engine::Resources::has_template(coin)) break;
      Object* c = engine::Resources::instantiate(coin, origin + glm::vec3(0, dy, 0), glm::quat(1, 0, 0, 0), canvas.get());
      if (!c) continue;
      c->transform().set_local_scale(glm::vec3(1.0f));
      moving_coins.push_back(c);
    }
    const engine::WaitInstruction step = engine::WaitSeconds{0.1f};
    co_yield step;
  }
  if (Object* panel = panel_bonusLevel.get()) set_active(panel->find_child("ParticleEffect"), false);
}

// Moves each flying coin toward the counter, whoever added it; the key chest can reach the same
// list and timing fields through CoinFlightFields. Without a counter the coins have nowhere to go,
// so they are destroyed and the list is emptied.
void GameManager::MoveCoins() {
  if (moving_coins.empty()) return;
  Object* target = coinTargetPosition.get();
  if (!target) {
    for (auto& c : moving_coins)
      if (Object* o = c.get()) engine::destroy(o);
    moving_coins.clear();
    return;
  }
  const float elapsed = static_cast<float>(engine::Time::time()) - startTime;
  // This is the share of the remaining way covered in one frame, not of the whole way, and it
  // grows with time. With 100 units left, a share of 0.25 leaves 75, and 0.3 in the next frame
  // leaves 52.5. A zero journey gives 1, so the coin arrives at once.
  const float t = journeyLength > 0 ? std::clamp(elapsed * speed / journeyLength, 0.0f, 1.0f) : 1.0f;
  const glm::vec3 goal = target->transform().position();
  for (auto it = moving_coins.begin(); it != moving_coins.end();) {
    Object* c = it->get();
    // Coins can be destroyed from elsewhere while in flight, so dead handles are dropped here.
    // erase() returns the next element, which is why the iterator advances by hand only when a
    // coin is kept.
    if (!c || c->destroy_pending()) {
      it = moving_coins.erase(it);
      continue;
    }
    const glm::vec3 pos = c->transform().position();
    c->transform().set_position(pos + t * (goal - pos));
    if (glm::distance(c->transform().position(), goal) < 1.0f) {
      engine::destroy(c);
      it = moving_coins.erase(it);
    } else {
      ++it;
    }
  }
}

// ---- glitter and match-3 endings --------------------------------------------------------------

void GameManager::EndGlitter() {
  if (!TakeChoice(Step::Choosing, Step::Leaving)) return;
  EndGlitterInternal();
}

void GameManager::LooseItGlitter() {
  if (!TakeChoice(Step::Choosing, Step::Leaving)) return;
  EndGlitterInternal();
}

void GameManager::EndGlitterInternal() {
  SingletonClass::set_level_noOverall(SingletonClass::level_noOverall() + 1);
  HideSmiley();
  close_window(btn_glitterContinue);
  clear_loaded_in_start(touchHandler.get());
  SingletonClass* s = shared();
  if (!s) return;
  s->isGlitterLevel = false;
  s->goToGlitterLevel = false;
  StoragePrefs::SetInt("isGlitterLevelOn", 0);
  s->goToNextLevel = true;
}

// Unlike the peeling and glitter endings this one runs without a fade, in the same frame as the
// press.
void GameManager::EndMatch3() {
  if (!TakeChoice(Step::Choosing, Step::Leaving)) return;
  // A match-3 level ends without a window of its own: nothing is closed.
  SingletonClass::set_level_noOverall(SingletonClass::level_noOverall() + 1);
  clear_loaded_in_start(touchHandler.get());
  SingletonClass* s = shared();
  if (!s) return;
  s->isMatch3Level = false;
  StoragePrefs::SetInt("isMatch3LevelOn", 0);
  if (!s->IsGlitter()) s->goToNextLevel = true;
}

void GameManager::OpenGlitterSoap() { WatchOpenGlitterSoapAd(); }

void GameManager::WatchOpenGlitterSoapAd() {
  send_event("rvClicked", "DesignedPanelPlayGlitter");
  // The click is reported even when no video is ready, and then nothing else happens. This request
  // neither uses RequestVideo() nor touches `step_`, so the level-end choices stay as they were. A
  // video closed without a reward leaves the panel open.
  if (!QVPRewardedAds::IsReady()) return;
  engine::Ref<GameManager> self(this);
  QVPRewardedAds::Show("DesignedPanelPlayGlitter", QVPRewardedAds::ResultAction([self](bool rewarded) {
                         GameManager* gm = self.get();
                         if (!rewarded || !gm) return;
                         send_event("rvWatched", "DesignedPanelPlayGlitter");
                         if (TouchHandler* t = gm->touchHandler.get()) t->OpenGlitterLevel();
                         set_active(gm->glitterBonusPanelDesigned, false);
                       }));
}

void GameManager::WatchPlayGlitterSoapAd() {
  send_event("rvClicked", "SimplePanelPlayGlitter");
  if (!QVPRewardedAds::IsReady()) return;
  engine::Ref<GameManager> self(this);
  QVPRewardedAds::Show("SimplePanelPlayGlitter", QVPRewardedAds::ResultAction([self](bool rewarded) {
                         GameManager* gm = self.get();
                         if (!rewarded || !gm) return;
                         send_event("rvWatched", "SimplePanelPlayGlitter");
                         set_active(gm->glitterBonusPanelSimple, false);
                         if (TouchHandler* t = gm->touchHandler.get()) t->SetGlitterLevel();
                       }));
}

void GameManager::SkipLevel() {
  SingletonClass* s = shared();
  Object* bar = s ? s->currentSoap.get() : nullptr;
  HandleCuttedSoap* h = bar ? bar->get_component<HandleCuttedSoap>() : nullptr;
  // The bar skips itself through its registered method. A missing bar, a missing component and an
  // unknown method name all end in the same warning.
  if (!h || !h->call_method("SkipLevel")) engine::log::warning("GameManager: no bar to skip");
}

// ---- results-panel animation events -----------------------------------------------------------

void GameManager::AutoClose(int i) {
  // Called by the panel's animation with a number. With 1 the buttons appear, and the video button
  // of the active variant can be pressed only if a video is ready: child 7 for doubling, child 3
  // for the sliders. Automatic advance then runs from event 1 when `showSoapEditorAds` is set and
  // from event 0 when it is not, so one showing does not advance twice.
  SingletonClass* s = shared();
  if (!s) return;
  bool go = false;
  if (i == 1) {
    set_active(thingsToHide, true);
    const IMiniGameRewards* m = miniGManager.get();
    Object* group = thingsToHide.get();
    if (m && m->IsDoubleCoinsVariant()) {
      send_event("rvImpression", "DoubleCoin");
      if (group && group->child_count() > 7) set_interactable(group->child(7), rv_ready());
    } else if (m && (m->IsFlatSliderVariant() || m->IsKnifeSliderVariant())) {
      send_event("rvImpression", "ClaimCoins");
      if (group && group->child_count() > 3) set_interactable(group->child(3), rv_ready());
    }
    go = s->autoNextLevel && s->showSoapEditorAds;
  } else if (i == 0) {
    go = s->autoNextLevel && !s->showSoapEditorAds;
  }
  if (!go) return;
  Object* front = ResultsChild("Progress");
  front = front ? front->find_child("front") : nullptr;
  engine::Image* fill = front ? front->get_component<engine::Image>() : nullptr;
  // A completely filled box bar stops the automatic advance, so the step stays at Choosing and
  // waits for a press. If the bar's image cannot be found, it counts as not full.
  if (!fill || fill->fill_amount() != 1.0f) NextLevel();
}

// ---- fades ------------------------------------------------------------------------------------

void GameManager::Fade() { set_active(fadein, true); }
void GameManager::BlankScreenFadeOut() { set_active(blankScreenFadeOut, true); }
void GameManager::ExtraFade() { set_active(fadeInExtra, true); }

engine::Routine GameManager::FadeIn() {
  set_active(fadein, true);
  // The overlay is made active before its animator is used, and the routine ends when the
  // animation has played, so a caller that yields on it waits for the whole fade.
  engine::Ref<engine::Animator> animator = fadein ? fadein->get_component<engine::Animator>() : nullptr;
  co_yield Game::Common::CommonUtil::PlayAnim(animator, "FadeIn");
}

engine::Routine GameManager::FadeOut() {
  set_active(fadein, true);
  engine::Ref<engine::Animator> animator = fadein ? fadein->get_component<engine::Animator>() : nullptr;
  co_yield Game::Common::CommonUtil::PlayAnim(animator, "FadeOut");
}

// Plays the fade-in to its end, starts the fade-out without waiting for it, and runs `endAction`
// straight away, so the scene changes while the screen is still covered. With `fade` false the
// action runs at once. An empty action is allowed; the calling routine then continues with its own
// steps.
engine::Routine GameManager::WaitForConnection(bool fade, Action endAction) {
  if (fade) {
    co_yield FadeIn();
    start_routine("FadeOut");
  }
  if (endAction) endAction();
}

// ---- the mystery box --------------------------------------------------------------------------

void GameManager::SuccessOpenMysteryBox() {
  send_event("rvWatched", "OpenMysteryBox");
  if (step_ != Step::Box) return;  // the box was skipped while its video ran
  if (SingletonClass* s = shared()) s->IS_MYSTRYBOX = true;
  // The fill is emptied a second later, not now, while update() builds the box and closes the
  // results panel in the meantime.
  invoke("DelayFill", 1.0f);
}

void GameManager::FailedMysteryRewardWatchAd() { SkipBox(); }

void GameManager::DelayFill() { SetBoxFill(0); }

void GameManager::CreateMysteryBox() {
  SingletonClass* s = shared();
  if (!s) return;
  // Lowered before anything else, because update() calls this for as long as the flag is up and
  // would otherwise make a box every frame.
  s->IS_MYSTRYBOX = false;
  set_active(camera1, false);
  set_active(canvas, false);
  if (!engine::Resources::has_template(mystery_box)) {
    engine::log::error("GameManager: no mystery-box template \"" + mystery_box + "\"");
  } else {
    Object* box = engine::Resources::instantiate(mystery_box, glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
    temp_mysteryBox = box;
  }
  // The amount is kept here as well as in the present. SuccessDoubleCoin needs it when the box has
  // already gone by the time its video is answered.
  boxAmount_ = kBoxCoinUnit * engine::Random::range_int(1, 3);
  if (IBoxPresent* present = Present()) {
    present->SetHeldCoins(boxAmount_);
    if (engine::Text* t = present->CoinsText()) t->set_text(std::to_string(s->CURRENCY));
  }
  set_active(camera2, true);
  close_window(gameOver_panel);
  // The box is a window of its own: the back key leaves it, and leaving it pops it.
  if (Object* box = temp_mysteryBox.get()) {
    box->set_name("mystery_box");
    WindowManager::AddWindow(box);
  }
}

IBoxPresent* GameManager::Present() const {
  // The present is looked up afresh on each call and found by its interface on child 0, so no
  // pointer to it outlives the box. Null covers no box, a box without children and a child without
  // such a component.
  Object* box = temp_mysteryBox.get();
  if (!box || box->child_count() == 0) return nullptr;
  for (const auto& c : box->child(0)->components())
    if (auto* present = dynamic_cast<IBoxPresent*>(c.get())) return present;
  return nullptr;
}

void GameManager::WatchAd() {
  // The step stays at Box during this video, so the player can still leave the box while it is
  // loading. `boxDoublingTaken_` therefore does the guarding, and it stays set after a failure:
  // each box offers one doubling.
  if (step_ != Step::Box || boxDoublingTaken_ || !temp_mysteryBox) return;
  boxDoublingTaken_ = true;
  RequestVideo("MysteryBoxDoubleCoin", action_RewardWatchAd, action_FailedRewardWatchAd, &GameManager::SuccessDoubleCoin,
               &GameManager::FailedRewardWatchAd, true);
}

void GameManager::SuccessDoubleCoin() {
  send_event("rvWatched", "MysteryBoxDoubleCoin");
  IBoxPresent* present = Present();
  if (!present) {
    // The box was left while the video ran: its own amount has been paid as it went; the
    // doubling adds the same again.
    pay(boxAmount_);
    return;
  }
  // With 50 coins held, the box now shows 100, but only the added 50 go to `pendingBoxDoubling_`.
  // Paying the new total would count the first 50 twice.
  const int c = present->HeldCoins();
  present->SetHeldCoins(2 * c);
  if (Object* winning = present->WinningText()) {
    if (auto* a = winning->get_component<engine::Animator>()) {
      a->play("mystery_winning_text", 0.0f);
      a->set_bool("show_winning", true);
    }
    if (auto* t = winning->get_component<engine::Text>())
      t->set_text(localized(LocalizationManager::YOU_WON_50_COINS1) + std::to_string(2 * c) +
                  localized(LocalizationManager::YOU_WON_50_COINS2));
  }
  set_active(present->DoublingEffect(), true);
  if (Object* box = temp_mysteryBox.get(); box && box->child_count() > 1) {
    Object* closeButton = box->child(1);
    if (closeButton->child_count() > 3) set_text_of(closeButton->child(3), localized(LocalizationManager::BTN_CLOSE));
  }
  pendingBoxDoubling_ += c;
  invoke("DelayDoubleCoinBurst", 0.5f);
}

void GameManager::DelayDoubleCoinBurst() {
  // The debt is zeroed as it is read. CameraReturn and SkipBox can run this ahead of its delay,
  // and a second run then finds zero and pays nothing.
  const int coins = std::exchange(pendingBoxDoubling_, 0);
  if (coins <= 0) return;
  SingletonClass* s = shared();
  if (IBoxPresent* present = Present()) {
    present->SpawnCoins(coins);
    if (engine::Text* t = present->CoinsText(); t && s) t->set_text(std::to_string(s->CURRENCY));
  } else {
    pay(coins);  // the box went before its burst: the doubled coins are paid all the same
  }
}

void GameManager::TapToContinue() {
  // The box is tested before TakeChoice(), so a tap that comes before the box exists leaves the
  // step at Box and the flow intact.
  if (!temp_mysteryBox || !TakeChoice(Step::Box, Step::Leaving)) return;
  start_routine(WaitForConnection(true, [this] { TapToContinueInternal(); }));
}

void GameManager::ChooseNextKindAfterBox() {
  SingletonClass* s = shared();
  if (!s) return;
  // Level 16 goes on to a peeling bar. Otherwise a glitter level resets SoapCompleted, and
  // everything else asks for the next regular bar.
  if (level_digit() == 6) {
    s->SoapCompleted = false;
    s->goToPeelingLevel = true;
    s->isPeelingLevel = true;
  } else if (s->IsGlitter()) {
    s->SoapCompleted = false;
  } else {
    s->goToNextLevel = true;
  }
}

void GameManager::TapToContinueInternal() {
  clear_loaded_in_start(touchHandler.get());
  ChooseNextKindAfterBox();
  // The box stays on screen for one more second while the next bar is already requested.
  // CameraReturn then removes it and switches the cameras back.
  invoke("CameraReturn", 1.0f);
  // The box's window leaves the stack; the box itself goes with the camera return.
  WindowManager::RemoveFromList(temp_mysteryBox.get());
  if (Object* box = temp_mysteryBox.get())
    if (Object* c = box->find_child("Canvas"); c && c->child_count() > 7) c->child(7)->set_active(true);
  set_active(ResultsChild("ThingsToHide"), true);
  if (Object* panel = gameOver_panel.get()) {
    if (panel->child_count() > 0) panel->child(0)->set_active(false);
    if (panel->child_count() > 1) panel->child(1)->set_active(false);
  }
}

void GameManager::CameraReturn() {
  set_active(canvas, true);
  set_active(blankScreenFadeOut, true);
  // This has to come before the box is destroyed: the burst is made by the box's present. The
  // waiting call is cancelled because its work is done here.
  if (pendingBoxDoubling_ > 0) {
    cancel_invoke("DelayDoubleCoinBurst");
    DelayDoubleCoinBurst();
  }
  if (Object* box = temp_mysteryBox.get()) {
    WindowManager::RemoveFromList(box);
    engine::destroy(box);
  }
  temp_mysteryBox.reset();
  set_active(camera2, false);
  set_active(camera1, true);
}

void GameManager::SkipRewardMysteryBox() {
  // From the results panel while the box is due, or while the box video is answered but the box
  // not yet made.
  if (step_ != Step::Choosing && !(step_ == Step::Box && !temp_mysteryBox)) return;
  step_ = Step::Leaving;
  SkipBox();
}

void GameManager::SkipBox() {
  step_ = Step::Leaving;
  // If the video was answered but update() has not built the box yet, lowering the flag stops it
  // from appearing after the skip. SuccessOpenMysteryBox covers the opposite order by testing the
  // step.
  if (SingletonClass* s = shared()) s->IS_MYSTRYBOX = false;
  if (pendingBoxDoubling_ > 0) {
    cancel_invoke("DelayDoubleCoinBurst");
    DelayDoubleCoinBurst();
  }
  // The cameras and canvas are restored only when a box exists, since CreateMysteryBox is what
  // switched them. A skip from the results panel leaves them alone.
  if (Object* box = temp_mysteryBox.get()) {
    WindowManager::RemoveFromList(box);
    engine::destroy(box);
    set_active(camera2, false);
    set_active(camera1, true);
    set_active(canvas, true);
  }
  temp_mysteryBox.reset();
  clear_loaded_in_start(touchHandler.get());
  ChooseNextKindAfterBox();
  start_routine("SkipMysteryBoxRoutine");
}

engine::Routine GameManager::SkipMysteryBoxRoutine() {
  co_yield WaitForConnection(true, {});
  set_active(ResultsChild("ThingsToHide"), false);
  if (Object* panel = gameOver_panel.get()) {
    if (panel->child_count() > 0) panel->child(0)->set_active(false);
    if (panel->child_count() > 1) panel->child(1)->set_active(false);
  }
  // A skip straight from the results panel has not passed through NextLevel(), so progress is
  // still full at this point. Without this reset the same box would be due again at the next level
  // end.
  if (SingletonClass* s = shared()) s->MYSTERY_BOX_PROGRESS = 0;
  SetBoxFill(0);
  close_window(gameOver_panel);
}

// ---- the soap maker ---------------------------------------------------------------------------

void GameManager::WatchOpenSoapEditorAd() {
  if (!TakeChoice(Step::Choosing, Step::Video)) return;
  RequestVideo("OpenSoapEditorReward", action_openSoapEditorSuccess, action_openSoapEditorFailed,
               &GameManager::SuccessOpenSoapEditor, &GameManager::FailedOpenSoapEditor, true);
}

void GameManager::FailedOpenSoapEditor() { step_ = Step::Choosing; }

void GameManager::SuccessOpenSoapEditor() {
  if (!canvas_soapEditor) {
    send_event("rvWatched", "OpenSoapEditorReward");
    // Needed for both ways out below: the running level must be able to end normally, and
    // NextLevelDefoult() returns at once in any step but Choosing.
    step_ = Step::Choosing;
    if (!WindowManager::IsOpen(gameOver_panel.get())) {
      // The heads-up button during a level: the level goes on.
      engine::log::info("GameManager: no soap maker to open; the level goes on");
      return;
    }
    // No soap maker in this scene: the results panel's offer goes on with the next level
    // instead of stopping.
    engine::log::warning("GameManager: no soap maker to open; going on with the next level");
    NextLevelDefoult();
    return;
  }
  step_ = Step::SoapEditor;
  set_active(fadeInExtra, true);
  close_window(gameOver_panel);
  set_active(MiniGame, false);
  if (TouchHandler* t = touchHandler.get()) set_active(t->btn_openSoapEditor, false);
  send_event("rvWatched", "OpenSoapEditorReward");
  // The rest waits 0.8 seconds so that the extra fade, started above, is running when
  // DelaySoapEditor swaps the canvas and the cameras.
  invoke("DelaySoapEditor", 0.8f);
}

void GameManager::DelaySoapEditor() {
  set_active(knifeObj, false);
  if (SingletonClass* s = shared()) {
    // The shared flags ask for the soap maker's bar. When that bar replaces the current one,
    // update() sees the change in step SoapEditor and opens the choices for its level end.
    s->goToSoapEditor = true;
    s->isSoapEditMode = true;
  }
  set_active(canvas, false);
  WindowManager::AddWindow(canvas_soapEditor.get());
  if (TouchHandler* t = touchHandler.get()) set_active(t->btn_openSoapEditor, false);
  set_active(camera_soapEditor, true);
  set_active(camera1, false);
}

void GameManager::ContinueSoapEdit() {
  // Choosing is the usual case, after the soap maker's bar has begun its own level end. SoapEditor
  // covers leaving before such a bar has appeared.
  if (step_ != Step::Choosing && step_ != Step::SoapEditor) return;
  step_ = Step::Leaving;
  // Soap maker levels have a count of their own; the overall level number does not move here.
  SingletonClass::set_level_noSoapMaker(SingletonClass::level_noSoapMaker() + 1);
  HideSmiley();
  close_window(panel_soapEditLevel);
  close_window(canvas_soapEditor);
  clear_loaded_in_start(touchHandler.get());
  SingletonClass* s = shared();
  if (!s) return;
  s->goToSoapEditor = false;
  s->isSoapEditMode = false;
  StoragePrefs::SetInt("isBonusLevelOn", 0);
  StoragePrefs::SetInt("currency", s->CURRENCY);
  if (!s->IsGlitter()) s->goToNextLevel = true;
  if (!s->soapEditorAds)
    if (TouchHandler* t = touchHandler.get()) set_active(t->btn_openSoapEditor, true);
}

void GameManager::WatchSoapEditorAd(int id) {
  struct Row {
    const char* placement;
    void (ISoapEditorRewards::*grant)();
    const char* message;
    Action* reward;
    Action* failed;
  };
  // Id 1 is the first row, so id 2 gives "BackColorReward". The table is static because the
  // callbacks keep a reference to their row and run long after this function has returned.
  static const Row rows[] = {
      {"ShapeReward", &ISoapEditorRewards::GrantShapeReward, "New shapes unlocked", &action_SoapEditorReward_shape,
       &action_SoapEditorFailedReward_shape},
      {"BackColorReward", &ISoapEditorRewards::GrantBackColorReward, "New colors unlocked",
       &action_SoapEditorReward_colorBack, &action_SoapEditorFailedReward_colorBack},
      {"PatternReward", &ISoapEditorRewards::GrantPatternReward, "New patterns unlocked", &action_SoapEditorReward_pattern,
       &action_SoapEditorFailedReward_pattern},
      {"FrontColorReward", &ISoapEditorRewards::GrantFrontColorReward, "New colors unlocked",
       &action_SoapEditorReward_colorFront, &action_SoapEditorFailedReward_colorFront},
  };
  if (id < 1 || id > 4 || soapRewardInFlight_) return;
  const Row& row = rows[id - 1];
  // One soap maker video runs at a time, and another press is ignored until either callback lowers
  // the mark. `step_` is not involved, as these rewards do not end the level.
  soapRewardInFlight_ = true;
  auto answered = std::make_shared<bool>(false);
  engine::Ref<GameManager> self(this);
  *row.reward = [self, answered, &row] {
    GameManager* gm = self.get();
    if (*answered || !gm) return;
    *answered = true;
    gm->soapRewardInFlight_ = false;
    // The reward goes to the first component of the editor that implements ISoapEditorRewards. If
    // the editor is gone the mark has already been lowered, so later requests still work.
    Object* editor = gm->canvas_soapEditor.get();
    if (!editor) return;
    for (const auto& c : editor->components())
      if (auto* rewards = dynamic_cast<ISoapEditorRewards*>(c.get())) {
        (rewards->*row.grant)();
        break;
      }
    if (Object* success = editor->find_child("SuccessReward")) {
      success->set_active(true);
      set_text_of(success->find_child("Panel/Text"), row.message);
    }
  };
  *row.failed = [self, answered] {
    GameManager* gm = self.get();
    if (*answered || !gm) return;
    *answered = true;
    gm->soapRewardInFlight_ = false;
  };
  if (QVPManager* f = facade()) {
    f->ShowRV(row.placement, *row.reward, *row.failed);
  } else {
    Action fail = *row.failed;
    fail();
  }
}

// ---- shortcuts, hand, knife panel -------------------------------------------------------------

void GameManager::ShowRateUsPopUp() {
  if (QVPManager* f = facade()) f->ShowRateUsPopup();
}

void GameManager::ShowMoreApps() {
  QVPManager* f = facade();
  if (f && f->IsConnectedToTheInternet()) f->ShowMoreApps({});
  else WindowManager::AddWindow(noInternetConnection_panel.get());
}

void GameManager::ClosePriceMachine() { close_window(priceMachine); }

void GameManager::OpenKnifePanel() {
  WindowManager::AddWindow(knifePanel.get());
  if (QVPManager* f = facade()) f->HideNative();
  set_active(notifIcon, false);
  set_active(notifIconHome, false);
  SingletonClass* s = shared();
  Object* unlock = knifePanel ? knifePanel->find_child("btn_unlock") : nullptr;
  if (!s || !unlock) return;
  // Buying and the mark on child 3 are opposites. With 300 coins and a cost of 250 the button
  // works and the mark is off; with 200 it is the other way round. Once more than eight knives are
  // unlocked, the button is off and the mark on whatever the balance.
  bool can_buy = s->CURRENCY >= s->KNIFE_COST;
  bool mark = s->CURRENCY < s->KNIFE_COST;
  if (s->unlocked_knifes.size() > 8) {
    can_buy = false;
    mark = true;
  }
  set_interactable(unlock, can_buy);
  if (unlock->child_count() > 3) unlock->child(3)->set_active(mark);
}

void GameManager::PlaceKnife(bool left) {
  Object* anchor = left ? knifePosLeft.get() : knifePosRight.get();
  Object* knife = knifeObj.get();
  TouchHandler* t = touchHandler.get();
  if (knife && anchor) {
    const glm::vec3 a = anchor->transform().position();
    // The anchor gives x and z but the knife keeps its own height: an anchor at (2, 5, 1) and a
    // knife at height 0.5 give (2, 0.5, 1). The same point becomes the knife controller's
    // `startPos`, so the two stay in agreement after a change of hand.
    const glm::vec3 placed{a.x, knife->transform().position().y, a.z};
    knife->transform().set_position(placed);
    knife->transform().set_rotation(anchor->transform().rotation());
    knife->transform().set_local_scale(anchor->transform().local_scale());
    if (t) t->startPos = placed;
  }
  QVPManager* f = facade();
  const bool moreApps = f && f->IsMoreAppsReady();
  // Only the right hand is stored here. A caller that changes to the left has to store the 1
  // itself, as SwitchHand does.
  if (!left) StoragePrefs::SetInt("is_leftHand", 0);
  if (!t) return;
  set_active(left ? t->btn_moreAppsLeftHand : t->btn_moreApps, moreApps);
  set_active(left ? t->btn_selectKnifeLeftHand : t->btn_selectKnife, true);
  set_active(left ? t->btn_moreApps : t->btn_moreAppsLeftHand, false);
  set_active(left ? t->btn_selectKnife : t->btn_selectKnifeLeftHand, false);
}

void GameManager::SwitchHand() {
  SingletonClass* s = shared();
  Object* bar = s ? s->currentSoap.get() : nullptr;
  Object* end = bar ? bar->find_child("EndOfSoap") : nullptr;
  // Tested before anything moves, because the knife and the end of the bar have to change sides
  // together. Without the bar's part neither changes, nor does the stored hand.
  if (!end) {
    engine::log::warning("GameManager: no bar with \"EndOfSoap\" on the table; the hand stays");
    return;
  }
  const bool nowLeft = StoragePrefs::GetInt("is_leftHand", 0) != 1;
  PlaceKnife(nowLeft);
  StoragePrefs::SetInt("is_leftHand", nowLeft ? 1 : 0);
  glm::vec3 e = end->transform().local_euler_angles();
  // Mirrors the end of the bar by turning the angle about y around: 30 degrees becomes -30, and a
  // second switch brings it back to 30.
  e.y = -e.y;
  end->transform().set_local_euler_angles(e);
  if (Object* b = btn_switchHand.get()) {
    set_active(b->find_child("L"), !nowLeft);
    set_active(b->find_child("R"), nowLeft);
  }
}

// ---- helpers ----------------------------------------------------------------------------------

void GameManager::HideSmiley() {
  SingletonClass* s = shared();
  Object* bar = s ? s->currentSoap.get() : nullptr;
  HandleCuttedSoap* h = bar ? bar->get_component<HandleCuttedSoap>() : nullptr;
  // The bar may have no smiley, for instance before it is finished, so each link is tested. Only
  // the smiley's object is hidden; the bar stays.
  if (h && h->smiley_anim) h->smiley_anim->object().set_active(false);
}

// `fill` runs from 0 for empty to 1 for full. AutoClose compares the same image with exactly 1.0,
// so a full bar must be set to that value. A panel without the bar is skipped.
void GameManager::SetBoxFill(float fill) {
  Object* progress = ResultsChild("Progress");
  Object* front = progress ? progress->find_child("front") : nullptr;
  if (auto* image = front ? front->get_component<engine::Image>() : nullptr) image->set_fill_amount(fill);
}

Object* GameManager::ResultsChild(const char* name) const {
  Object* panel = gameOver_panel.get();
  return panel ? panel->find_child(name) : nullptr;
}

Object* GameManager::ThingsChild(const char* name) const {
  // Looks under the results panel by name and not through the `thingsToHide` handle, so it gives
  // null when the panel is missing even if that handle is set.
  Object* group = ResultsChild("ThingsToHide");
  return group ? group->find_child(name) : nullptr;
}

namespace game_manager_content {

void register_templates() {
  // Makes repeated calls harmless: a coin template that is already registered is kept.
  if (engine::Resources::has_template(kFlyingCoin)) return;
  engine::Resources::add_template(kFlyingCoin, [](Object* parent) {
    Object* c = engine::create_object(kFlyingCoin, parent);
    engine::RectTransform::of(*c).set_size({48, 48});
    auto* image = c->add_component<engine::Image>();
    // Coins fly across the canvas over its buttons, so they must not catch the taps meant for what
    // lies beneath them.
    image->set_raycast_target(false);
    image->set_sprite(engine::Sprite::named("coin"));
    return c;
  });
}

}  // namespace game_manager_content
