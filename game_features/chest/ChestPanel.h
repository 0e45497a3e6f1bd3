#pragma once
// The key chest, the window "PriceMachine": nine closed boxes, one of which may hold a special
// knife the player does not own (the top prize), the others 5 or 10 coins. Each box opened costs
// a key. When the keys run out the player may close the window, or watch a rewarded video for
// three more keys while at most eight boxes are open.
//
// Sound behaviour beyond the plain rules:
//   - the top prize is only ever a special knife (1 to 9) that has a knife model and that the
//     player does not own; a damaged list of owned knives can neither offer an owned knife nor
//     keep the draw from ending;
//   - a more-keys request is made once per offer, and its reward gives three keys once; the
//     refilled count is stored at once, so quitting before the next box does not lose it;
//   - the close control leaves the window through the window stack (removed from the open
//     windows and hidden), so the stack never keeps a hidden chest on top;
//   - a coin flight whose box or level-end controller has gone stops.
//
// Box layout: child 1 carries the marker text ("1" the top prize, "0" coins, "10" opened),
// child 4 is shown when the knife is won, child 5 has "Panel" with "gem", "Text" (the coin label
// "x5" / "x10") and "img_knife"; the box animator has the bool "open"; its button opens it.
#include <functional>
#include <string>
#include <vector>

#include "engine/async/routine.h"
#include "engine/audio/audio_source.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "game/level/ChestHost.h"
#include "game/windows/IBackClosable.h"
#include "game/windows/WindowManager.h"

class Slicing;

class ChestPanel : public engine::Component, public IBackClosable {
 public:
  static constexpr const char* kWindowName = "PriceMachine";
  static constexpr const char* kPlacement = "GetMoreKeys";
  static constexpr int kBoxCount = 9;
  static constexpr int kNoKnife = 100;
  static constexpr const char* kTopPrize = "1";
  static constexpr const char* kCoins = "0";
  static constexpr const char* kOpened = "10";

  // ---- fields (set with the scene unless a writer is named) ---------------------------------------
  std::string template_box, template_box2;  // the two box looks, used alternately
  bool alternate_cntr = false;              // which look comes next; kept across openings
  engine::Ref<engine::Object> content;      // parent of the nine boxes
  int total_opened = 0;
  engine::Ref<engine::Object> btn_moreKeys, btn_close;
  engine::Ref<engine::Object> pickBox;
  bool isCloseEnabled = false;              // the keys have run out; the back key may close
  engine::Ref<Slicing> slicing;             // lights and dims the heads-up key icons
  engine::Ref<engine::Image> topPrice;      // shows the top-prize knife
  engine::Ref<engine::Component> gameManager;  // the level-end controller (an IChestHost)
  int current_special_knife = kNoKnife;
  int top_price_index = 0;
  std::string coin;                         // flying coin template
  engine::Ref<engine::Object> canvas;       // parent of the flying coins
  std::vector<engine::Ref<engine::Object>> keys;  // the chest's own key icons
  engine::Ref<engine::Object> glow1;        // not used
  engine::Ref<engine::Object> glow2;        // the rotating glow
  std::vector<engine::Ref<engine::Object>> moving_coins;  // own copies, not used for the flight
  bool IsMoveCoins = false;
  float time = 0, speed = 0, startTime = 0, journeyLength = 0;
  engine::Ref<engine::Object> coinTargetPosition;
  static std::function<void()> action_RewardWatchAd;
  static std::function<void()> action_FailedRewardWatchAd;
  engine::Ref<engine::Object> knife_model;  // one child per knife model, child N - 1 being knife N
  engine::Ref<engine::AudioSource> audioSourceOpen, audioSourceCoinCollect;
  bool rewardSucess = false;  // with firstRV: a more-keys video has paid in this opening
  int firstRewardVideo = 0;   // with firstRV: 0, 1, 2

  ChestPanel();

  void awake() override;      // the level-end controller's flight speed and the video callbacks
  void on_enable() override;  // the chest is shown: fill it
  void update() override;     // the glow turns

  void Fill();
  void OpenBox(engine::Object* box);
  void GetMoreKeys();
  void ClosePriceMachine();

  bool IsCloseEnabled() const override { return isCloseEnabled; }

  // The boxes of this showing, in order ("box1" to "box9").
  const std::vector<engine::Ref<engine::Object>>& Boxes() const { return boxes_; }
  static std::string MarkerOf(const engine::Object& box);
  // Special knives (1 to 9) that the top prize may be: not owned, with a knife model.
  std::vector<int> AvailableKnives() const;

 private:
  IChestHost* host() const;
  void RewardWatchAd();
  void FailedRewardWatchAd();
  void GiveKnife(engine::Object& box);
  void PayCoins(engine::Object& box);
  void ShowKnifeOnBox(engine::Object& box, bool knife);
  engine::Routine CoinFlight(engine::Ref<engine::Object> box);
  void BindBox(engine::Object& box);

  std::vector<engine::Ref<engine::Object>> boxes_;
  bool refillRequested_ = false;  // a more-keys video is in flight
  std::uint64_t showing_ = 0;     // counts the fillings, so a late reward finds its own chest
};

namespace chest_content {
inline constexpr const char* kChestWindow = "PriceMachine";
inline constexpr const char* kBox = "ChestBox";
inline constexpr const char* kBox2 = "ChestBox2";
inline constexpr const char* kCoin = "ChestCoin";
inline constexpr const char* kBoxController = "ChestBox";
// Registers the chest window, its two box looks, the flying coin and the box animator
// controller. Calling it again does no harm. The window template leaves `slicing`,
// `gameManager`, `knife_model`, `canvas` and `coinTargetPosition` to the scene.
void register_templates();
}  // namespace chest_content
