// The coupon reward panel: one claim per coin reward of the player's closed coupons.
#include <limits>

#include "engine/anim/animator.h"
#include "engine/ui/selectable.h"
#include "game/windows/WindowManager.h"
#include "game_features/coupon/CouponReward.h"
#include "game_features/coupon/CouponRewardContent.h"
#include "game_services/Coupons.h"
#include "tests/game/game_test_support.h"

namespace game_test {
namespace {

using Quillfen::GameServices::Coupons;

// with_coupons() restarts the game with a coupon file built from text and starts the coupon
// service for one installation. open_panel() then pushes the window and lets it run until the
// first reward is shown. Tests claim rewards and compare the balance with the list of claimed
// coupons that the service keeps. The service and the window stack hold static state, so both are
// reset before and after each test.
class CouponRewardTest : public GameScene {
 protected:
  void SetUp() override {
    Coupons::ResetForTests();
    WindowManager::Reset();
    GameScene::SetUp();
  }
  void TearDown() override {
    Coupons::ResetForTests();
    WindowManager::Reset();
    GameScene::TearDown();
  }
  // Restarts the game with a coupon file holding these coupons, and starts the coupon service.
  void with_coupons(const std::string& coupons) {
    // The remote value is itself JSON inside a string, hence the doubled escaping. The file name
    // in it must match the key under "files". An empty argument gives an empty coupon list.
    auto settings = stand_ins::parse_native_settings(
        R"({"remote_values": {"fileConfig_coupons": "{\"coupons\":\"coupons.json\"}"},
            "files": {"coupons.json": {"coupons": [)" + coupons + "]}}}",
        "test");
    restart(settings);
    // The id must equal the default user of coupon(), or the coupons would be meant for someone
    // else and stay hidden.
    Coupons::Init("standin-installation-0001");
    parts_ = create_main_scene();
    coupon_reward_content::register_templates();
  }
  // The rewards are inserted as they are, so a caller passes JSON objects separated by commas,
  // without the brackets.
  static std::string coupon(int id, const std::string& rewards, const std::string& user = "standin-installation-0001") {
    return "{\"couponType\":\"Closed\",\"couponID\":" + std::to_string(id) + ",\"title\":\"Title " + std::to_string(id) +
           "\",\"message\":\"Message " + std::to_string(id) + "\",\"expirationDate\":\"2999-01-01T00:00:00Z\"," +
           "\"rewards\":[" + rewards + "],\"targetUsers\":[\"" + user + "\"]}";
  }
  CouponReward* open_panel() {
    engine::Object* window = engine::Resources::instantiate(coupon_reward_content::kCouponRewardWindow);
    WindowManager::AddWindow(window);
    engine().run_frames(2);
    return window->get_component<CouponReward>();
  }
  void claim(CouponReward& panel) {
    panel.object().find_child("btn_claim")->get_component<engine::Button>()->click();
    engine().run_frames(2);
  }
  std::string amount(CouponReward& panel) { return panel._amount->text(); }
  int coins() { return parts_.shared->CURRENCY; }

  MainSceneParts parts_;
};

TEST_F(CouponRewardTest, EachCoinRewardIsShownAndPaidOnceInOrder) {
  // The type is compared with its case, so "Coins" is not a coin reward and its 999 is never paid.
  // What remains is 250 + 40 = 290.
  with_coupons(coupon(1, R"({"type":"coins","amount":250},{"type":"Coins","amount":999})") + "," +
               coupon(2, R"({"type":"coins","amount":40})"));
  const int start = coins();
  CouponReward* panel = open_panel();
  ASSERT_TRUE(panel && panel->IsShowingReward());
  EXPECT_EQ(panel->_title->text(), "Title 1");
  EXPECT_EQ(panel->_message->text(), "Message 1");
  EXPECT_EQ(amount(*panel), "250");
  EXPECT_TRUE(panel->_animator->is_playing(CouponReward::kShowRewardState));

  panel->OnClaimButtonClicked();
  // No frame runs between the two calls, so the guard against a double claim cannot depend on the
  // panel having moved on.
  panel->OnClaimButtonClicked();  // a second tap on the same reward pays nothing more
  EXPECT_EQ(coins(), start + 250);
  EXPECT_EQ(panel->_animator->current_state_info().name, CouponReward::kCollectState);
  engine().run_frames(2);
  // The "Coins" reward is skipped; the second coupon's reward follows.
  EXPECT_EQ(panel->_title->text(), "Title 2");
  EXPECT_EQ(amount(*panel), "40");
  claim(*panel);
  EXPECT_EQ(coins(), start + 290);
  EXPECT_TRUE(panel->IsFinished());
  EXPECT_FALSE(WindowManager::IsOpen(&panel->object()));
  EXPECT_EQ(Coupons::ReadState(), "1,2");
  int claimed = 0;
  // Adds 1 for each matching event. The argument count is tested first, so that the name is
  // compared only on calls of the expected form.
  for (auto& c : layer().journal().calls("logEvent")) claimed += c["args"].size() == 5 && c["args"][1] == "couponClaimed";
  EXPECT_EQ(claimed, 2);
  claim(*panel);  // nothing is shown any more
  EXPECT_EQ(coins(), start + 290);
  EXPECT_TRUE(Coupons::GetClosedCoupons().empty());
}

TEST_F(CouponRewardTest, AClaimBeforeARewardIsShownPaysNothing) {
  with_coupons(coupon(1, R"({"type":"coins","amount":250})"));
  // The window is neither pushed nor given a frame, so no reward is on show yet when the claim
  // comes in.
  engine::Object* window = engine::Resources::instantiate(coupon_reward_content::kCouponRewardWindow);
  CouponReward* panel = window->get_component<CouponReward>();
  const int start = coins();
  panel->OnClaimButtonClicked();
  EXPECT_EQ(coins(), start);
  EXPECT_EQ(Coupons::ReadState(), "");
}

TEST_F(CouponRewardTest, ARewardThatWouldOverflowTheBalanceIsRefused) {
  with_coupons(coupon(1, R"({"type":"coins","amount":250})"));
  // This leaves room for 100 coins while the reward is 250. The check has to come before the
  // addition, as signed overflow is undefined in C++.
  parts_.shared->CURRENCY = std::numeric_limits<int>::max() - 100;
  CouponReward* panel = open_panel();
  claim(*panel);
  EXPECT_EQ(coins(), std::numeric_limits<int>::max() - 100);
  EXPECT_TRUE(log().contains("CouponReward: refused 250 coins of coupon 1; the balance would overflow"));
  EXPECT_EQ(Coupons::ReadState(), "");  // still there for a later claim
  // A refused reward still lets the panel finish, so the player is not held on a claim that cannot
  // succeed.
  EXPECT_TRUE(panel->IsFinished());
}

TEST_F(CouponRewardTest, TheLauncherOpensTheWindowOnlyForWaitingCoupons) {
  struct Case {
    std::string coupons;
    bool opens;
  } cases[] = {{coupon(1, R"({"type":"coins","amount":5})"), true},
               {coupon(1, R"({"type":"coins","amount":5})", "someone-else"), false},
               {"", false}};
  for (const Case& c : cases) {
    // The cases share one test, so the static state has to be cleared here as well; otherwise a
    // window from the first case could still be on top in the next.
    Coupons::ResetForTests();
    WindowManager::Reset();
    with_coupons(c.coupons);
    engine::Object* canvas = engine().create_object("Canvas");
    coupon_reward_content::add_launcher(engine().create_object("WindowManager"), canvas);
    engine().run_frames(1);
    engine::Object* top = WindowManager::Top();
    // An empty stack gives a null top, which counts as not opened.
    EXPECT_EQ(top && top->name() == coupon_reward_content::kCouponRewardWindow, c.opens) << c.coupons;
  }
}

}  // namespace
}  // namespace game_test
