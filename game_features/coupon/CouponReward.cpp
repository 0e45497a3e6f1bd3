/*
 * Shows coin rewards one at a time and pays each on a button press. StartGrantGiftFlow stores the
 * amount and the coupon number and makes a new completion source; RewardWalk waits on its task
 * until OnClaimButtonClicked completes it. Both sides use the same stored values, so a reward must
 * be finished before the next is shown.
 */
#include "game_features/coupon/CouponReward.h"

#include <cstdint>
#include <limits>
#include <string>

#include "engine/support/format.h"
#include "engine/support/log.h"
#include "game/SingletonClass.h"
#include "game/windows/WindowManager.h"
#include "game_services/Coupons.h"
#include "publisher_bridge/QVPManager.h"

using Quillfen::GameServices::Coupon;
using Quillfen::GameServices::Coupons;
using Quillfen::GameServices::Reward;

void CouponReward::start() { start_routine(RewardWalk()); }

engine::Routine CouponReward::RewardWalk() {
  if (QVPManager* facade = QVPManager::Instance.get()) facade->HideNative();
  // The map is a local of the routine, so the references taken in the loops stay valid across the
  // waits.
  const Quillfen::GameServices::CouponMap coupons = Coupons::GetClosedCoupons();
  for (const auto& [id, coupon] : coupons) {
    for (const Reward& reward : coupon.rewards) {
      if (reward.type != "coins") continue;
      engine::Task<void> claimed = StartGrantGiftFlow(coupon, reward);
      engine::WaitUntil until{[claimed] { return claimed.is_completed(); }};
      co_yield until;
    }
  }
  finished_ = true;
  if (WindowManager::RemoveFromList(&object())) object().set_active(false);
}

engine::Task<void> CouponReward::StartGrantGiftFlow(const Coupon& coupon, const Reward& reward) {
  // A new source for each reward. Once it completes, IsShowingReward is false and further clicks
  // pay nothing until the next reward replaces it.
  _tcs = std::make_shared<engine::TaskCompletionSource<void>>();
  if (engine::Text* t = _title.get()) t->set_text(coupon.title);
  if (engine::Text* t = _message.get()) t->set_text(coupon.message);
  if (engine::Text* t = _amount.get()) t->set_text(std::to_string(reward.amount));
  if (engine::Animator* a = _animator.get()) a->play(kShowRewardState);
  _currentCouponId = coupon.couponID;
  _coinsAmount = reward.amount;
  return _tcs->task();
}

void CouponReward::OnClaimButtonClicked() {
  if (!IsShowingReward()) return;  // no reward shown, or this one was claimed already
  SingletonClass* shared = SingletonClass::instance.get();
  if (!shared) {
    engine::log::error("CouponReward: no game state to pay the coupon reward into");
  } else if (static_cast<std::int64_t>(shared->CURRENCY) + _coinsAmount > std::numeric_limits<int>::max()) {
    engine::log::warning(engine::format_text("CouponReward: refused {0} coins of coupon {1}; the balance would overflow",
                                             _coinsAmount, _currentCouponId));
  } else {
    shared->UpdateCurrency(_coinsAmount);
    Coupons::ConsumeCoupon(_currentCouponId);
    if (engine::Animator* a = _animator.get()) a->play(kCollectState);
  }
  // Reached on refused claims too; otherwise the walk would wait on this reward forever.
  _tcs->try_set_result();
}
