/*
 * Holds the coupons of a configured file in memory and the consumed ids in stored preferences.
 * Init locates and parses the file, then files each coupon under its id when closed or under its
 * code when open. The lookups filter those lists by expiry, consumption and, for closed coupons,
 * the current user. ConsumeCoupon and WriteState change the stored ids, which are parsed anew for
 * each lookup, so a change shows at once. Init belongs before the other calls.
 */
#include "game_services/Coupons.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "engine/storage/prefs.h"
#include "engine/support/log.h"
#include "game_services/core/internal/LocalConfigFile.h"
#include "publisher_bridge/QVPAnalytics.h"
#include "publisher_bridge/QVPJson.h"

namespace Quillfen::GameServices {

using Wexmoor::QVPlugins::QVPAnalytics;
using Wexmoor::QVPlugins::QVPJson;

CouponMap Coupons::_closedCoupons;
// Keyed by code, because that is what the player's entry is matched against.
std::vector<std::pair<std::string, Coupon>> Coupons::_openCoupons;
std::string Coupons::_userId;
bool Coupons::_isInitialized = false;

namespace {

// The setting is itself a JSON object that leads to the file. The key of its first text entry is
// only logged; the value goes to ReadConfigFile. Failure at any step gives none.
std::optional<std::string> coupon_file_text() {
  const std::optional<std::string> config = QVPAnalytics::GetStringValue("fileConfig_coupons");
  if (!config || config->empty()) {
    engine::log::warning("Coupons: failed to get fileConfig_coupons");
    return std::nullopt;
  }
  engine::log::info("Coupons: fileConfig_coupons = " + *config);
  const engine::Boxed parsed = QVPJson::Deserialize(*config);
  const engine::BoxedMap* object = parsed.as_map();
  if (!object) {
    engine::log::warning("Coupons: failed to parse fileConfig_coupons");
    return std::nullopt;
  }
  std::optional<std::string> text;
  if (auto entry = Core::Internal::FirstTextEntry(*object)) {
    engine::log::info("Coupons: will return contents for " + entry->first);
    std::string error;
    text = Core::Internal::ReadConfigFile(entry->second, error);
  }
  if (!text) engine::log::warning("Coupons: failed to load coupons");
  return text;
}

// A linear search that keeps first-added order: keys 1, 2, 1 leave 1, 2, with the last coupon
// under 1.
template <class Key>
void put(std::vector<std::pair<Key, Coupon>>& map, Key key, const Coupon& coupon) {
  for (auto& [k, v] : map)
    if (k == key) {
      v = coupon;
      return;
    }
  map.emplace_back(std::move(key), coupon);
}

}  // namespace

void Coupons::Init(std::string_view userId) {
  // Set before loading, so a failed load still counts as initialized and lookups then work on
  // whatever the lists hold.
  _isInitialized = true;
  _userId = std::string(userId);
  const std::optional<std::string> text = coupon_file_text();
  const std::optional<CouponListWrapper> list = text ? CouponListWrapper::FromJson(*text) : std::nullopt;
  // Covers both a file that could not be read and text that is not a JSON object.
  if (!list) {
    engine::log::error("Coupons: failed to parse coupons json");
    return;
  }
  for (const Coupon& coupon : list->coupons) {
    if (coupon.IsClosedCoupon()) put(_closedCoupons, coupon.couponID, coupon);
    else put(_openCoupons, coupon.couponCode, coupon);
  }
}

std::string Coupons::GetUserId() { return _userId; }

// Only logs; the calling method carries on with the lists as they are.
void Coupons::CheckInitialized() {
  if (!_isInitialized) engine::log::error("Coupons: usage before initialization");
}

namespace {

// The stored consumed ids in their stored order, each once.
std::vector<int> stored_consumed_ids() {
  // Tolerates untidy text: "3, +5,x,3" gives 3 and 5, since the space and plus are removed, x is
  // not a number and the second 3 is a repeat.
  std::vector<int> ids;
  const std::string stored = engine::Prefs::get_string(Coupons::CONSUMED_COUPONS_KEY, "");
  std::size_t start = 0;
  // Equality is allowed so that an empty last piece also passes through; start then moves beyond
  // the size and the loop ends, even for empty text.
  while (start <= stored.size()) {
    std::size_t comma = stored.find(',', start);
    if (comma == std::string::npos) comma = stored.size();
    std::string_view piece(stored.data() + start, comma - start);
    while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
    // std::from_chars does not accept a leading plus.
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    std::int32_t id = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), id);
    // The end test rejects pieces such as "12a", where parsing stops early; a number beyond 32
    // bits fails through ec.
    if (!piece.empty() && ec == std::errc() && end == piece.data() + piece.size() &&
        std::find(ids.begin(), ids.end(), id) == ids.end())
      ids.push_back(id);
    start = comma + 1;
  }
  return ids;
}

}  // namespace

std::set<int> Coupons::ConsumedIds() {
  const std::vector<int> ids = stored_consumed_ids();
  return {ids.begin(), ids.end()};
}

// Returns copies of the coupons the current user can still take. The consumed ids are read once,
// ahead of the loop. A coupon with no target users is offered to nobody.
CouponMap Coupons::GetClosedCoupons() {
  CheckInitialized();
  const std::set<int> consumed = ConsumedIds();
  CouponMap valid;
  for (const auto& [id, coupon] : _closedCoupons) {
    if (coupon.IsExpired() || consumed.count(id)) continue;
    bool forUser = false;
    for (const std::string& user : coupon.targetUsers) forUser = forUser || user == _userId;
    if (forUser) valid.emplace_back(id, coupon);
  }
  return valid;
}

std::pair<std::optional<Coupon>, CouponStatus> Coupons::GetOpenCoupon(std::string_view couponCode) {
  CheckInitialized();
  for (const auto& [code, coupon] : _openCoupons) {
    if (code != couponCode) continue;
    // Expiry is tested first, so a coupon both expired and consumed reports Expired. The code must
    // match exactly, letter case included.
    if (coupon.IsExpired()) return {std::nullopt, CouponStatus::Expired};
    if (ConsumedIds().count(coupon.couponID)) return {std::nullopt, CouponStatus::Consumed};
    return {coupon, CouponStatus::Ok};
  }
  return {std::nullopt, CouponStatus::NotExist};
}

// Adds the id to the end of the stored list: "3,5" and 7 give "3,5,7". An id already there is not
// added twice, though the text is still rewritten and the event still logged. Rewriting also drops
// pieces that could not be parsed.
void Coupons::ConsumeCoupon(int couponId) {
  CheckInitialized();
  std::vector<int> ids = stored_consumed_ids();
  if (std::find(ids.begin(), ids.end(), couponId) == ids.end()) ids.push_back(couponId);
  std::string joined;
  for (int id : ids) joined += (joined.empty() ? "" : ",") + std::to_string(id);
  engine::Prefs::set_string(CONSUMED_COUPONS_KEY, joined);
  engine::Prefs::save();
  engine::BoxedMap parameters{{"couponID", couponId}};
  QVPAnalytics::LogEvent(QVPAnalytics::kFirebase, "couponClaimed", &parameters, false, false);
}

std::string Coupons::ReadState() { return engine::Prefs::get_string(CONSUMED_COUPONS_KEY, ""); }

// Replaces the stored text as a whole, without merging or checking it; unreadable pieces are
// passed over when the ids are next parsed.
void Coupons::WriteState(std::string_view state) { engine::Prefs::set_string(CONSUMED_COUPONS_KEY, state); }

// Describes the service to the core: which method starts it, with the installation id as userId,
// and which two carry its state out and in.
Core::Support::ServiceClass Coupons::Declaration() {
  namespace S = Core::Support;
  S::ServiceClass c("Coupons");
  c.GameService(ModuleName)
      .Init(S::Method("Init", &Coupons::Init, S::InstallationId("userId")))
      .ReadState(S::Method("ReadState", &Coupons::ReadState))
      .WriteState(S::Method("WriteState", &Coupons::WriteState, S::Unmarked("state")));
  return c;
}

// Clears the memory only; consumed ids in the preferences remain.
void Coupons::ResetForTests() {
  _closedCoupons.clear();
  _openCoupons.clear();
  _userId.clear();
  _isInitialized = false;
}

}  // namespace Quillfen::GameServices
