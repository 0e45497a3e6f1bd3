/*
 * Steps an engine at 60 frames a second and checks how the connectivity manager polls, reports and
 * waits, with a fake reachability test in place of a network. A case flips `online`, and the next
 * poll, about one second after the last, picks it up, so the result depends on how many frames run
 * in between. The first Instance() call already polls, so a case that starts offline sets `online`
 * before it. The later cases follow WaitForConnectionAsync() through its popup: shown once for two
 * waits, closed on reconnection, or impossible to load.
 */
#include "foundation/connectivity/ConnectivityManager.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/support/log.h"
#include "foundation/connectivity/ConnectionChecker.h"
#include "foundation/connectivity/ConnectivityUtil.h"

namespace {

using Game::Connectivity::ConnectionChecker;
using Game::Connectivity::ConnectionStatus;
using Game::Connectivity::ConnectivityManager;
using Game::Connectivity::ConnectivityUtil;

// An engine at 60 frames a second whose reachability test answers `online`.
class ConnectivityTest : public ::testing::Test {
 protected:
  // The reachability test is static and captures this fixture, so it is set anew for each case and
  // counts its calls in `asked`.
  ConnectivityTest() {
    engine::log::set_stderr_enabled(false);
    e.time().target_frame_rate = 60;
    engine::Resources::clear();
    Game::Connectivity::register_connectivity_content();
    ConnectionChecker::ReachabilityTest = [this] {
      ++asked;
      return online;
    };
  }
  ~ConnectivityTest() override {
    // Cleared because the lambda points at this fixture, which is about to go; a later poll would
    // otherwise call into a dead object.
    ConnectionChecker::ReachabilityTest = nullptr;
    engine::log::set_stderr_enabled(true);
  }

  std::vector<std::string> status_lines() const {
    std::vector<std::string> out;
    // rfind from position 0 can match at the start alone, so a line that mentions the tag further
    // in is left out.
    for (const auto& t : log.texts())
      if (t.rfind("[Connectivity]", 0) == 0) out.push_back(t);
    return out;
  }
  int popups() const {
    int n = 0;
    // A closed popup can still be visited while its removal is pending, so it is not counted as
    // shown.
    e.for_each_object([&](engine::Object& o) { n += o.name() == "NoConnectionPopup" && !o.destroy_pending(); });
    return n;
  }

  engine::Engine e;
  engine::LogCapture log;
  bool online = true;
  int asked = 0;
};

TEST_F(ConnectivityTest, FirstInstanceHasPolledAndLogsTheChangeFromUnknown) {
  ConnectivityManager* m = ConnectivityManager::Instance();
  EXPECT_TRUE(m->IsConnected());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(status_lines(), std::vector<std::string>{"[Connectivity] Connection status changed: Unknown -> Connected"});
  EXPECT_EQ(m->object().name(), "_ConnectivityManager");
  EXPECT_EQ(m->object().scene(), &e.persistent_scene());
  EXPECT_FLOAT_EQ(m->Checker()->IntervalConnecting(), 1.0f);
  EXPECT_FLOAT_EQ(m->Checker()->IntervalNotConnecting(), 1.0f);
  EXPECT_EQ(ConnectivityManager::Instance(), m);
}

TEST_F(ConnectivityTest, WithoutAReachabilityTestTheStatusIsDisconnected) {
  ConnectionChecker::ReachabilityTest = nullptr;
  EXPECT_FALSE(ConnectivityManager::Instance()->IsConnected());
  EXPECT_EQ(ConnectivityManager::Instance()->Checker()->CurrStatus(), ConnectionStatus::Disconnected);
}

TEST_F(ConnectivityTest, PollsAgainNextFrameThenAboutOnceASecond) {
  ConnectivityManager::Instance();
  e.step();
  EXPECT_EQ(asked, 2);  // the first poll ran with both intervals still 0
  std::vector<int> pollFrames;
  // One second at 60 frames a second is 60 frames. The step above started the countdown, so the
  // first poll should fall on frame 60 to 62 and the next ones the same distance apart; 200 frames
  // leave room for three.
  for (int frame = 1; frame <= 200; ++frame) {
    const int before = asked;
    e.step();
    if (asked != before) pollFrames.push_back(frame);
  }
  ASSERT_GE(pollFrames.size(), 3u);
  // The interval plus the frame on which the countdown runs out.
  EXPECT_GE(pollFrames[0], 60);
  EXPECT_LE(pollFrames[0], 62);
  EXPECT_GE(pollFrames[1] - pollFrames[0], 60);
  EXPECT_LE(pollFrames[1] - pollFrames[0], 62);
}

TEST_F(ConnectivityTest, ALossBetweenTwoPollsIsNeverSeen) {
  ConnectivityManager* m = ConnectivityManager::Instance();
  int changes = 0;
  auto sub = m->Checker()->OnStatusChanged.subscribe([&](ConnectionStatus, ConnectionStatus) { ++changes; });
  e.step();  // second poll: the countdown of one second starts
  // 10 + 30 = 40 frames, short of the 60 the countdown needs, so `online` is true again before the
  // next poll. The 100 frames after that reach frame 140 and take in polls that find nothing new.
  e.run_frames(10);
  online = false;
  e.run_frames(30);  // half a second offline, between two polls
  online = true;
  e.run_frames(100);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(status_lines().size(), 1u);
}

TEST_F(ConnectivityTest, EveryChangeIsLoggedOnceAndAnnounced) {
  ConnectivityManager* m = ConnectivityManager::Instance();
  std::vector<std::pair<ConnectionStatus, ConnectionStatus>> seen;
  // Subscribed after Instance() has polled, so the listener misses Unknown -> Connected: the log
  // has three lines, `seen` two pairs.
  auto sub = m->Checker()->OnStatusChanged.subscribe([&](ConnectionStatus a, ConnectionStatus b) { seen.emplace_back(a, b); });
  online = false;
  // 200 frames hold about three polls. The first reports the change, and the others get the same
  // answer and must add no line.
  e.run_frames(200);
  online = true;
  e.run_frames(200);
  EXPECT_EQ(status_lines(), (std::vector<std::string>{"[Connectivity] Connection status changed: Unknown -> Connected",
                                                       "[Connectivity] Connection status changed: Connected -> Disconnected",
                                                       "[Connectivity] Connection status changed: Disconnected -> Connected"}));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(ConnectionStatus::Connected, ConnectionStatus::Disconnected));
  EXPECT_EQ(seen[1], std::make_pair(ConnectionStatus::Disconnected, ConnectionStatus::Connected));
}

TEST_F(ConnectivityTest, DebugStatusWinsOverTheServiceLayer) {
  ConnectivityManager* m = ConnectivityManager::Instance();
  // `online` stays true, so a Disconnected status can come from the debug setting alone.
  m->Checker()->enableDebug = true;  // debugStatus is Disconnected by default
  e.run_frames(200);
  EXPECT_EQ(m->Checker()->CurrStatus(), ConnectionStatus::Disconnected);
  EXPECT_FALSE(m->IsConnected());
}

TEST_F(ConnectivityTest, AListenerErrorLeavesTheNewStatusAndPollsAgainNextFrame) {
  ConnectivityManager* m = ConnectivityManager::Instance();
  ConnectionChecker* c = m->Checker();
  // With no time left on the countdown, the direct update() call below polls at once, without the
  // engine stepping.
  c->_remainingInterval = 0;
  auto sub = c->OnStatusChanged.subscribe([](ConnectionStatus, ConnectionStatus) { throw std::runtime_error("listener"); });
  online = false;
  EXPECT_THROW(c->update(), std::runtime_error);
  EXPECT_EQ(c->CurrStatus(), ConnectionStatus::Disconnected);
  // The new status is stored before the listeners run and the countdown restarts after them, so a
  // throw leaves the status changed and the countdown spent.
  EXPECT_LE(c->_remainingInterval, 0.0f);
  const int before = asked;
  // Polls again without throwing: the status is already Disconnected, so there is no change to
  // announce to the listener.
  c->update();
  EXPECT_EQ(asked, before + 1);
}

TEST_F(ConnectivityTest, WaitWhileConnectedCompletesAtOnceWithoutAPopup) {
  engine::Task<void> wait = ConnectivityManager::Instance()->WaitForConnectionAsync();
  EXPECT_TRUE(wait.is_succeeded());
  // A few frames give a wrongly requested popup time to appear before the count.
  e.run_frames(3);
  EXPECT_EQ(popups(), 0);
}

TEST_F(ConnectivityTest, OverlappingWaitsShowOnePopupAndTheSecondEndsAfterTheFirstClosedIt) {
  online = false;
  ConnectivityManager* m = ConnectivityManager::Instance();
  engine::Task<void> first = m->WaitForConnectionAsync();
  engine::Task<void> second = m->WaitForConnectionAsync();
  e.run_frames(5);
  EXPECT_EQ(popups(), 1);
  EXPECT_FALSE(first.is_completed());
  EXPECT_FALSE(second.is_completed());

  online = true;
  // 120 frames are two seconds, enough for the one-second countdown to run out and the poll to see
  // the connection.
  ASSERT_TRUE(e.run_until([&] { return m->IsConnected(); }, 120));
  EXPECT_FALSE(first.is_completed());  // the popup's close animation still runs
  ASSERT_TRUE(e.run_until([&] { return first.is_completed(); }, 60));
  EXPECT_TRUE(first.is_succeeded());
  e.step();
  EXPECT_EQ(popups(), 0);
  // The second wait does not end together with the first; it notices the closed popup within a few
  // frames.
  ASSERT_TRUE(e.run_until([&] { return second.is_completed(); }, 5));
  EXPECT_TRUE(second.is_succeeded());
  EXPECT_FALSE(m->IsWaiting());
}

TEST_F(ConnectivityTest, AConnectionWhileThePopupLoadsIsNotMissed) {
  online = false;
  ConnectivityManager* m = ConnectivityManager::Instance();
  m->Checker()->_remainingInterval = 0;  // the next frame polls
  engine::Task<void> wait = m->WaitForConnectionAsync();
  // Set before a frame has run, so the poll finds the connection while the popup is still loading.
  // The wait must notice that once the popup is there, or it would stay open with no further
  // change to wake it.
  online = true;
  ASSERT_TRUE(e.run_until([&] { return wait.is_completed(); }, 60));
  EXPECT_TRUE(wait.is_succeeded());
}

TEST_F(ConnectivityTest, APopupThatCannotBeShownFailsTheWaitAndTheNextWaitStartsAfresh) {
  online = false;
  engine::Resources::clear();  // no popup template
  ConnectivityManager* m = ConnectivityManager::Instance();
  engine::Task<void> failed = m->WaitForConnectionAsync();
  e.run_frames(2);
  EXPECT_TRUE(failed.is_faulted());
  // The failure must also end the waiting state, or the next wait would hold on for a popup that
  // is not coming.
  EXPECT_FALSE(m->IsWaiting());

  Game::Connectivity::register_connectivity_content();
  engine::Task<void> next = m->WaitForConnectionAsync();
  e.run_frames(2);
  EXPECT_EQ(popups(), 1);
  online = true;
  // 150 frames cover the wait for the next poll, up to about 60, and then the popup's close
  // animation.
  ASSERT_TRUE(e.run_until([&] { return next.is_completed(); }, 150));
  EXPECT_TRUE(next.is_succeeded());
}

TEST_F(ConnectivityTest, ClosingAPopupThatIsGoneCompletesAtOnce) {
  EXPECT_TRUE(ConnectivityUtil::ClosePopupAsync(nullptr).is_succeeded());
}

}  // namespace
