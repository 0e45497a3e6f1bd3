#include <chrono>
#include <string>
#include <vector>

#include "engine/native/native_bridge.h"
#include "engine/storage/paths.h"
#include "engine/storage/prefs.h"
#include "engine/support/dates.h"
#include "game_services/ForceUpdate.h"
#include "game_services/ForceUpdateSample.h"
#include "game_services/core/InvalidOperationError.h"
#include "publisher_bridge/QVPCore.h"
#include "server_fixture.h"
#include "stand_ins/native/native_service_layer.h"

using namespace Quillfen::GameServices;
using engine::OrderedJson;
using engine::Prefs;
using game_services_test::ServerScene;

namespace {

// Local time with its UTC offset, written when an update is to be shown; a result of None leaves
// it alone.
constexpr const char* kLastShow = "qf_service_force_update_last_show_time";
// JSON of an answer that arrived after its caller had stopped waiting. An empty string means that
// nothing is kept.
constexpr const char* kPersisted = "qf_service_force_update_persisted_data";

// Adds the native layer, a private data folder and a fixed clock to the server scene. Layer_ is
// null until phone() or the test itself creates it, so run() and events() must not be called
// before that.
class UpdateCheck : public ServerScene {
 protected:
  void SetUp() override {
    ServerScene::SetUp();
    // Process id and test name keep the folders of tests that run side by side apart.
    data_dir_ = std::filesystem::temp_directory_path() / ("frothwick-update-" + std::to_string(::getpid()) + "-" +
                                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(data_dir_);
    std::filesystem::create_directories(data_dir_);
    engine::Paths::set_persistent_data_path(data_dir_);
    engine::Paths::set_streaming_assets_path(data_dir_ / "assets");
    Prefs::reset_for_tests();
    Wexmoor::QVPlugins::reset_service_layer();
    // Midnight UTC with an offset of 120 minutes makes the local time 02:00+02:00, which is the
    // text the cooldown test expects in the preferences.
    engine::CalendarClock::set_override(engine::Instant(std::chrono::sys_days(std::chrono::year(2026) / 3 / 1)));
    engine::CalendarClock::set_local_offset_override(std::chrono::minutes(120));
    log_ = std::make_unique<engine::LogCapture>();
  }
  void TearDown() override {
    // The bridge is cleared before the fixture gives up its own hold on the layer.
    engine::native::NativeBridge::install(nullptr);
    layer_.reset();
    Wexmoor::QVPlugins::reset_service_layer();
    engine::CalendarClock::set_override(std::nullopt);
    engine::CalendarClock::set_local_offset_override(std::nullopt);
    Prefs::reset_for_tests();
    log_.reset();
    ServerScene::TearDown();
    std::error_code ec;
    // The overload with an error code does not throw, so a folder that can't be removed does not
    // fail the test.
    std::filesystem::remove_all(data_dir_, ec);
  }

  // The phone's layer, its sections pointing at the stand-in server.
  stand_ins::NativeServiceLayer& phone(stand_ins::NativeSettings settings = {}) {
    // Puts the server's address into the settings, so a test that needs another address must
    // change them afterwards through layer_, or build the layer itself.
    settings.point_at_game_server(server_.base_url());
    layer_ = stand_ins::NativeServiceLayer::create(std::move(settings));
    engine::native::NativeBridge::install(layer_);
    return *layer_;
  }

  // For a well-formed JSON body only; other bodies, status codes and dropped connections are
  // scripted on the route instead.
  void answer(const std::string& json) { server_.set_update_status(OrderedJson::parse(json)); }

  // The journal is cleared first, so events() shows the events of the latest run only. Without a
  // version the request carries the application's own.
  ForceUpdateContext run(std::optional<std::string> version = std::nullopt) {
    layer_->journal().clear();
    return await(ForceUpdate::Run(version), 60 * 30);
  }

  // The update check's events as (name, parameters), in order.
  std::vector<std::pair<std::string, OrderedJson>> events() const {
    std::vector<std::pair<std::string, OrderedJson>> out;
    for (auto& c : layer_->journal().calls("logEvent")) {
      const auto& args = c["args"];
      // In a logEvent call the second argument is the event's name and the third its parameters as
      // JSON text. Calls with another number of arguments are left out.
      if (args.size() == 5) out.emplace_back(args[1].get<std::string>(), OrderedJson::parse(args[2].get<std::string>()));
    }
    return out;
  }
  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (auto& [n, p] : events()) names.push_back(n);
    return names;
  }
  // Gives the first event of that name. ADD_FAILURE is used because the fatal assertions of
  // GoogleTest return without a value and so can't stand in a function that returns one.
  OrderedJson event(const std::string& name) const {
    for (auto& [n, p] : events())
      if (n == name) return p;
    ADD_FAILURE() << "no event " << name;
    return {};
  }
  // The requirement is what the caller is told, the type is what the server asked for. They differ
  // when a cooldown or the remote flag holds an update back: "None" with "Optional", for example.
  // Enabled is true when segmentation is off, and cached marks an answer taken from the
  // preferences.
  static OrderedJson response_event(const char* requirement, const char* type, int cooldown, bool segmentation,
                                    bool enabled, bool cached) {
    OrderedJson e = OrderedJson::object();
    e["updateRequirement"] = requirement;
    e["updateType"] = type;
    e["cooldownHours"] = cooldown;
    e["applySegmentation"] = segmentation;
    e["enableForceUpdate"] = enabled;
    e["cached"] = cached;
    return e;
  }
  // Lets hours of cooldown pass without running any frames.
  void advance_hours(int hours) { engine::CalendarClock::advance(std::chrono::hours(hours)); }
  std::vector<std::string> errors() const { return log_->texts(engine::LogLevel::Error); }

  std::filesystem::path data_dir_;
  std::shared_ptr<stand_ins::NativeServiceLayer> layer_;
  std::unique_ptr<engine::LogCapture> log_;
};

TEST_F(UpdateCheck, NoUpdateAsksWithTheEscapedQueryAndStoresNoShowTime) {
  phone();
  // The space, "&" and "=" here and the "+" in the version would change the query if they went out
  // unescaped: "&x=1" would become a parameter of its own. The server's journal must give both
  // values back unchanged.
  Quillfen::GameServices::Core::ApplicationInfo::SetPackageId("com.frothwick.game beta&x=1");
  answer(R"({"useSegmentation": false, "updateType": "none", "cooldownHours": 0})");
  ForceUpdateContext context = run("1.2.0+build 7");
  EXPECT_EQ(context.UpdateRequirement(), UpdateRequirement::None);
  EXPECT_EQ(event_names(), std::vector<std::string>{"forceUpdateResponse"});
  EXPECT_EQ(event("forceUpdateResponse"), response_event("None", "None", 0, false, true, false));
  EXPECT_FALSE(Prefs::has_key(kLastShow));
  // The fallback text shows that the key exists and holds an empty string: the run wrote it rather
  // than leaving it out.
  EXPECT_EQ(Prefs::get_string(kPersisted, "<missing>"), "");
  auto request = server_.journal().back();
  EXPECT_EQ(request["path"], "/v1/update/status");
  EXPECT_EQ(request["query"]["bundleId"], "com.frothwick.game beta&x=1");
  EXPECT_EQ(request["query"]["version"], "1.2.0+build 7");
  EXPECT_EQ(request["query"]["store"], "google");
  EXPECT_FALSE(request["headers"].contains("Authorization"));
  EXPECT_FALSE(request["headers"].contains("X-App-Store"));
  EXPECT_TRUE(log_->contains("ForceUpdate: using configuration from 'gameServices'"));
  EXPECT_TRUE(log_->contains("ForceUpdate: segmentation=False; updateType=none; cooldown=0"));
}

TEST_F(UpdateCheck, TheServiceAddressGivesTheSamePathWithOrWithoutItsTrailingSlash) {
  stand_ins::NativeSettings settings;
  phone(settings);
  // Changed after phone(), which writes its own addresses. Once "global" has an address it is used
  // before "gameServices", and the added slash must not be doubled in the path.
  layer_->settings().configurations["global"]["forceUpdateServiceUrl"] = server_.base_url() + "/";
  answer(R"({"updateType": "Mandatory"})");
  EXPECT_EQ(run().UpdateRequirement(), UpdateRequirement::Mandatory);
  EXPECT_TRUE(log_->contains("ForceUpdate: using configuration from 'global'"));
  EXPECT_EQ(server_.journal().back()["path"], "/v1/update/status");
  EXPECT_EQ(server_.journal().back()["query"]["version"], Quillfen::GameServices::Core::ApplicationInfo::kDefaultVersion);
}

TEST_F(UpdateCheck, AnOptionalUpdateWaitsOutItsCooldown) {
  phone();
  answer(R"({"updateType": "optional", "cooldownHours": 24})");
  EXPECT_EQ(run().UpdateRequirement(), UpdateRequirement::Optional);
  // The first show has no earlier time to wait for, so it happens at once and starts the cooldown
  // at 02:00 local time.
  EXPECT_EQ(Prefs::get_string(kLastShow), "2026-03-01T02:00:00.0000000+02:00");
  EXPECT_TRUE(log_->contains("ForceUpdate: lastShowTimeString = "));

  // Two hours into a cooldown of 24 the caller gets None, while the context and the event still
  // carry the server's type and hours. The stored time must not move, or frequent launches would
  // put the update off for ever.
  advance_hours(2);
  ForceUpdateContext within = run();
  EXPECT_EQ(within.UpdateRequirement(), UpdateRequirement::None);
  EXPECT_EQ(within.CooldownHours(), 24);
  EXPECT_EQ(event("forceUpdateResponse"), response_event("None", "Optional", 24, false, true, false));
  EXPECT_EQ(Prefs::get_string(kLastShow), "2026-03-01T02:00:00.0000000+02:00");
  EXPECT_TRUE(log_->contains("ForceUpdate: lastShowTimeString = 2026-03-01T02:00:00.0000000+02:00"));

  // Now 2 + 23 = 25 hours have passed since the first show, so the update is due again and the
  // stored time moves to 03:00 on the next day.
  advance_hours(23);
  EXPECT_EQ(run().UpdateRequirement(), UpdateRequirement::Optional);
  EXPECT_EQ(Prefs::get_string(kLastShow), "2026-03-02T03:00:00.0000000+02:00");

  answer(R"({"updateType": "MANDATORY", "cooldownHours": 24})");
  // Only one hour after the last show, a mandatory update still comes through: the cooldown holds
  // back optional ones only. The upper-case type is read like any other spelling of it.
  advance_hours(1);
  EXPECT_EQ(run().UpdateRequirement(), UpdateRequirement::Mandatory);
  EXPECT_EQ(event("forceUpdateResponse"), response_event("Mandatory", "Mandatory", 24, false, true, false));
}

TEST_F(UpdateCheck, SegmentationAsksTheRemoteFlag) {
  struct Case {
    const char* flag;
    UpdateRequirement expected;
  };
  // "TRUE" and "1" switch the update on, whatever the case of the word; "yes" and an empty value
  // leave it off.
  for (Case c : {Case{"TRUE", UpdateRequirement::Mandatory}, Case{"1", UpdateRequirement::Mandatory},
                 Case{"yes", UpdateRequirement::None}, Case{"", UpdateRequirement::None}}) {
    stand_ins::NativeSettings settings;
    // The value has to be in the settings before phone() hands them to the layer, and Setup() has
    // to follow phone() for the flag to be fetched.
    settings.set_remote_value("enableForceUpdate", c.flag);
    phone(settings);
    Wexmoor::QVPlugins::QVPCore::Setup();
    answer(R"({"useSegmentation": true, "updateType": "mandatory", "cooldownHours": 3})");
    ForceUpdateContext context = run();
    EXPECT_EQ(context.UpdateRequirement(), c.expected) << c.flag;
    bool on = c.expected == UpdateRequirement::Mandatory;
    // With the flag off the event still names the server's type, so a blocked mandatory update can
    // be told from no update at all.
    EXPECT_EQ(event("forceUpdateResponse"), response_event(on ? "Mandatory" : "None", "Mandatory", 3, true, on, false)) << c.flag;
    // The next round installs a layer with another flag value, so the service layer must forget
    // this one first.
    engine::native::NativeBridge::install(nullptr);
    Wexmoor::QVPlugins::reset_service_layer();
  }
  // Without segmentation the remote flag is not asked.
  stand_ins::NativeSettings off;
  // A flag of "false" would block the update if it were asked, and Setup() is left out here as
  // well.
  off.set_remote_value("enableForceUpdate", "false");
  phone(off);
  answer(R"({"useSegmentation": false, "updateType": "mandatory"})");
  EXPECT_EQ(run().UpdateRequirement(), UpdateRequirement::Mandatory);
}

TEST_F(UpdateCheck, ALateAnswerIsKeptForTheNextLaunchOfTheSameVersionOnly) {
  // The remote fetch completes after the budget: the check ends in its configuration wait.
  stand_ins::NativeSettings settings;
  settings.set_remote_value("enableForceUpdate", "true");
  settings.delays.start = stand_ins::NativeDelay::seconds(8);
  phone(settings);
  Wexmoor::QVPlugins::QVPCore::Setup();
  answer(R"({"useSegmentation": true, "updateType": "mandatory", "cooldownHours": 5})");
  // The caller is given None when the budget ends, although the server has already asked for a
  // mandatory update.
  ForceUpdateContext first = run("2.0");
  EXPECT_EQ(first.UpdateRequirement(), UpdateRequirement::None);
  EXPECT_EQ(event_names(), std::vector<std::string>{"zarpTimeout"});
  // The check goes on: its own configuration wait ends with the budget, it reads the flag and
  // keeps its answer.
  engine_->run_seconds(3);
  // The 2 in both fields reads back as Mandatory in the next run. The version is stored with the
  // answer, because that decides whether a later launch may use it.
  EXPECT_EQ(Prefs::get_string(kPersisted),
            R"({"appVersion":"2.0","updateRequirement":2,"updateType":2,"cooldownHours":5,"applySegmentation":true,"isForceUpdateEnabled":true})");

  // The next launch of 2.0 gets no answer of its own (a busy server) and uses it, once.
  server_.script_route("GET /v1/update/status", reply(503, "busy"));
  // The failed request is reported first, then the stored answer with cached set to true. Using it
  // empties the preference and records a show time, like a fresh answer.
  ForceUpdateContext second = run("2.0");
  EXPECT_EQ(second.UpdateRequirement(), UpdateRequirement::Mandatory);
  EXPECT_EQ(second.CooldownHours(), 5);
  EXPECT_EQ(event_names(), (std::vector<std::string>{"invalidForceUpdateResponse", "forceUpdateResponse"}));
  EXPECT_EQ(event("forceUpdateResponse"), response_event("Mandatory", "Mandatory", 5, true, true, true));
  EXPECT_EQ(Prefs::get_string(kPersisted), "");
  EXPECT_FALSE(Prefs::get_string(kLastShow).empty());
  // The stored answer was spent by the run before, so the same busy server now leads to None.
  EXPECT_EQ(run("2.0").UpdateRequirement(), UpdateRequirement::None);

  // Another version ignores a stored answer and clears it.
  Prefs::set_string(kPersisted, R"({"appVersion":"2.0","updateRequirement":2,"updateType":2,"cooldownHours":5,"applySegmentation":true,"isForceUpdateEnabled":true})");
  // Only the failed request is reported: the answer for 2.0 is not used for 2.1, and it is removed
  // so that it can't come up later.
  EXPECT_EQ(run("2.1").UpdateRequirement(), UpdateRequirement::None);
  EXPECT_EQ(event_names(), std::vector<std::string>{"invalidForceUpdateResponse"});
  EXPECT_EQ(Prefs::get_string(kPersisted), "");
}

// Asks for the update check from its first frame, as the start-up scene does.
class StartUpStandIn : public engine::Component {
 public:
  // Empty until the check returns, which is how the test knows when the caller has its answer.
  std::optional<ForceUpdateContext> context;
  void start() override { Check(); }

 private:
  // Writes into the component after the wait, so the object must live until context is set; the
  // test destroys the scene only after that.
  engine::Task<void> Check() { context = co_await ForceUpdate::Run("2.0"); }
};

TEST_F(UpdateCheck, TheBackgroundCheckBelongsToTheServiceAndOutlivesTheCaller) {
  stand_ins::NativeSettings settings;
  settings.delays.start = stand_ins::NativeDelay::seconds(8);
  phone(settings);
  Wexmoor::QVPlugins::QVPCore::Setup();
  answer(R"({"useSegmentation": true, "updateType": "optional", "cooldownHours": 1})");
  engine::Object* scene = engine::create_object("SplashScreen");
  auto* caller = scene->add_component<StartUpStandIn>();
  engine_->run_until([&] { return caller->context.has_value(); }, 60 * 30);
  ASSERT_TRUE(caller->context.has_value());
  // The caller goes away between its own timeout and the late configuration. If the rest of the
  // check ran on the caller's object, it would end here and nothing would be stored.
  engine::destroy(scene);
  engine_->run_seconds(3);
  auto stored = ForceUpdate::ForceUpdateData::FromJson(Prefs::get_string(kPersisted));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->appVersion, "2.0");
  EXPECT_EQ(stored->updateType, UpdateRequirement::Optional);
}

TEST_F(UpdateCheck, ABusyOrUnreachableServerGivesNoUpdateWithItsEvent) {
  phone();
  // A reply with an error status is reported with its text, code and full request address, so all
  // three are compared.
  server_.script_route("GET /v1/update/status", reply(503, "busy"));
  EXPECT_EQ(run("1.0").UpdateRequirement(), UpdateRequirement::None);
  OrderedJson invalid = event("invalidForceUpdateResponse");
  EXPECT_EQ(invalid["response"], "busy");
  EXPECT_EQ(invalid["responseCode"], 503);
  EXPECT_EQ(invalid["request"], server_.base_url() + "/v1/update/status?bundleId=com.frothwick.game&version=1.0&store=google");

  // A 204 is a success to the network code but carries no body, so here it counts as an invalid
  // response.
  server_.script_route("GET /v1/update/status", reply(204, ""));
  EXPECT_EQ(run("1.0").UpdateRequirement(), UpdateRequirement::None);
  EXPECT_EQ(event("invalidForceUpdateResponse")["responseCode"], 204);

  // With the connection closed there is no status to report, so another event is sent, holding the
  // same request address as before.
  stand_ins::RouteStep drop;
  drop.drop = true;
  server_.script_route("GET /v1/update/status", drop);
  EXPECT_EQ(run("1.0").UpdateRequirement(), UpdateRequirement::None);
  EXPECT_EQ(event_names(), std::vector<std::string>{"failedToSendRequest"});
  EXPECT_EQ(event("failedToSendRequest")["request"], invalid["request"]);
}

TEST_F(UpdateCheck, NoServiceAddressSendsItsEventAndLeavesTheStoredValues) {
  stand_ins::NativeSettings settings;
  settings.configurations["gameServices"].erase("forceUpdateServiceUrl");
  // Built by hand, because phone() would put the missing address back.
  layer_ = stand_ins::NativeServiceLayer::create(settings);
  engine::native::NativeBridge::install(layer_);
  // Not a readable answer, but a marker: a check that ends this early must not clear what an
  // earlier run stored.
  Prefs::set_string(kPersisted, "kept");
  EXPECT_EQ(run().UpdateRequirement(), UpdateRequirement::None);
  EXPECT_EQ(event_names(), std::vector<std::string>{"noGameServicesUrl"});
  EXPECT_EQ(event("noGameServicesUrl"), OrderedJson::object());
  EXPECT_EQ(errors(), std::vector<std::string>{"ForceUpdate: forceUpdateServiceUrl not found"});
  EXPECT_EQ(Prefs::get_string(kPersisted), "kept");
  EXPECT_TRUE(server_.journal().empty());
}

TEST_F(UpdateCheck, UnreadableRepliesGiveNoAnswerWithTheirLogLines) {
  phone();
  struct Case {
    const char* body;
    std::vector<std::string> errors;
  };
  // An unknown type is logged twice, first by name and then as the exception that ends the check.
  // An empty or absent type is no error and simply means no update. None of these replies sends an
  // event.
  const std::vector<Case> cases = {
      {R"({"updateType": "soon"})",
       {"ForceUpdate: unrecognized update type soon", "ForceUpdate exception: Requested value 'soon' was not found."}},
      {R"({"updateType": ""})", {}},
      {R"({"cooldownHours": 5})", {}},
  };
  for (const auto& c : cases) {
    server_.script_route("GET /v1/update/status", reply(200, c.body));
    log_->clear();
    EXPECT_EQ(run().UpdateRequirement(), UpdateRequirement::None) << c.body;
    EXPECT_TRUE(event_names().empty()) << c.body;
    EXPECT_EQ(errors(), c.errors) << c.body;
  }
  server_.script_route("GET /v1/update/status", reply(200, "not json"));
  log_->clear();
  EXPECT_EQ(run().UpdateRequirement(), UpdateRequirement::None);
  ASSERT_EQ(errors().size(), 1u);
  // Only the start is compared, since the rest is the JSON parser's own message.
  EXPECT_EQ(errors()[0].rfind("ForceUpdate exception: ", 0), 0u);
}

TEST_F(UpdateCheck, ABrokenSectionOrACooldownOutsideTheCalendarGivesNoUpdateInsteadOfFailing) {
  stand_ins::NativeSettings settings;
  // A broken "global" section ends the check: it does not fall back to "gameServices", and no
  // request is sent.
  settings.configurations["global"] = "{not json";
  phone(settings);
  ForceUpdateContext broken = run();
  EXPECT_EQ(broken.UpdateRequirement(), UpdateRequirement::None);
  EXPECT_EQ(errors(), std::vector<std::string>{"ForceUpdate: configuration from 'global' is not valid JSON"});
  EXPECT_TRUE(event_names().empty());
  EXPECT_TRUE(server_.journal().empty());

  // An empty section is valid, so the check moves on to the address in "gameServices" and gets its
  // replies again.
  layer_->settings().configurations["global"] = OrderedJson::object();
  for (const char* body : {R"({"updateType": "optional", "cooldownHours": -1})",
                           R"({"updateType": "optional", "cooldownHours": 2147483647})"}) {
    // With no stored time, one hour less already falls below the earliest date. The large value is
    // added to a real date instead: 2147483647 hours are about 245,000 years, far past the last
    // date that can be held.
    if (std::string(body).find("2147") != std::string::npos) Prefs::set_string(kLastShow, "2026-03-01T02:00:00.0000000+02:00");
    server_.script_route("GET /v1/update/status", reply(200, body));
    log_->clear();
    EXPECT_EQ(run().UpdateRequirement(), UpdateRequirement::None) << body;
    EXPECT_EQ(errors(), std::vector<std::string>{"ForceUpdate exception: The added or subtracted value results in an un-representable DateTime."}) << body;
  }
}

TEST_F(UpdateCheck, ReportCallsSendThePopupEventOrRefuseTheChoice) {
  phone();
  // Contexts are built directly, with no run in between that would clear the journal, so the three
  // events add up in the order of the calls.
  ForceUpdateContext optional(UpdateRequirement::Optional, 24);
  optional.ReportLaterSelected();
  optional.ReportUpdateSelected();
  ForceUpdateContext mandatory(UpdateRequirement::Mandatory, 0);
  mandatory.ReportExitSelected();
  auto popups = events();
  ASSERT_EQ(popups.size(), 3u);
  EXPECT_EQ(popups[0].second, OrderedJson::parse(R"({"updateType":"Optional","cooldownHours":24,"userChoice":"Later"})"));
  EXPECT_EQ(popups[1].second["userChoice"], "Update");
  EXPECT_EQ(popups[2].second, OrderedJson::parse(R"({"updateType":"Mandatory","cooldownHours":0,"userChoice":"Exit"})"));

  // Turns both outcomes into text, so one comparison covers the refusal and its message. An
  // exception of another type passes through and fails the test.
  auto refused = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const Quillfen::GameServices::Core::InvalidOperationError& e) {
      return std::string(e.what());
    }
    return std::string("<accepted>");
  };
  ForceUpdateContext none(UpdateRequirement::None, 0);
  EXPECT_EQ(refused([&] { mandatory.ReportLaterSelected(); }), "Unexpected selection \"later\" for update type \"Mandatory\"");
  EXPECT_EQ(refused([&] { none.ReportUpdateSelected(); }), "Unexpected selection \"update\" for update type \"None\"");
  EXPECT_EQ(refused([&] { none.ReportExitSelected(); }), "Unexpected selection \"exit\" for update type \"None\"");
  // A refused choice throws before it sends anything, so the count stays at three.
  EXPECT_EQ(events().size(), 3u);
}

TEST_F(UpdateCheck, TheSampleLogsTheRequirement) {
  phone();
  answer(R"({"updateType": "optional"})");
  engine::create_object("Sample")->add_component<ForceUpdateSample>();
  // The sample hands out no result, so its log line is the only sign that it has finished. The
  // check after the wait is needed because the wait can also end at its limit.
  engine_->run_until([&] { return log_->contains("Update requirement: Optional"); }, 600);
  EXPECT_TRUE(log_->contains("Update requirement: Optional"));
}

}  // namespace
