#pragma once
// The coupon reward window "CouponReward" and the main scene's launcher that opens it.
//
//   "CouponReward"  canvas, CouponReward, animator "CouponReward" (made hidden: the window
//                   stack shows it)
//     "txt_title", "txt_message", "txt_amount"   texts
//     "btn_claim"   the claim button
namespace engine {
class Object;
}

namespace coupon_reward_content {

inline constexpr const char* kCouponRewardWindow = "CouponReward";
inline constexpr const char* kCouponRewardController = "CouponReward";

void register_templates();

// Adds to the scene the component that, at the scene's first frame, opens the coupon reward
// window under `canvas` when the coupon service holds closed coupons for the player.
void add_launcher(engine::Object* host, engine::Object* canvas);

}  // namespace coupon_reward_content
