/*
 * Turns the coupon file's JSON into records and answers whether a coupon has expired or is closed.
 * FromJson walks the list and reads fields through small helpers that give a default for a missing
 * or mistyped value, so one bad field does not lose the whole file. Expiry is judged when asked,
 * from the date text kept in the record.
 */
#include "game_services/Coupon.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "engine/support/dates.h"
#include "engine/support/format.h"
#include "engine/support/json.h"
#include "engine/support/log.h"

namespace Quillfen::GameServices {

namespace {

std::string text_field(const engine::Json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// None means missing or not an integer; 5.0 counts as not an integer.
std::optional<std::int64_t> integer_field(const engine::Json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const auto u = it->get<std::uint64_t>();
    // A value too large for the signed type is capped, not wrapped to a negative number, so the
    // callers' range checks still see it as too large.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(u);
  }
  return it->get<std::int64_t>();
}

// An id that does not fit becomes 0 and is not cut down: 3000000000 gives 0.
int int_field(const engine::Json& o, const char* key) {
  auto v = integer_field(o, key);
  if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return 0;
  return static_cast<int>(*v);
}

}  // namespace

bool Coupon::IsExpired() const {
  const auto date = engine::parse_iso8601(expirationDate);
  if (!date) {
    engine::log::info("Coupons: Failed to parse date: " + expirationDate);
    return true;
  }
  // Both sides are instants: a date written with an offset is not read as a UTC clock reading.
  return engine::CalendarClock::now() >= date->instant;
}

bool Coupon::IsClosedCoupon() const {
  static constexpr std::string_view closed = "closed";
  // The sizes are compared first because std::equal reads as many characters from the second range
  // as the first one has. The cast is needed because std::tolower is undefined for negative char
  // values.
  return couponType.size() == closed.size() &&
         std::equal(couponType.begin(), couponType.end(), closed.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

std::optional<CouponListWrapper> CouponListWrapper::FromJson(std::string_view text) {
  auto root = engine::parse_json(text);
  if (!root || !root->is_object()) return std::nullopt;
  CouponListWrapper wrapper;
  auto list = root->find("coupons");
  // An object without a coupons array is a valid, empty list: "{}" gives an empty wrapper, while
  // "[]" gives none.
  if (list == root->end() || !list->is_array()) return wrapper;
  for (const engine::Json& c : *list) {
    if (!c.is_object()) continue;
    Coupon coupon;
    coupon.couponName = text_field(c, "couponName");
    coupon.couponType = text_field(c, "couponType");
    coupon.expirationDate = text_field(c, "expirationDate");
    coupon.couponID = int_field(c, "couponID");
    coupon.title = text_field(c, "title");
    coupon.message = text_field(c, "message");
    if (auto rewards = c.find("rewards"); rewards != c.end() && rewards->is_array()) {
      for (const engine::Json& r : *rewards) {
        if (!r.is_object()) continue;
        Reward reward;
        reward.type = text_field(r, "type");
        // A missing or non-integer amount becomes 0 and the reward is kept; only a number out of
        // range is refused below.
        const std::int64_t amount = integer_field(r, "amount").value_or(0);
        if (amount < 0 || amount > std::numeric_limits<int>::max()) {
          engine::log::warning(engine::format_text("Coupons: refused the reward amount {0} of coupon {1}", amount,
                                                   coupon.couponID));
          // Drops this reward alone; the coupon and its other rewards stay.
          continue;
        }
        reward.amount = static_cast<int>(amount);
        coupon.rewards.push_back(std::move(reward));
      }
    }
    coupon.couponCode = text_field(c, "couponCode");
    // Entries that are not strings are skipped. A coupon left with no users keeps an empty list.
    if (auto users = c.find("targetUsers"); users != c.end() && users->is_array())
      for (const engine::Json& u : *users)
        if (u.is_string()) coupon.targetUsers.push_back(u.get<std::string>());
    wrapper.coupons.push_back(std::move(coupon));
  }
  return wrapper;
}

}  // namespace Quillfen::GameServices
