#include "bridge_fixture.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "publisher_bridge/QVPAds.h"
#include "publisher_bridge/QVPAnalytics.h"
#include "publisher_bridge/QVPServices.h"

using namespace Wexmoor::QVPlugins;
using bridge_test::BridgeScene;
using namespace std::chrono_literals;

namespace {
// Ads report shown after 1 frame and closed after 2, so a fixed handful of frames covers a whole
// ad and the tests can tell an answer given at once from one given later.
stand_ins::NativeSettings quick_ads() {
  stand_ins::NativeSettings s;
  s.delays.shown = stand_ins::NativeDelay::frames(1);
  s.delays.closed = stand_ins::NativeDelay::frames(2);
  return s;
}
}  // namespace

class Facade : public BridgeScene {
 protected:
  // The layer starts inside add_component, so phone has to come before this call. The object owns
  // the component; the returned pointer is good only while that object lives.
  QVPManager* make_facade() {
    engine::Object* o = engine::create_object("QVPManager");
    return o->add_component<QVPManager>();
  }
};

TEST_F(Facade, CreationStartsTheLayerAndASecondFacadeRemovesItself) {
  phone();
  QVPManager* first = make_facade();
  EXPECT_EQ(QVPManager::Instance.get(), first);
  EXPECT_TRUE(QVPCore::IsInitialized());
  QVPCore::Setup();  // the registry's call comes second
  EXPECT_TRUE(log_->contains("QVPCore::Setup:: was called already in this lifecycle."));

  engine::Object* second_object = engine::create_object("QVPManager2");
  second_object->add_component<QVPManager>();
  // The extra component goes away within a frame, not inside add_component. Only the component is
  // removed: its object stays, and Instance still names the first facade.
  frames(1);
  EXPECT_EQ(second_object->get_component<QVPManager>(), nullptr);
  EXPECT_NE(engine::find_object("QVPManager2"), nullptr);
  EXPECT_EQ(QVPManager::Instance.get(), first);
}

TEST_F(Facade, RewardedVideoRunsExactlyOneCallback) {
  // failures_at_once is counted right after ShowRV, before a frame runs, and failures is the total
  // at the end. A refused show fails inside the call, so it has 1 in both; an ad closed without a
  // reward has 0 first and 1 later.
  struct Case {
    const char* name;
    bool refuse, reward;
    int rewards, failures_at_once, failures;
  } cases[] = {{"rewarded", false, true, 1, 0, 0}, {"not rewarded", false, false, 0, 0, 1}, {"refused", true, true, 0, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new scene: a facade left from the previous case would hold Instance, and
    // the next one would remove itself.
    TearDown();
    SetUp();
    auto s = quick_ads();
    s.rewarded.refuse_show = c.refuse;
    s.rewarded.reward = c.reward;
    phone(s);
    QVPManager* facade = make_facade();
    frames(2);
    int rewards = 0, failures = 0;
    facade->ShowRV("DoubleCoins", [&] { ++rewards; }, [&] { ++failures; });
    EXPECT_EQ(failures, c.failures_at_once);
    // Eight frames outlast the delays of 1 and 2, so a second callback would show up here. The
    // refused case has reward set as well, yet must still end with 0 rewards.
    frames(8);
    EXPECT_EQ(rewards, c.rewards);
    EXPECT_EQ(failures, c.failures);
  }
}

TEST_F(Facade, InterstitialContinuesExactlyOnce) {
  auto& layer = phone(quick_ads());
  QVPManager* facade = make_facade();
  int continued = 0;
  facade->ShowInterstital("postLevel", [&] { ++continued; });
  // One frame is enough for the ad to be shown but not closed, so the game must not have continued
  // yet.
  frames(1);
  EXPECT_EQ(continued, 0);
  frames(6);
  EXPECT_EQ(continued, 1);
  // The setting is read at the next show. A refused interstitial continues inside the call, taking
  // the count from 1 to 2 with no frame run, and the six frames after it must not add a third.
  layer.settings().interstitial.refuse_show = true;
  facade->ShowInterstital("postLevel", [&] { ++continued; });
  EXPECT_EQ(continued, 2);
  frames(6);
  EXPECT_EQ(continued, 2);
}

TEST_F(Facade, ForwardsRemoteConfigurationAndInstallationId) {
  stand_ins::NativeSettings s;
  s.installation_id = "abc-123";
  phone(s);
  QVPManager* facade = make_facade();
  int ready = 0;
  std::vector<std::string> ids;
  // Subscribing after the facade exists is still in time, because both answers arrive in the
  // frames run below and not during creation.
  auto a = facade->OnRemoteConfigReady.subscribe([&] { ++ready; });
  auto b = facade->OnFirebaseIdReceived.subscribe([&](const std::string& id) { ids.push_back(id); });
  frames(3);
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(ids, std::vector<std::string>{"abc-123"});
  EXPECT_TRUE(log_->contains("~~~~ QVPManager.HandleFirebaseId: abc-123"));
  EXPECT_TRUE(log_->contains("~~~~ QVPManager.HandleRemoteConfigReady"));
}

TEST_F(Facade, HandlersAreRemovedWhenTheFacadeIsDestroyed) {
  phone();
  QVPManager* facade = make_facade();
  facade->ShowBanner();
  // Shows that the handlers were there to begin with; without this the empty checks below would
  // pass even if the facade had never subscribed.
  EXPECT_FALSE(QVPAnalytics::OnRemoteConfigReadyEvent.empty());
  engine::destroy(&facade->object());
  frames(1);
  // These events are static and outlive the facade, so a handler left behind would run on a
  // destroyed object. The frame above lets the destruction finish first.
  EXPECT_TRUE(QVPAnalytics::OnRemoteConfigReadyEvent.empty());
  EXPECT_TRUE(QVPAnalytics::OnRecievedFirebaseInstallationIdEvent.empty());
  EXPECT_TRUE(QVPCore::PauseGameMusicEvent.empty());
  EXPECT_TRUE(QVPNativeCampaign::OnWillShow.empty());
  EXPECT_TRUE(QVPNativeCampaign::OnWillHide.empty());
  EXPECT_TRUE(QVPBanners::OnStatusChangeEvent.empty());
}

TEST_F(Facade, BannerBackdropFollowsTheBannerHeight) {
  phone(quick_ads());
  // The template builds a holder with an inactive, tagged child. The facade has to find that child
  // and switch it on; its start height of 1 differs from every height expected below, so an
  // untouched backdrop fails the test.
  engine::Resources::add_template("BannersBackgroundHolder", [](engine::Object* parent) {
    engine::Object* holder = parent ? parent->create_child("BannersBackgroundHolder") : engine::create_object("BannersBackgroundHolder");
    engine::Object* backdrop = holder->create_child("Backdrop");
    backdrop->set_tag("BannersBackground");
    backdrop->add_component<RectState>()->sizeDelta = {320, 1};
    backdrop->set_active(false);
    return holder;
  });
  QVPManager* facade = make_facade();
  facade->backgroundHolderTemplate = "BannersBackgroundHolder";
  // Height 0 gives a backdrop of height 0 at y 0, with none of the margin seen for a real banner.
  facade->ShowBannersBackground(0);
  ASSERT_TRUE(facade->bannersBackground);
  auto* rect = facade->bannersBackground->get_component<RectState>();
  EXPECT_EQ(rect->sizeDelta, glm::vec2(320, 0));
  EXPECT_EQ(rect->anchoredPosition, glm::vec2(0, 0));
  EXPECT_TRUE(facade->bannersBackground->active_self());

  facade->ShowBanner();
  frames(2);  // the banner's status change: height 50
  EXPECT_TRUE(facade->isBannerShown);
  // For a banner of height 50 the backdrop is 20 taller, 70, and sits at y 25, half the banner's
  // height. The width of 320 is left alone.
  EXPECT_EQ(rect->sizeDelta, glm::vec2(320, 70));
  EXPECT_EQ(rect->anchoredPosition, glm::vec2(0, 25));
  facade->HideBanner();
  EXPECT_FALSE(facade->isBannerShown);
}

TEST_F(Facade, NativeCampaignDateGate) {
  phone();
  engine::Object* holder = engine::create_object("CampaignPlayer");
  auto* player = holder->add_component<QVPNativeCampaignVideoPlayer>();
  QVPManager* facade = make_facade();
  int toggles = 0;
  auto sub = QVPManager::ToggleNativeCampaing.subscribe([&](bool) { ++toggles; });

  const engine::Instant now = engine::CalendarClock::now();
  // Fixing the clock makes the distances to the window's start exact, however long the test takes.
  engine::CalendarClock::set_override(now);
  // The window opened 48 hours ago with its switch off and lasts 3 days, 72 hours. The clock is
  // therefore inside it now, and outside it after the later advance to 96 hours.
  LiveEventWindow window{false, engine::DateTime::utc(now - std::chrono::duration_cast<engine::Ticks>(48h)), 3};
  QVPManager::SetEventLookup([&](std::string_view id) -> std::optional<LiveEventWindow> {
    if (id == "native_campaign_001") return window;
    return std::nullopt;
  });

  // Inside the window, the event's switch (off) decides.
  facade->ShowNative("mainScreen");
  EXPECT_FALSE(player->IsPlaying());
  // Hiding after a show that the gate turned down must raise no toggle.
  facade->HideNative();
  EXPECT_EQ(toggles, 0);
  EXPECT_TRUE(log_->contains("~~~~ current date is in valid period"));
  EXPECT_TRUE(log_->contains("~~~~ native campaign status: False"));

  // After the window, the gate defaults to open.
  engine::CalendarClock::advance(std::chrono::duration_cast<engine::Ticks>(48h));
  facade->ShowNative("mainScreen");
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_TRUE(log_->contains("~~~~ IsNativeCampaignEventEnabled defaulting to true"));

  // Shown while open, hidden after the gate closed again.
  engine::CalendarClock::set_override(now);
  // The clock is back inside the window, where the switch is off. The hide must still stop the
  // running player, and the show and hide together account for one toggle.
  facade->HideNative();
  EXPECT_EQ(toggles, 1);
  EXPECT_FALSE(player->IsPlaying());
}

TEST_F(Facade, NativeCampaignGateComparesOffsetStartDatesAsInstants) {
  phone();
  QVPManager* facade = make_facade();
  auto start = engine::parse_iso8601("2026-12-27T10:00:00.0000000+05:00");  // 05:00 UTC
  ASSERT_TRUE(start.has_value());
  // This lookup answers for any id, so only the dates and the switch decide the result.
  QVPManager::SetEventLookup([&](std::string_view) { return std::optional<LiveEventWindow>(LiveEventWindow{false, start, 1}); });
  // 07:00 UTC is two hours after the start at 05:00 UTC. Comparing the written hours, 7 against
  // 10, would put it before the start and open the gate.
  engine::CalendarClock::set_override(engine::parse_iso8601("2026-12-27T07:00:00Z")->instant);
  EXPECT_FALSE(facade->IsNativeCampaignEventEnabled());  // two hours into the window
  engine::CalendarClock::set_override(engine::parse_iso8601("2026-12-27T04:00:00Z")->instant);
  EXPECT_TRUE(facade->IsNativeCampaignEventEnabled());   // before it
  EXPECT_TRUE(log_->contains("~~~~ start date: 2026-12-27T10:00:00.0000000+05:00"));
  EXPECT_TRUE(log_->contains("~~~~ now: 2026-12-27T04:00:00.0000000Z"));

  // With no lookup there is no event and no start date, and the gate is open.
  QVPManager::SetEventLookup(nullptr);
  EXPECT_TRUE(facade->IsNativeCampaignEventEnabled());
  EXPECT_TRUE(log_->contains("~~~~ has evt: False"));
  EXPECT_TRUE(log_->contains("~~~~ has startDate: "));
}

TEST_F(Facade, PrivacyBackKeyAndConnectivity) {
  auto& layer = phone();
  QVPManager* facade = make_facade();
  layer.settings().consent = "npa";
  EXPECT_TRUE(facade->ShouldShowPrivacySettings());
  layer.settings().consent = "ua";
  EXPECT_FALSE(facade->ShouldShowPrivacySettings());
  layer.settings().back_key_consumed = true;
  EXPECT_TRUE(facade->OnBackPressed());
  layer.settings().back_key_consumed = false;
  EXPECT_FALSE(facade->OnBackPressed());
  EXPECT_TRUE(log_->contains("QVPCore::AndroidImpl:OnBackPressed"));
  layer.settings().connected = false;
  EXPECT_FALSE(facade->IsConnectedToTheInternet());
}

TEST_F(Facade, RewardedButtonBrightensWhenAVideoBecomesReady) {
  stand_ins::NativeSettings s;
  s.rewarded.ready = false;
  auto& layer = phone(s);
  make_facade();
  engine::Object* button = engine::create_object("RVButton");
  auto* b = button->add_component<engine::Button>();
  auto* caption = button->create_child("Label")->add_component<engine::Text>();
  auto* icon = button->create_child("Icon")->add_component<engine::Image>();
  auto* checker = button->add_component<RVSupport::RVButtonChecker>();
  checker->button_Text = {caption};
  checker->image_Color = {icon};
  // The lists were filled after the checker was added, so it is switched off and on to apply the
  // not-ready state to them.
  checker->set_enabled(false);
  checker->set_enabled(true);
  const engine::Color grey{0.5f, 0.5f, 0.5f, 1};
  EXPECT_FALSE(b->interactable());
  EXPECT_EQ(caption->color(), grey);
  EXPECT_EQ(icon->color(), grey);
  layer.send("OnRewardedAdsReady", R"({"loaded":true,"error":"","location":"default"})");
  frames(1);
  EXPECT_TRUE(b->interactable());
  EXPECT_EQ(caption->color(), engine::colors::white);
  EXPECT_EQ(icon->color(), engine::colors::white);

  // Without a button there is nothing to grey out.
  engine::Object* bare = engine::create_object("Bare");
  auto* bare_text = bare->add_component<engine::Text>();
  bare_text->set_color(engine::colors::red);
  auto* bare_checker = bare->add_component<RVSupport::RVButtonChecker>();
  bare_checker->button_Text = {bare_text};
  // The checker looks for a button on its own object and leaves the colours alone when there is
  // none, so the text stays red.
  bare_checker->SetRewardedButtonState(false);
  EXPECT_EQ(bare_text->color(), engine::colors::red);
}

TEST(JsonUtilsText, WritesItsJsonLikeForm) {
  engine::BoxedMap inner{{"a", 1}};
  engine::BoxedMap m{{"k", "v"}, {"n", engine::Boxed()}, {"m", inner}, {"l", engine::BoxedList{1, "x"}}};
  // Map values are quoted whatever their type and a null becomes an empty text, while list items
  // are written bare, so x has no quotes. The result is for reading and is not valid JSON.
  EXPECT_EQ(JsonUtils::ToJsonString(&m), "{ \"k\": \"v\", \"n\": \"\", \"m\": { \"a\": \"1\" }, \"l\": [ 1, x ] }");
  EXPECT_EQ(JsonUtils::ToJsonString(static_cast<const engine::BoxedMap*>(nullptr)), "NULL");
}
