/*
 * Clicks buttons that carry a UINextButton and checks which static event is raised, and when. The
 * object's name picks the event, a click is raised in the next engine step, and most choices made
 * inside a window hold that window's buttons until WindowManager adds the window again. The
 * fixture subscribes to the events and appends each raised name to one list, so the tests compare
 * both order and count. Events and windows are static state, which is why it is reset before and
 * after each test.
 */
#include "game/ui/UINextButton.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/support/log.h"
#include "engine/ui/selectable.h"
#include "game/windows/WindowManager.h"

namespace {

// Counts every raise of the seven events.
class NextButtonTest : public ::testing::Test {
 protected:
  NextButtonTest() {
    engine::log::set_stderr_enabled(false);
    UINextButton::Reset();
    WindowManager::Reset();
    const std::vector<std::pair<const char*, engine::Event<>*>> events{
        {"ButtonPressed", &UINextButton::ButtonPressed},
        {"SkipButtonPressed", &UINextButton::SkipButtonPressed},
        {"GetCoinButtonPressed", &UINextButton::GetCoinButtonPressed},
        {"GetDoubleCoinButtonPressed", &UINextButton::GetDoubleCoinButtonPressed},
        {"SkipMystery", &UINextButton::SkipMystery},
        {"WatchAdMystery", &UINextButton::WatchAdMystery},
        {"NextLevelDefoult", &UINextButton::NextLevelDefoult}};
    for (auto [name, event] : events) {
      // A lambda cannot capture a structured binding before C++20, so the name is copied into an
      // ordinary local first.
      std::string n = name;
      // The returned subscription has to be kept: once it is dropped, the listener no longer hears
      // the event.
      subs.push_back(event->subscribe([this, n] { raised.push_back(n); }));
    }
  }
  ~NextButtonTest() override {
    // The listeners write to raised through this, and raised is destroyed before subs because it
    // is declared later. Clearing here ends them while the list still exists.
    subs.clear();
    UINextButton::Reset();
    WindowManager::Reset();
    engine::log::set_stderr_enabled(true);
  }

  // The Button goes on before the UINextButton, which looks for it as soon as it is added and logs
  // an error-like report if there is none.
  engine::Button* button(const std::string& name, engine::Object* parent = nullptr) {
    engine::Object* o = e.create_object(name, parent);
    auto* b = o->add_component<engine::Button>();
    o->add_component<UINextButton>();
    return b;
  }

  engine::Engine e;
  engine::LogCapture log;
  std::vector<engine::Subscription> subs;
  std::vector<std::string> raised;
};

TEST_F(NextButtonTest, TheObjectNamePicksTheEventRaisedOneFrameAfterTheClick) {
  // Names match exactly and by case: "GetCoins" has its own event, while "getcoins", "Next" and
  // "btn_next" match no special name and fall back to ButtonPressed.
  const std::map<std::string, std::string> rows{
      {"btn_watchAdMystery", "WatchAdMystery"}, {"txt_skipMystery", "SkipMystery"},
      {"txt_skip", "SkipButtonPressed"},        {"GetCoins", "GetCoinButtonPressed"},
      {"Double", "GetDoubleCoinButtonPressed"}, {"next", "NextLevelDefoult"},
      {"btn_next", "ButtonPressed"},            {"Next", "ButtonPressed"},
      {"getcoins", "ButtonPressed"}};
  for (const auto& [name, event] : rows) {
    SCOPED_TRACE(name);
    raised.clear();
    engine::Button* b = button(name);
    b->click();
    EXPECT_TRUE(raised.empty());
    e.step();
    EXPECT_EQ(raised, std::vector<std::string>{event});
    // A further frame shows that the click was used up and is not raised again.
    e.step();
    EXPECT_EQ(raised.size(), 1u);
  }
}

TEST_F(NextButtonTest, TwoClicksInOneFrameRaiseOnce) {
  engine::Button* b = button("GetCoins");
  b->click();
  b->click();
  e.run_frames(3);
  EXPECT_EQ(raised, std::vector<std::string>{"GetCoinButtonPressed"});
}

TEST_F(NextButtonTest, AChoiceThatLeavesAWindowHoldsItsButtonsUntilTheWindowIsShownAgain) {
  engine::Object* panel = e.create_object("GameOver");
  WindowManager::AddWindow(panel);
  engine::Button* coins = button("GetCoins", panel);
  engine::Button* next = button("next", panel);
  coins->click();
  e.step();
  // The hold belongs to the window, so it stops the sibling button as well as the one that was
  // clicked.
  next->click();   // during the fade that the claim starts
  coins->click();
  e.run_frames(3);
  EXPECT_EQ(raised, std::vector<std::string>{"GetCoinButtonPressed"});

  WindowManager::RemoveWindow();  // the next level takes the panel away
  WindowManager::AddWindow(panel);  // and the next results show it again
  next->click();
  e.step();
  EXPECT_EQ(raised, (std::vector<std::string>{"GetCoinButtonPressed", "NextLevelDefoult"}));
}

TEST_F(NextButtonTest, APanelThatStayedShownTakesAChoiceAgainWhenItIsPushedAgain) {
  engine::Object* chest = e.create_object("PriceMachine");
  engine::Object* panel = e.create_object("GameOver");
  WindowManager::AddWindow(panel);
  // The chest is pushed last and so lies on top; the single RemoveWindow below takes it and leaves
  // the panel in place. The panel is thus never removed, and adding it a second time must by
  // itself release the hold.
  WindowManager::AddWindow(chest);
  engine::Button* next = button("next", panel);
  next->click();
  e.step();
  WindowManager::RemoveWindow();  // the continue pops the top window: the chest, not the panel
  WindowManager::AddWindow(panel);  // the next level's results
  next->click();
  e.step();
  EXPECT_EQ(raised, (std::vector<std::string>{"NextLevelDefoult", "NextLevelDefoult"}));
}

TEST_F(NextButtonTest, TheDoublingOfferKeepsThePresentOpenForMoreChoices) {
  engine::Object* present = e.create_object("mystery_box");
  WindowManager::AddWindow(present);
  engine::Button* watch = button("btn_watchAdMystery", present);
  engine::Button* skip = button("txt_skipMystery", present);
  watch->click();
  e.step();
  watch->click();  // a failed video may be tried again
  e.step();
  skip->click();
  e.step();
  // Watching does not hold the window, but skipping does, so four clicks give three raises.
  watch->click();  // the box is being left
  e.run_frames(2);
  EXPECT_EQ(raised, (std::vector<std::string>{"WatchAdMystery", "WatchAdMystery", "SkipMystery"}));
}

TEST_F(NextButtonTest, AnEventWithoutListenersRaisesNothingAndAnObjectWithoutAButtonIsReported) {
  // Dropping the subscriptions leaves the events with no listener, and the delayed raise must
  // still run without harm.
  subs.clear();
  button("btn_watchAdMystery")->click();
  e.run_frames(2);
  EXPECT_TRUE(raised.empty());
  e.create_object("lonely")->add_component<UINextButton>();
  EXPECT_TRUE(log.contains("UINextButton: \"lonely\" has no button to bind"));
}

TEST_F(NextButtonTest, AButtonHiddenBeforeItsRaiseRaisesNothingAndTakesClicksWhenShownAgain) {
  engine::Button* b = button("txt_skip");
  b->click();
  // Hidden between the click and the frame that would raise it, the button loses that click. The
  // single entry at the end shows that it is neither replayed later nor left blocking the next
  // click.
  b->object().set_active(false);
  e.run_frames(2);
  EXPECT_TRUE(raised.empty());
  b->object().set_active(true);
  b->click();
  e.step();
  EXPECT_EQ(raised, std::vector<std::string>{"SkipButtonPressed"});
}

}  // namespace
