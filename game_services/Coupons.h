#pragma once
// The coupon service: the coupons of the file that the remote value "fileConfig_coupons"
// names, split into closed coupons (targeted at listed players, by id) and open ones (redeemed
// by code), and the ids of the coupons already consumed. The installation id it is started
// with is the player's user id.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game_services/Coupon.h"
#include "game_services/core/support/ServiceDeclaration.h"

namespace Quillfen::GameServices {

class Coupons {
 public:
  static constexpr const char* ModuleName = "Coupons";
  static constexpr const char* CONSUMED_COUPONS_KEY = "qf_consumed_coupon_ids";

  // The initializer: userId is the installation id.
  static void Init(std::string_view userId);
  static std::string GetUserId();
  static bool IsInitialized() { return _isInitialized; }
  // The closed coupons that are not expired, not consumed and meant for this user.
  static CouponMap GetClosedCoupons();
  static std::pair<std::optional<Coupon>, CouponStatus> GetOpenCoupon(std::string_view couponCode);
  static void ConsumeCoupon(int couponId);
  // The state reader and writer: the consumed ids as stored.
  static std::string ReadState();
  static void WriteState(std::string_view state);

  // The service's entry in the registry's declaration table.
  static Core::Support::ServiceClass Declaration();
  static void ResetForTests();

 private:
  static std::set<int> ConsumedIds();
  static void CheckInitialized();

  static CouponMap _closedCoupons;
  static std::vector<std::pair<std::string, Coupon>> _openCoupons;
  static std::string _userId;
  static bool _isInitialized;
};

}  // namespace Quillfen::GameServices
