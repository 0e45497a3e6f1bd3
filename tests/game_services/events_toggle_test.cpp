// The events toggle: the calendar-override file and the native-campaign gate that asks it.
#include <chrono>

#include "publisher_bridge/QVPManager.h"
#include "tests/game_services/game_services_fixture.h"

namespace game_services_test {
namespace {

using namespace Quillfen::GameServices;

// Each test first gives EventsToggle its calendar through start_with() or its own Init call. Tests
// of the gate also call wire(), because QVPManager reaches the calendar only through the lookup
// set there.
class EventsToggleTest : public GameServicesScene {
 protected:
  // The lookup is set on the QVPManager class, not on an object, so it would carry over into the
  // next test if it were not cleared here.
  void TearDown() override {
    QVPManager::SetEventLookup(nullptr);
    GameServicesScene::TearDown();
  }
  // Takes the inside of the JSON array, so several events are joined by commas. The remote value
  // is itself JSON text, whose "calendar" entry names the file just written.
  void start_with(const std::string& events) {
    const std::string path = data_file("calendar.json", "{\"events\":[" + events + "]}");
    engine::BoxedMap remote{{"fileConfig_calendar_override", "{\"calendar\":\"" + path + "\"}"}};
    EventsToggle::Init(&remote);
  }
  // The gate as the start-up wires it.
  static void wire() {
    // An unknown id gives nullopt, which the gate must be able to tell from an event that exists
    // but is disabled.
    QVPManager::SetEventLookup([](std::string_view id) -> std::optional<LiveEventWindow> {
      auto e = EventsToggle::GetEventById(id);
      if (!e) return std::nullopt;
      return LiveEventWindow{e->enabled, e->StartDate(), e->duration};
    });
  }
  bool gate() {
    if (!facade_) facade_ = engine_->create_object("QVPManager")->add_component<QVPManager>();
    return facade_->IsNativeCampaignEventEnabled();
  }
  QVPManager* facade_ = nullptr;
};

TEST_F(EventsToggleTest, EventsComeFromTheCalendarFile) {
  // Two entries share the id "a" and the first one wins: enabled with duration 3, not the disabled
  // duplicate. All three entries stay in the list, even "b" with its unreadable date.
  start_with("{\"eventId\":\"a\",\"startDate\":\"2026-01-01T00:00:00Z\",\"duration\":3,\"enabled\":true,"
             "\"subEvents\":[{\"subEvent\":\"s\",\"enabled\":true}]},{\"eventId\":\"a\",\"enabled\":false},"
             "{\"eventId\":\"b\",\"startDate\":\"not a date\"}");
  ASSERT_EQ(EventsToggle::GetEventsOverride().events.size(), 3u);
  auto a = EventsToggle::GetEventById("a");
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->enabled);
  EXPECT_EQ(a->duration, 3);
  EXPECT_EQ(a->subEvents.at(0).subEvent, "s");
  EXPECT_TRUE(a->StartDate());
  // The end date is not worked out from the start and the duration; with none in the entry it
  // stays empty.
  EXPECT_FALSE(a->EndDate());
  EXPECT_FALSE(EventsToggle::GetEventById("b")->StartDate());
  EXPECT_FALSE(EventsToggle::GetEventById("A"));
}

TEST_F(EventsToggleTest, AMissingOrBrokenCalendarLeavesNoEvents) {
  struct Case {
    engine::BoxedMap remote;
    const char* warning;
  } cases[] = {
      {{}, "EventsToggle: failed to get fileConfig_calendar_override"},
      {{{"fileConfig_calendar_override", nullptr}}, "EventsToggle: failed to get fileConfig_calendar_override"},
      {{{"fileConfig_calendar_override", 5}}, "EventsToggle: failed to parse fileConfig_calendar_override"},
      {{{"fileConfig_calendar_override", "[1]"}}, "EventsToggle: failed to parse fileConfig_calendar_override"},
      {{{"fileConfig_calendar_override", "{\"c\":\"nothing.json\"}"}}, "EventsToggle: failed to load events"},
  };
  for (Case& c : cases) {
    // The toggle's state is static, and the log is compared as a whole list, so both must start
    // empty in each round.
    EventsToggle::ResetForTests();
    log_->clear();
    EventsToggle::Init(&c.remote);
    EXPECT_EQ(log_->texts(engine::LogLevel::Warning), std::vector<std::string>{c.warning});
    EXPECT_EQ(log_->texts(engine::LogLevel::Error),
              std::vector<std::string>{"EventsToggle: failed to parse events toggle json"});
    EXPECT_TRUE(EventsToggle::GetEventsOverride().events.empty());
  }
  EventsToggle::ResetForTests();
  log_->clear();
  EventsToggle::GetEventsOverride();
  EXPECT_EQ(count("EventsToggle: usage before initialization"), 1);
}

TEST_F(EventsToggleTest, TheNativeCampaignGateFollowsTheCalendarWindowInUtc) {
  wire();
  using namespace std::chrono;
  auto at = [](int day, int hour) { return engine::Instant(sys_days(year(2026) / 6 / day) + hours(hour)); };
  // The window opens at 2026-06-01T00:00+02:00 = 2026-05-31T22:00Z and lasts one day.
  start_with("{\"eventId\":\"native_campaign_001\",\"startDate\":\"2026-06-01T00:00:00+02:00\",\"duration\":1,"
             "\"enabled\":false}");
  // The event is disabled, so the gate is closed inside the window and open outside it. The window
  // ends at 2026-06-01T22:00Z: 21:00Z that day is still closed, 23:00Z is open, and 21:00Z on 31
  // May is an hour too early.
  struct Case {
    engine::Instant now;
    bool open;
  } cases[] = {{at(1, 12), false}, {at(1, 21), false}, {at(1, 23), true}, {engine::Instant(sys_days(year(2026) / 5 / 31) + hours(21)), true}};
  for (const Case& c : cases) {
    engine::CalendarClock::set_override(c.now);
    EXPECT_EQ(gate(), c.open) << engine::format_iso8601_utc(c.now);
  }
}

TEST_F(EventsToggleTest, WithoutACalendarTheGateDefaultsToOpen) {
  wire();
  engine::BoxedMap remote;
  EventsToggle::Init(&remote);
  EXPECT_FALSE(EventsToggle::GetEventById("native_campaign_001"));
  // The lookup is wired but finds no event, which opens the gate and logs the default once.
  EXPECT_TRUE(gate());
  EXPECT_EQ(count("~~~~ IsNativeCampaignEventEnabled defaulting to true"), 1);
}

}  // namespace
}  // namespace game_services_test
