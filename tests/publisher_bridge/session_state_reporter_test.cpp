// The session state's events reach the publisher's analytics through the game's reporter.
#include "bridge_fixture.h"
#include "publisher_bridge/QVPCore.h"
#include "session_state/qvp_event_reporter.h"

using bridge_test::BridgeScene;

// The data reaches the native call as one JSON text inside the argument list, with its keys in the
// order they were set. An event without data sends an empty object.
TEST_F(BridgeScene, SessionStateEventsGoToTheDefaultTargetsUntimed) {
  auto& layer = phone();
  Wexmoor::QVPlugins::QVPCore::Setup();
  frames(2);
  Quillfen::GameServices::SessionState::Sample::QVPEventReporter reporter;
  engine::BoxedMap data;
  data.set("status", engine::Boxed("FileFailed"));
  data.set("slot", engine::Boxed(3));
  reporter.SendEvent("session_state_save_failed", data);
  reporter.SendEvent("session_state_load", std::nullopt);
  auto calls = layer.journal().calls("logEvent");
  // The calls are counted from the end, so analytics events logged during the start do not shift
  // them.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2]["args"],
            engine::OrderedJson::parse(R"([4, "session_state_save_failed", "{\"status\":\"FileFailed\",\"slot\":3}", false, false])"));
  EXPECT_EQ(calls.back()["args"], engine::OrderedJson::parse(R"([4, "session_state_load", "{}", false, false])"));
}
