#pragma once
// The coupon reward panel: pays the coin rewards of the closed coupons held for this player,
// one claim at a time. At its start it walks every valid closed coupon and every "coins" reward
// in it, shows the reward (title, message, amount) and waits for the claim button; a claim adds
// the coins, marks the coupon consumed and plays the collect animation. When the walk is done
// the panel leaves the window stack.
#include <memory>

#include "engine/anim/animator.h"
#include "engine/async/routine.h"
#include "engine/async/task.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "game_services/Coupon.h"

class CouponReward : public engine::Component {
 public:
  static constexpr const char* kShowRewardState = "STE_Coins_3_show_reward";
  static constexpr const char* kCollectState = "STE_Coins_4_collect";

  engine::Ref<engine::Animator> _animator;
  engine::Ref<engine::Text> _title;
  engine::Ref<engine::Text> _message;
  engine::Ref<engine::Text> _amount;

  void start() override;

  // Shows one reward; the task completes with its claim.
  engine::Task<void> StartGrantGiftFlow(const Quillfen::GameServices::Coupon& coupon,
                                        const Quillfen::GameServices::Reward& reward);
  // Bound to the claim button. Pays only while a reward is shown, and each reward once.
  void OnClaimButtonClicked();

  bool IsShowingReward() const { return _tcs && !_tcs->task().is_completed(); }
  bool IsFinished() const { return finished_; }

 private:
  engine::Routine RewardWalk();

  std::shared_ptr<engine::TaskCompletionSource<void>> _tcs;
  int _currentCouponId = 0;
  int _coinsAmount = 0;
  bool finished_ = false;
};
