#pragma once
// The records of the coupon file: a list of coupons, each with its rewards.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quillfen::GameServices {

struct Reward {
  std::string type;  // the game grants "coins"
  int amount = 0;
};

enum class CouponStatus { Ok = 0, NotExist = 1, Expired = 2, Consumed = 3 };

struct Coupon {
  std::string couponName;
  std::string couponType;      // "Closed" (any letter case): a targeted coupon
  std::string expirationDate;  // ISO 8601 round-trip date-time
  int couponID = 0;
  std::string title;
  std::string message;
  std::vector<Reward> rewards;
  std::string couponCode;
  std::vector<std::string> targetUsers;

  // True at or after the expiration instant (compared in UTC), and when the date does not parse.
  bool IsExpired() const;
  bool IsClosedCoupon() const;
};

struct CouponListWrapper {
  std::vector<Coupon> coupons;

  // The record of a coupon file's JSON text; none when the text is not a JSON object. Missing or
  // mistyped fields keep their defaults; a reward amount that is negative or beyond 32 bits is
  // refused (logged) and its reward dropped.
  static std::optional<CouponListWrapper> FromJson(std::string_view text);
};

// Coupons by id, in the order they were first added (a later coupon with the same id replaces
// the earlier one in its place).
using CouponMap = std::vector<std::pair<int, Coupon>>;

}  // namespace Quillfen::GameServices
