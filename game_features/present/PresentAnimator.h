#pragma once
// The present: the mystery box the level-end controller shows when the player's box bar is full.
// The player taps the box, it plays its opening animation, shows a winning text, bursts six
// coins toward the box's coin icon and pays the amount; a rewarded video can then double the
// reward, or the player skips and the game goes on.
//
//   PresentAnimator  the box: states, animations, particle effects, texts, buttons, coin burst
//   rotation         the spinning coin cube inside the box that shows the amount
//   CoinCollection   one flying coin of a burst
//
// The box pays what it holds once:
//   - the tap after the opening tap, the skip button and the back key leave the box once; taps,
//     skips and doubling requests after that are dropped (so a later tap cannot open the box a
//     second time and reveal it again);
//   - the burst that the reveal starts pays the amount the box held when it was opened; a
//     doubling video adds the same amount again through its own burst (SpawnCoins), so a
//     doubled box pays twice its amount whether the video closes before or after the first burst;
//   - the doubling offer is taken once per box, and only after the reveal;
//   - a box that goes (the level-end controller destroys it after the player leaves) while
//     its amount or a started burst is still unpaid pays what is owed as it goes.
// A burst without its origin or camera pays without the decoration; a flying coin whose target
// is gone removes itself.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/async/routine.h"
#include "engine/audio/audio_source.h"
#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/render/particle_system.h"
#include "engine/ui/graphic.h"
#include "game/level/BoxPresent.h"
#include "game/level/PresentHost.h"
#include "game_features/present/CoinCollection.h"

class PresentAnimator : public engine::Component, public IBoxPresent {
 public:
  enum class presentStates { Idle = 0, MouseOver = 1, Opening = 2, Closing = 3 };
  // Animator state names: a state is played by the value's name.
  enum class AnimNames { Idle = 0, Breath = 1, Jump = 2, Open = 3, Explode = 4, Close = 5 };
  static const char* NameOf(AnimNames anim);
  static const char* NameOf(presentStates state);

  static constexpr int kBurstCoins = 6;
  static constexpr float kBurstInterval = 0.05f;
  static constexpr float kSkipDelay = 3.0f;
  static constexpr float kWinningTextDelay = 1.0f;

  // Effects of one state: source effects (template names; an empty or unknown name leaves its
  // pool entry empty), whether to build the pool at start, the wait before playing, the loop
  // flag given to the copies, and the pool of copies (absent until built).
  using FxPool = std::optional<std::vector<engine::Ref<engine::ParticleSystem>>>;

  // ---- fields, in declaration order --------------------------------------------------------------
  engine::Ref<engine::Animator> animatorComponent;  // taken from this object at start
  engine::Ref<engine::Object> FXRoot;               // parent of the effect copies; this object when unset
  std::vector<std::string> ContainedItems;          // item templates shown when the box has opened
  bool IsPreloadContainedItems = true;
  std::vector<engine::Ref<engine::Object>> containedItemsPool;
  AnimNames IdleAnim = AnimNames::Idle;
  std::vector<std::string> IdleFX;
  bool IsPreLoadIdleFX = true;
  float IdleFXDelay = 0;
  bool IsIdleFXLoop = false;
  FxPool IdleFXPool;
  bool EnableMouseOver = false;
  AnimNames MouseOverAnim = AnimNames::Breath;
  float MouseOverFadeOut = 0.5f;  // normalized cross-fade into Idle
  std::vector<std::string> MouseOverFX;
  bool IsPreLoadMouseOverFX = true;
  float MouseOverFXDelay = 0;
  bool IsMouseOverFXLoop = false;
  FxPool MouseOverFXPool;
  bool EnableClick = true;
  AnimNames ClickedAnim = AnimNames::Open;
  std::vector<std::string> ClickedFX;
  bool IsPreLoadClickedFX = true;
  float ClickedFXDelay = 0;
  bool IsClickedFXLoop = false;
  FxPool ClickedFXPool;
  engine::Ref<engine::Text> txt_winningAmt;  // not used
  engine::Ref<engine::Object> btn_watchAd;
  engine::Ref<engine::Object> btn_skip;      // its text gets the skip label
  engine::Ref<engine::Object> txt_winning;   // with an animator and a text
  engine::Ref<engine::Object> txt_tapToOpen;
  engine::Ref<engine::Object> txt_tapToContinue;  // not used
  engine::Ref<engine::Object> obj_particleEffect;  // shown by the level-end controller after doubling
  bool EnableCloseBack = false;
  bool ClickToCloseBack = false;
  bool AutoCloseBack = false;
  float CloseBackDelay = 1.0f;
  std::vector<std::string> CloseBackFX;
  bool IsPreLoadCloseBackFX = true;
  float CloseBackFXDelay = 0;
  bool IsCloseBackFXLoop = false;
  FxPool CloseBackFXPool;
  bool Countinue = false;  // the box has opened: the next tap goes on with the game
  engine::Ref<engine::Component> gameManager;  // found at start ("GameManager")
  presentStates _presentState = presentStates::Idle;
  int temp_coin = 0;            // this box's coins; written (and doubled) by the level-end controller
  std::string coin_template;    // the flying coin (carries CoinCollection)
  engine::Ref<engine::Object> spawnedCoin;  // the burst's origin: child "coin" of the last contained item
  engine::Ref<engine::Text> txt_coins;      // the box's coin balance
  engine::Ref<engine::AudioSource> audioSource;  // not used (the burst plays this object's source)

  PresentAnimator();

  presentStates presentState() const { return _presentState; }
  void set_presentState(presentStates state);

  void awake() override;
  void start() override;
  void update() override;  // pointer hover
  void on_destroy() override;

  // The box's tap control.
  void open();
  // Animation events: the end of the opening and of the closing animation.
  void IsOpened();
  void IsClosed();
  // Results-panel events of the box's buttons.
  void Skip();
  void WatchAd();
  // One burst of six coins that pays `coins` after the sixth.
  void SpawnCoins(int coins) override;
  // Delayed steps of the reveal.
  void DelaySkip();
  void DelayWinningText();

  // Preloading (at start and on demand).
  void PreloadContainedItems();
  void PreloadFX(const std::vector<std::string>& fx, bool loop, FxPool& pool);

  // ---- state the box's pay-once rules keep (read by tests) ---------------------------------------
  bool HasRevealed() const { return revealed_; }
  bool HasContinued() const { return continued_; }
  bool WinningAmountPaid() const { return winningPaid_; }
  int OpenedAmount() const { return openedAmount_; }
  int BurstsInFlight() const { return static_cast<int>(openBursts_.size()); }

  // ---- what the level-end controller reaches ------------------------------------------------------
  int HeldCoins() const override { return temp_coin; }
  void SetHeldCoins(int coins) override { temp_coin = coins; }
  engine::Text* CoinsText() const override { return txt_coins.get(); }
  engine::Object* WinningText() const override { return txt_winning.get(); }
  engine::Object* DoublingEffect() const override { return obj_particleEffect.get(); }

 private:
  // The start-time set-up, once: a tap in the frame the box appears comes before start() and
  // runs it first, so that the box opens instead of being reset to Idle by its own start.
  void SetUp();
  struct OpenBurst {
    std::uint64_t id = 0;
    int coins = 0;
  };
  IPresentHost* host() const;
  void Continue();
  void Pay(int coins);
  engine::Routine PlayFX(const std::vector<std::string>* fx, float delay, bool loop, FxPool* pool);
  engine::Routine AutoClose();
  engine::Routine Burst(int coins, bool winning, std::uint64_t id);
  void StartBurst(int coins, bool winning);
  static void StopPool(const FxPool& pool);
  bool PointerOverBox() const;

  bool opened_ = false;     // the first opening tap has been taken
  bool set_up_ = false;     // the start-time set-up has run (at start, or at a tap that came first)
  bool revealed_ = false;   // the reveal has run
  bool continued_ = false;  // the player has left the box
  bool watchAdTaken_ = false;
  bool winningPaid_ = false;
  bool settled_ = false;
  int openedAmount_ = 0;    // what the box held when it was opened
  std::vector<OpenBurst> openBursts_;  // bursts of SpawnCoins still to pay
  std::uint64_t nextBurst_ = 1;
  engine::Subscription skipMystery_;
  engine::Subscription watchAdMystery_;
};

namespace present_content {
inline constexpr const char* kMysteryBox = "mystery_box";      // the box template (the window name too)
inline constexpr const char* kContainedItem = "PresentReward";  // the coin cube and the burst origin
inline constexpr const char* kFlyingCoin = "PresentCoin";
inline constexpr const char* kSparkles = "PresentSparkles";     // the box's effects
inline constexpr const char* kPresentController = "Present";
inline constexpr const char* kWinningTextController = "PresentWinningText";
inline constexpr const char* kButtonsController = "PresentButtons";
// Registers the box, its contained item, the flying coin, the effects and the animator
// controllers. Calling it again does no harm.
void register_templates();
}  // namespace present_content
