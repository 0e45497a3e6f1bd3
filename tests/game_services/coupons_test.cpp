// The coupon service: the coupon file, closed and open coupons, consumed ids.
#include <chrono>

#include "tests/game_services/game_services_fixture.h"

namespace game_services_test {
namespace {

using namespace Quillfen::GameServices;
using Wexmoor::QVPlugins::QVPAnalytics;

// Runs the coupon service against a fixed calendar, so expiry does not depend on the day of the
// run. Coupons arrive as in the game: a configuration value names a file, and Init loads it.
class CouponsTest : public GameServicesScene {
 protected:
  void SetUp() override {
    GameServicesScene::SetUp();
    phone();
    // 2026-06-01T00:00:00Z
    engine::CalendarClock::set_override(engine::Instant(std::chrono::sys_days(std::chrono::year(2026) / 6 / 1)));
  }
  void TearDown() override {
    // The override is static and would otherwise carry this test's coupon file into the next one.
    QVPAnalytics::_overrideConfig.reset();
    GameServicesScene::TearDown();
  }
  // Points the remote value at a coupon file with these coupons and starts the service.
  void start_with(const std::string& coupons, const std::string& user = "user-1") {
    const std::string path = data_file("coupons.json", "{\"coupons\":[" + coupons + "]}");
    remote_value("{\"coupons\":\"" + path + "\"}");
    Coupons::Init(user);
  }
  // The value is JSON held as text, not a nested map, and has to be in place before Init, which
  // reads it.
  void remote_value(const std::string& text) {
    QVPAnalytics::_overrideConfig = std::make_unique<engine::BoxedMap>(engine::BoxedMap{{"fileConfig_coupons", text}});
  }
  // The defaults make a coupon that user-1 may claim, so a test states only what it changes. The
  // users argument is pasted in as raw JSON and must bring its own quotes.
  static std::string closed(int id, const std::string& date = "2030-01-01T00:00:00Z",
                            const std::string& users = "\"user-1\"", const std::string& type = "Closed") {
    return "{\"couponType\":\"" + type + "\",\"couponID\":" + std::to_string(id) + ",\"expirationDate\":\"" + date +
           "\",\"title\":\"T" + std::to_string(id) + "\",\"rewards\":[{\"type\":\"coins\",\"amount\":250}]," +
           "\"targetUsers\":[" + users + "]}";
  }
  static std::vector<int> ids(const CouponMap& map) {
    std::vector<int> out;
    for (const auto& [id, c] : map) out.push_back(id);
    return out;
  }
};

TEST_F(CouponsTest, ClosedCouponsAreTheValidOnesMeantForThePlayer) {
  // The empty piece and the "x" are skipped without losing the ids around them, so 3 and 5 both
  // count as consumed.
  engine::Prefs::set_string(Coupons::CONSUMED_COUPONS_KEY, "3,,x,5");
  start_with(closed(1) + "," + closed(2, "2020-01-01T00:00:00Z") + "," + closed(3) + "," +
             closed(4, "2030-01-01T00:00:00Z", "\"someone-else\"") + "," + closed(6, "soon") + "," +
             closed(7, "2030-01-01T00:00:00Z", "\"user-1\"", "closed") + "," + closed(5));
  // Coupon 2 is expired, 3 and 5 are consumed, 4 is for someone else and 6 has an unreadable date.
  // Coupon 7 stays because the type is matched without regard to letter case.
  EXPECT_EQ(ids(Coupons::GetClosedCoupons()), (std::vector<int>{1, 7}));
  EXPECT_EQ(count("Coupons: Failed to parse date: soon"), 1);
  EXPECT_EQ(Coupons::GetUserId(), "user-1");
}

TEST_F(CouponsTest, ExpiryComparesInstantsInUtc) {
  // 2026-06-01T01:00:00+02:00 is 2026-05-31T23:00Z: already past; read as a UTC clock reading
  // it would look an hour in the future.
  struct Case {
    const char* date;
    bool expired;
  } cases[] = {{"2020-01-01T00:00:00Z", true},      {"2026-06-01T01:00:00+02:00", true},
               {"2026-06-01T00:00:00Z", true},      {"2026-06-01T00:00:01Z", false},
               {"2026-06-01T03:00:00+02:00", false}, {"9999-12-31T00:00:00Z", false},
               {"", true}};
  // The boundary counts as expired: at midnight exactly the coupon is gone, one second later it is
  // not. 03:00+02:00 is 01:00Z, still an hour ahead, and an empty date is treated as expired.
  for (const Case& c : cases) {
    Coupon coupon;
    coupon.expirationDate = c.date;
    EXPECT_EQ(coupon.IsExpired(), c.expired) << c.date;
  }
}

TEST_F(CouponsTest, OpenCouponsAnswerWithTheirStatus) {
  start_with("{\"couponType\":\"Open\",\"couponID\":10,\"couponCode\":\"FREE\",\"expirationDate\":\"2030-01-01T00:00:00Z\"},"
             "{\"couponType\":\"Open\",\"couponID\":11,\"couponCode\":\"OLD\",\"expirationDate\":\"2020-01-01T00:00:00Z\"},"
             "{\"couponType\":\"Open\",\"couponID\":12,\"couponCode\":\"USED\",\"expirationDate\":\"2030-01-01T00:00:00Z\"}");
  // Consumption goes by id, while the lookups below go by code. USED has a good date, so only this
  // call can change its status.
  Coupons::ConsumeCoupon(12);
  EXPECT_EQ(Coupons::GetOpenCoupon("FREE").second, CouponStatus::Ok);
  EXPECT_EQ(Coupons::GetOpenCoupon("FREE").first->couponID, 10);
  EXPECT_EQ(Coupons::GetOpenCoupon("OLD").second, CouponStatus::Expired);
  EXPECT_EQ(Coupons::GetOpenCoupon("USED").second, CouponStatus::Consumed);
  EXPECT_EQ(Coupons::GetOpenCoupon("NONE").second, CouponStatus::NotExist);
  EXPECT_FALSE(Coupons::GetOpenCoupon("NONE").first);
}

TEST_F(CouponsTest, ConsumingStoresEachIdOnceAndReportsEveryClaim) {
  start_with(closed(7));
  engine::Prefs::set_string(Coupons::CONSUMED_COUPONS_KEY, "7");
  Coupons::ConsumeCoupon(7);
  Coupons::ConsumeCoupon(9);
  Coupons::ConsumeCoupon(2);
  // New ids are appended in order of claiming, not sorted: the stored "7" stays as it is, then 9
  // and 2 follow.
  EXPECT_EQ(Coupons::ReadState(), "7,9,2");
  const auto claimed = analytics_events("couponClaimed");
  // Claiming 7 again stores nothing new but is still reported, hence three events for two added
  // ids.
  ASSERT_EQ(claimed.size(), 3u);
  EXPECT_EQ(claimed[0].dump(), "{\"couponID\":7}");
  EXPECT_EQ(claimed[1].dump(), "{\"couponID\":9}");
  engine::Prefs::reset_for_tests();  // the consumed ids were saved at once
  EXPECT_EQ(engine::Prefs::get_string(Coupons::CONSUMED_COUPONS_KEY), "7,9,2");
}

TEST_F(CouponsTest, AMissingOrBrokenCouponFileLeavesNoCoupons) {
  struct Case {
    const char* remote;  // nullptr: the remote value is null
    std::vector<std::string> warnings;
  } cases[] = {
      {nullptr, {"Coupons: failed to get fileConfig_coupons"}},
      {"[\"a\"]", {"Coupons: failed to parse fileConfig_coupons"}},
      {"{\"n\":1}", {"Coupons: failed to load coupons"}},
      {"{\"coupons\":\"missing.json\"}", {"Coupons: failed to load coupons"}},
      {"{\"coupons\":\"/etc/passwd\"}",
       {"GameServices: refused the configuration path \"/etc/passwd\"; it is outside the app's data folders",
        "Coupons: failed to load coupons"}},
      {"{\"coupons\":\"broken.json\"}", {}},
  };
  // This file is found but does not parse, so its case expects no warning, only the error checked
  // for each case.
  data_file("broken.json", "{not json");
  for (const Case& c : cases) {
    // The service keeps static state and the log gathers across cases, so both are emptied or one
    // case would be judged by the leftovers of another.
    Coupons::ResetForTests();
    log_->clear();
    // A null pointer stores the key with a null value; it does not leave the key out.
    if (c.remote) remote_value(c.remote);
    else QVPAnalytics::_overrideConfig = std::make_unique<engine::BoxedMap>(engine::BoxedMap{{"fileConfig_coupons", nullptr}});
    Coupons::Init("user-1");
    EXPECT_EQ(log_->texts(engine::LogLevel::Warning), c.warnings) << (c.remote ? c.remote : "none");
    // Whatever went wrong earlier, loading ends in this one error and an empty coupon list.
    EXPECT_EQ(log_->texts(engine::LogLevel::Error), std::vector<std::string>{"Coupons: failed to parse coupons json"});
    EXPECT_TRUE(Coupons::GetClosedCoupons().empty());
  }
}

TEST_F(CouponsTest, TheFirstTextEntryNamesTheFileAndBadAmountsAreRefused) {
  const std::string first = data_file("first.json", "{\"coupons\":[" + closed(1) + "]}");
  const std::string second = data_file("second.json", "{\"coupons\":[" + closed(2) + "]}");
  // The number under "n" is passed over, and "b" wins because it comes first in the text, although
  // "a" would come first if the keys were sorted.
  remote_value("{\"n\":3,\"b\":\"" + first + "\",\"a\":\"" + second + "\"}");
  Coupons::Init("user-1");
  EXPECT_EQ(count("Coupons: will return contents for b"), 1);
  EXPECT_EQ(ids(Coupons::GetClosedCoupons()), std::vector<int>{1});

  // -5 is negative and 3000000000 is above 2147483647, the largest signed 32-bit value. Only those
  // rewards are dropped; the coupon stays with its reward of 40.
  const auto list = CouponListWrapper::FromJson(
      "{\"coupons\":[{\"couponID\":4,\"rewards\":[{\"type\":\"coins\",\"amount\":-5},"
      "{\"type\":\"coins\",\"amount\":3000000000},{\"type\":\"coins\",\"amount\":40}]}]}");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->coupons.at(0).rewards.size(), 1u);
  EXPECT_EQ(list->coupons[0].rewards[0].amount, 40);
  EXPECT_EQ(count("Coupons: refused the reward amount -5 of coupon 4"), 1);
  EXPECT_EQ(count("Coupons: refused the reward amount 3000000000 of coupon 4"), 1);
}

TEST_F(CouponsTest, UseBeforeInitLogsAndAnswersEmpty) {
  EXPECT_TRUE(Coupons::GetClosedCoupons().empty());
  EXPECT_EQ(Coupons::GetOpenCoupon("X").second, CouponStatus::NotExist);
  // One message for each of the two calls above, which answer as if there were no coupons.
  EXPECT_EQ(count("Coupons: usage before initialization"), 2);
}

}  // namespace
}  // namespace game_services_test
