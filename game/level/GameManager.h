#pragma once
// The level-end controller of the main scene, on the scene object "GameManager".
//
// After a level the results panel shows the player's result; the player's choice on it (raised
// a frame later by UINextButton), the back key or the automatic continue ends here. The
// controller offers the mystery box, the claim and the doubling videos, pays their coins, runs
// the bonus, peeling, glitter and match-3 endings and finally marks the kind of the next level
// in the shared state, which the knife controller serves. It also owns the fades between
// levels, the coin flight of the bonus reward, the hand placement of the knife, the more-apps
// and rate-us shortcuts, the mystery box, the soap-maker offers and the opening of the knife
// panel.
//
// One choice per step: the controller keeps the step of the level end it is in (choosing on a
// panel, waiting for a video, showing the box, in the soap maker, leaving). A choice that comes
// while another one is still on its way (a second tap, a back press during the fade, the
// automatic continue after a tap) is dropped, so every reward pays once and the level counters
// and go-to marks advance once. Each video request answers once: a callback of a request that
// has been answered does nothing. The step goes back to choosing
// when a new bar is on the table.
//
// Coins are stored as they are paid, doubled rewards included.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/async/routine.h"
#include "engine/audio/audio_source.h"
#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "game/level/BoxPresent.h"
#include "game/level/InterfaceRef.h"
#include "game/level/MiniGameRewards.h"
#include "game/level/PresentHost.h"
#include "game/level/SliderReward.h"
#include "game/windows/ILevelEndActions.h"
#include "game/windows/WindowManager.h"

class TouchHandler;

class GameManager : public engine::Component, public ILevelEndActions, public IPresentHost {
 public:
  static constexpr const char* kObjectName = "GameManager";
  static constexpr int kSpriteSlots = 9;
  // Coins of the bonus doubling video.
  static constexpr int kBonusVideoCoins = 60;
  // The box holds this many coins times 1 or 2.
  static constexpr int kBoxCoinUnit = 25;
  // Flight speed factor every coin flight sets.
  static constexpr float kCoinFlightSpeed = 100;

  using Action = std::function<void()>;

  // The step of the level end the controller is in.
  enum class Step {
    Choosing,    // a panel waits for the player's choice
    Video,       // a video of the continue decision or of a panel is on its way
    Box,         // the mystery box is due or shown
    SoapEditor,  // the soap maker is open (or opening)
    Leaving,     // the level end is on its way to the next bar
  };

  // ---- fields, in the game's declaration order (scene references are set with the scene) ----
  std::vector<std::shared_ptr<const engine::Sprite>> special_knifes;
  std::vector<std::shared_ptr<const engine::Sprite>> special_knifes_highres;
  std::vector<std::shared_ptr<const engine::Sprite>> rare_knifes;
  std::vector<engine::Ref<engine::Object>> keys;  // HUD key objects (read by the key chest)
  engine::Ref<engine::Object> fadein;  // its animator holds "FadeIn" and "FadeOut"
  engine::Ref<engine::Object> blankScreenFadeOut;
  engine::Ref<engine::Object> fadeInExtra;
  engine::Ref<engine::Object> gameOver_panel;  // the results panel, window "GameOver"
  engine::Ref<engine::Object> noInternetConnection_panel;
  engine::Ref<engine::Object> MiniGame;
  engine::Ref<engine::Text> txt_currency;     // held, not used
  engine::Ref<engine::Text> txt_unlockKnife;  // held, not used
  bool is_unlocking = false;                  // held, not used
  engine::Ref<engine::Object> camera1;
  engine::Ref<engine::Object> canvas;  // main interface canvas, parent of the flying coins
  engine::Ref<engine::Object> camera2;  // the mystery-box camera
  std::string mystery_box = "mystery_box";  // template of the present
  engine::Ref<engine::Object> canvas_soapEditor;
  engine::Ref<engine::Object> canvas_newSoapEditor;  // held, not used
  engine::Ref<engine::Object> camera_soapEditor;
  engine::Ref<engine::Object> temp_mysteryBox;
  engine::Ref<engine::Object> knifePanel;
  engine::Ref<engine::Object> notifIcon;
  engine::Ref<engine::Object> notifIconHome;
  engine::Ref<engine::Object> settingsPanel;
  engine::Ref<engine::Object> soapEditorBtn;
  engine::Ref<engine::Object> soapEditPanle;
  engine::Ref<engine::Object> thingsToHide;
  engine::Ref<engine::Object> glitterBonusPanelSimple;
  engine::Ref<engine::Object> glitterBonusPanelDesigned;
  engine::Ref<engine::Object> priceMachine;
  static Action action_RewardWatchAd;
  static Action action_FailedRewardWatchAd;
  engine::Ref<engine::Object> btn_bonusContinue;
  engine::Ref<engine::Object> btn_peelingContinue;
  engine::Ref<engine::Object> btn_glitterContinue;
  static Action action_BonusRewardWatchAd;
  static Action action_BonusFailedRewardWatchAd;
  static Action action_openSoapEditorSuccess;
  static Action action_openSoapEditorFailed;
  static Action action_SoapEditorReward_shape;
  static Action action_SoapEditorFailedReward_shape;
  static Action action_SoapEditorReward_colorBack;
  static Action action_SoapEditorFailedReward_colorBack;
  static Action action_SoapEditorReward_colorFront;
  static Action action_SoapEditorFailedReward_colorFront;
  static Action action_SoapEditorReward_pattern;
  static Action action_SoapEditorFailedReward_pattern;
  engine::Ref<engine::Object> panel_bonusLevel;
  engine::Ref<engine::Object> panel_soapEditLevel;
  engine::Ref<engine::Object> ButtonDelay;
  std::string coin = "GameManagerCoin";  // template of the flying coin
  engine::Ref<engine::Object> coinsSpawnPos;
  engine::Ref<engine::AudioSource> audioSourceCoinCollect;
  std::vector<engine::Ref<engine::Object>> moving_coins;
  bool IsMoveCoins = false;  // held, not used
  float startTime = 0;
  float journeyLength = 0;
  float time = 0;  // held, not used
  float speed = 0;
  engine::Ref<engine::Object> coinTargetPosition;
  engine::Ref<WindowManager> windowManager;
  engine::Ref<engine::Object> knifePosRight;
  engine::Ref<engine::Object> knifePosLeft;
  engine::Ref<engine::Object> knifeObj;
  engine::Ref<TouchHandler> touchHandler;
  engine::Ref<engine::Object> btn_switchHand;  // children "L" and "R"
  bool isActiveinHier = false;
  bool isActiveinHier_Panel = false;
  InterfaceRef<ISliderReward> MGSFlat;
  InterfaceRef<ISliderReward> MGSKnife;
  InterfaceRef<IMiniGameRewards> miniGManager;
  engine::Ref<engine::Text> getGoin;     // held, not used
  engine::Ref<engine::Text> getgetGoin;  // held, not used

  GameManager();

  void awake() override;
  void start() override;
  void update() override;
  void on_destroy() override;

  // ---- the continue decision and the endings --------------------------------------------------
  void NextLevel() override;
  void NextLevelDefoult();
  void GetCoins();
  void WatchDoubleCoinsBonusAd();
  void AutoClose(int i);
  void WatchBonusAd();
  void ContinueBonus() override;
  void ContinuePeeling() override;
  void EndGlitter() override;
  void LooseItGlitter();
  void EndMatch3();
  void OpenGlitterSoap();
  void WatchOpenGlitterSoapAd();
  void WatchPlayGlitterSoapAd();
  void SkipLevel();

  // ---- the mystery box and the soap maker ------------------------------------------------------
  void SkipRewardMysteryBox() override;
  void TapToContinue() override;
  void WatchAd() override;
  engine::Object* MysteryBox() const override { return temp_mysteryBox.get(); }
  void WatchOpenSoapEditorAd();
  void OpenSoapEditor() { WatchOpenSoapEditorAd(); }
  void ContinueSoapEdit() override;
  void WatchSoapEditorAd(int id);

  // ---- shortcuts, fades, hand placement, knife panel ------------------------------------------
  void ShowRateUsPopUp();
  void ShowMoreApps();
  void SwitchHand();
  void ClosePriceMachine();
  void OpenKnifePanel();
  void BlankScreenFadeOut();
  void ExtraFade();
  void Fade();
  engine::Routine FadeIn();
  engine::Routine FadeOut();
  // Fades in (when `fade`), starts the fade out without waiting for it, then runs `endAction`.
  // It makes no connectivity test.
  engine::Routine WaitForConnection(bool fade, Action endAction);

  engine::Object* ResultsPanel() const override { return gameOver_panel.get(); }
  Step CurrentStep() const { return step_; }
  // The present on the box's child 0, or null.
  IBoxPresent* Present() const;

 private:
  // Video callbacks; each pair belongs to one request.
  void SuccessWatchAd();
  void SuccessWatchDoubleCoin();
  void PayBaseCoinsAndContinue();
  void GetCoins_Peeling();
  void GetCoins_Peeling_Double();
  void SuccessWatchAd_Peeling();
  void SuccessWatchAd_Peeling_Double();
  void ContinuePeelingInternal();
  void BonusSuccessDoubleCoin();
  void BonusFailedRewardWatchAd();
  void ContinueBonusInternal();
  void EndGlitterInternal();
  void SuccessOpenMysteryBox();
  void FailedMysteryRewardWatchAd();
  void SuccessDoubleCoin();
  void FailedRewardWatchAd() {}
  void TapToContinueInternal();
  void SkipBox();
  void SuccessOpenSoapEditor();
  void FailedOpenSoapEditor();
  void DelaySoapEditor();
  void DelayFill();
  void DelayDoubleCoinBurst();
  void CameraReturn();
  void _Delay();

  engine::Routine NextLevelRoutine();
  engine::Routine SkipMysteryBoxRoutine();
  engine::Routine BonusCoinBurst();
  void StartNextLevelStep();
  void CreateMysteryBox();
  void MoveCoins();
  void PlaceKnife(bool left);
  void ChooseNextKindAfterBox();
  void ResetPanelForPeeling(bool hideDouble);
  int SliderAmount() const;
  int BaseCoins() const;
  bool AnyVariant() const;
  void HideSmiley();
  void SetBoxFill(float fill);
  engine::Object* ResultsChild(const char* name) const;
  engine::Object* ThingsChild(const char* name) const;

  // Asks for a video and keeps its callbacks in the two slots; exactly one of the two runs,
  // once, and only while the controller lives.
  void RequestVideo(std::string_view placement, Action& rewardSlot, Action& failSlot, void (GameManager::*onReward)(),
                    void (GameManager::*onFail)(), bool sendClicked);
  // Takes a player's choice: true (and the step moves on) when none is on its way.
  bool TakeChoice(Step allowed, Step next);
  void BeginLevelEnd();

  Step step_ = Step::Choosing;
  engine::Ref<engine::Object> choiceBar_;  // the bar on the table when the step last moved on
  int boxAmount_ = 0;  // what the box held when it was made
  bool bonusVideoTaken_ = false;
  bool boxDoublingTaken_ = false;
  bool soapRewardInFlight_ = false;
  int pendingBoxDoubling_ = 0;  // coins of the doubling burst still to start
  engine::Subscription nextPressed_, skipPressed_, coinPressed_, doublePressed_, defoultPressed_;
};

namespace game_manager_content {
inline constexpr const char* kFlyingCoin = "GameManagerCoin";
// Registers the flying coin of the bonus reward. Calling it again does no harm.
void register_templates();
}  // namespace game_manager_content
