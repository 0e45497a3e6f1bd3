// Scene tests of the key chest "PriceMachine": nine boxes, a key a box, coins or the special
// knife, the more-keys video and the way out through the window stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/input/scripted_finger.h"
#include "engine/support/random.h"
#include "engine/ui/selectable.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/knife/Slicing.h"
#include "game/windows/ILevelEndActions.h"
#include "game/windows/WindowManager.h"
#include "game_features/chest/Card.h"
#include "game_features/chest/ChestPanel.h"
#include "tests/game/game_test_support.h"

namespace {

using game_test::GameScene;
using game_test::MainSceneParts;
using Game::StoragePrefs;

// Plays the game manager for both the chest and the window manager, which each receive it as a
// plain component reference. It holds the sprites, HUD keys and coin flight values that the chest
// asks for, and keeps them public so that tests can read what the chest wrote. Of the level end
// actions only the results panel has an answer; the rest do nothing because no test here depends
// on them.
class ChestHostStandIn : public engine::Component, public IChestHost, public ILevelEndActions {
 public:
  std::vector<std::shared_ptr<const engine::Sprite>> special_knifes;
  std::vector<engine::Ref<engine::Object>> keys;
  float speed = 0, time = 0, startTime = -1, journeyLength = 0;
  std::vector<engine::Ref<engine::Object>> moving_coins;

  std::shared_ptr<const engine::Sprite> SpecialKnifeSprite(int number) const override {
    // Knife numbers count from 1 and the list from 0, so number 9 reads entry 8. Number 0, or one
    // past the list, gives null instead of reading outside it.
    return number >= 1 && number <= static_cast<int>(special_knifes.size()) ? special_knifes[static_cast<std::size_t>(number - 1)]
                                                                              : nullptr;
  }
  engine::Object* HudKey(int index) const override {
    // Unlike knife numbers, key indices count from 0.
    return index >= 0 && index < static_cast<int>(keys.size()) ? keys[static_cast<std::size_t>(index)].get() : nullptr;
  }
  // Hands out the addresses of this object's own fields, so the chest's writes land here. That is
  // how a test can see the speed, the journey length and the coins in flight.
  CoinFlightFields CoinFlight() override { return {&speed, &time, &startTime, &journeyLength, &moving_coins}; }

  void NextLevel() override {}
  void SkipRewardMysteryBox() override {}
  void TapToContinue() override {}
  void ContinueBonus() override {}
  void ContinuePeeling() override {}
  void EndGlitter() override {}
  void ContinueSoapEdit() override {}
  engine::Object* ResultsPanel() const override { return results.get(); }
  engine::Ref<engine::Object> results;
};

// Tests call build() for a fresh game and then show_chest() to open the chest on top of the
// results panel. build() wires by hand the references that the panel needs, so it has to come
// first; it may be called again within a test, as it restarts the game and resets the window
// stack. Boxes are opened through their buttons, and their state is read from the marker that the
// panel keeps for each box. The service journal shows which videos and analytics events were sent.
class ChestTest : public GameScene {
 protected:
  void SetUp() override { GameScene::SetUp(); }

  void build(stand_ins::NativeSettings settings = {}) {
    restart(std::move(settings));
    // The window stack is static, so windows from an earlier build have to be cleared along with
    // the restart.
    WindowManager::Reset();
    main_ = create_main_scene();
    chest_content::register_templates();
    engine::Object* gm = engine().create_object("GameManager");
    host_ = gm->add_component<ChestHostStandIn>();
    for (int n = 1; n <= 9; ++n) host_->special_knifes.push_back(engine::Sprite::named("special_knife" + std::to_string(n)));
    for (int i = 0; i < 3; ++i) {
      engine::Object* key = engine().create_object("HudKey" + std::to_string(i + 1));
      // The lit part is the key's first child and starts dark; the refill test later expects child
      // 0 to be active.
      key->create_child("on")->set_active(false);
      host_->keys.push_back(key);
    }
    host_->results = engine().create_object("GameOver");
    engine::Object* wm = engine().create_object("WindowManager");
    wm->add_component<WindowManager>()->gameManager = engine::Ref<engine::Component>(host_.get());
    engine::Object* blade = engine().create_object("Blade");
    slicing_ = blade->add_component<Slicing>();
    // The chest needs just the key icons of this component, so it is disabled and does no cutting
    // of its own.
    slicing_->set_enabled(false);
    for (int i = 0; i < 3; ++i) {
      engine::Object* icon = engine().create_object("KeyIcon" + std::to_string(i + 1));
      // The icons start hidden, so one that is visible later was switched on by the chest.
      icon->set_active(false);
      slicing_->img_key.push_back(icon);
    }
    finger_ = std::make_shared<engine::ScriptedFinger>();
    engine::Input::set_driver(finger_);
    window_ = engine::Resources::instantiate(chest_content::kChestWindow);
    chest_ = window_->get_component<ChestPanel>();
    chest_->slicing = slicing_.get();
    chest_->gameManager = engine::Ref<engine::Component>(host_.get());
    chest_->knife_model = main_.knifeModels;
    chest_->coinTargetPosition = engine().create_object("CoinTarget");
    chest_->coinTargetPosition->transform().set_position({0, 300, 0});
    engine().run_frames(3);  // the service layer reports its videos
    // Start-up calls are dropped here, so the counts of events and videos cover only what the
    // chest does.
    layer().journal().clear();
  }

  // The results flow opens the chest when three keys are held.
  void show_chest(int keys = 3) {
    // The keys are set before the chest is pushed, since opening it shows as many as are held. The
    // results panel goes first so that it lies below and is on top again when the chest closes.
    main_.shared->KEYS_COLLECTED = keys;
    WindowManager::AddWindow(host_->results.get());
    WindowManager::AddWindow(window_.get());
    engine().step();
  }

  engine::Object& box(int i) const { return *chest_->Boxes()[static_cast<std::size_t>(i)]; }
  // The counter goes down only at boxes that hold coins, because the marker is tested first. With
  // nth = 1 the first coin box lowers it to 0 and the second is returned. Opened boxes change
  // their marker and drop out, so coin_box(0) gives a new box after each opening, and -1 when none
  // is left.
  int coin_box(int nth) const {  // the nth box (0-based) that holds coins
    for (int i = 0; i < ChestPanel::kBoxCount; ++i)
      if (ChestPanel::MarkerOf(box(i)) == ChestPanel::kCoins && nth-- == 0) return i;
    return -1;
  }
  // Eight boxes can hold coins when there is a top prize, so a test that opens all nine has to
  // fall back to the prize box at the end.
  int next_closed() const {  // a box not yet opened, coins first
    const int i = coin_box(0);
    if (i >= 0) return i;
    for (int j = 0; j < ChestPanel::kBoxCount; ++j)
      if (ChestPanel::MarkerOf(box(j)) != ChestPanel::kOpened) return j;
    return 0;
  }
  int label_value(int i) const {
    // The label has one character in front of the number, which is cut off before parsing.
    return std::stoi(box(i).find_child("Prize/Panel/Text")->get_component<engine::Text>()->text().substr(1));
  }
  void open(int i) {
    box(i).get_component<engine::Button>()->click();
    engine().step();
  }
  int events(const char* name, const char* location) {
    int n = 0;
    // The third argument of a logged event is JSON held in a string, so it has to be parsed before
    // the location can be compared.
    for (auto& c : layer().journal().calls("logEvent"))
      if (c["args"][1] == name && engine::OrderedJson::parse(c["args"][2].get<std::string>())["location"] == location) ++n;
    return n;
  }
  int refill_videos() {
    int n = 0;
    for (auto& c : layer().journal().calls("show"))
      if (c["args"][0] == ChestPanel::kPlacement) ++n;
    return n;
  }
  // Looks at the object's own switch, not at its parents, and treats an empty reference as hidden.
  bool shown(const engine::Ref<engine::Object>& o) const { return o && o->active_self(); }

  MainSceneParts main_;
  engine::Ref<ChestHostStandIn> host_;
  engine::Ref<Slicing> slicing_;
  engine::Ref<engine::Object> window_;
  engine::Ref<ChestPanel> chest_;
  std::shared_ptr<engine::ScriptedFinger> finger_;
};

TEST_F(ChestTest, TheChestOpensWithThreeKeysAndEachBoxCostsAKeyAndPaysItsCoins) {
  build();
  // A fixed seed makes the filling the same on each run.
  engine::Random::seed(5);
  show_chest();
  ChestPanel& c = *chest_;
  // The host's speed starts at 0, so this value came from the chest, written through the pointers
  // of CoinFlight().
  EXPECT_FLOAT_EQ(host_->speed, 43.0f);
  ASSERT_EQ(c.Boxes().size(), 9u);
  EXPECT_EQ(window_->find_child("content")->child_count(), 9);
  int prizes = 0;
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(box(i).name(), "box" + std::to_string(i + 1));
    const std::string marker = ChestPanel::MarkerOf(box(i));
    if (marker == ChestPanel::kTopPrize) {
      ++prizes;
      EXPECT_EQ(i, c.top_price_index);
      EXPECT_TRUE(box(i).find_child("Prize/Panel/img_knife")->active_self());
      EXPECT_FALSE(box(i).find_child("Prize/Panel/Text")->active_self());
      EXPECT_EQ(box(i).find_child("Prize/Panel/img_knife")->get_component<engine::Image>()->sprite_name(),
                "special_knife" + std::to_string(c.current_special_knife));
    } else {
      EXPECT_EQ(marker, ChestPanel::kCoins);
      EXPECT_TRUE(label_value(i) == 5 || label_value(i) == 10);
    }
  }
  EXPECT_EQ(prizes, 1);
  EXPECT_EQ(c.topPrice->sprite_name(), "special_knife" + std::to_string(c.current_special_knife));
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(shown(c.keys[static_cast<std::size_t>(k)]));
    EXPECT_TRUE(shown(slicing_->img_key[static_cast<std::size_t>(k)]));
  }
  EXPECT_TRUE(shown(c.pickBox));
  EXPECT_FALSE(shown(c.btn_close));
  EXPECT_FALSE(shown(c.btn_moreKeys));

  const int start = main_.shared->CURRENCY;
  int expected = start;
  for (int n = 0; n < 3; ++n) {
    // Picking a coin box keeps the top prize out of it, so the balance must grow by exactly the
    // number on the label. The label is read before the box is opened.
    const int i = coin_box(0);
    expected += label_value(i);
    open(i);
    EXPECT_EQ(ChestPanel::MarkerOf(box(i)), ChestPanel::kOpened);
    EXPECT_TRUE(box(i).get_component<engine::Animator>()->get_bool("open"));
    EXPECT_EQ(main_.shared->CURRENCY, expected);
    EXPECT_EQ(main_.shared->KEYS_COLLECTED, 2 - n);
    EXPECT_EQ(StoragePrefs::GetInt("keys_collected", -1), 2 - n);
    // Keys go out from the last to the first: box n = 0 darkens index 2, and n = 2 darkens index
    // 0.
    EXPECT_FALSE(shown(c.keys[static_cast<std::size_t>(2 - n)]));
    EXPECT_FALSE(shown(slicing_->img_key[static_cast<std::size_t>(2 - n)]));
    EXPECT_EQ(shown(c.btn_close), n == 2);
    open(i);  // an opened box again
    EXPECT_EQ(main_.shared->CURRENCY, expected);
  }
  EXPECT_TRUE(c.isCloseEnabled);
  EXPECT_FALSE(shown(c.pickBox));
  EXPECT_TRUE(shown(c.btn_moreKeys)) << "a video is ready";
  EXPECT_EQ(events("rvImpression", "GetMoreKeys"), 1);
  open(coin_box(0));  // no key left
  EXPECT_EQ(main_.shared->CURRENCY, expected);
  EXPECT_EQ(c.total_opened, 3);

  engine().run_frames(70);  // each opened box sends ten coins to the counter
  // Three opened boxes with ten coins each make 30. The refused clicks on opened boxes, and the
  // one without a key, must not add to them.
  EXPECT_EQ(host_->moving_coins.size(), 30u);
  EXPECT_GT(host_->journeyLength, 0.0f);
}

TEST_F(ChestTest, TheTopPrizeGivesItsKnifeAndSelectsItAtOnce) {
  build();
  show_chest();
  ChestPanel& c = *chest_;
  const int n = c.current_special_knife;
  ASSERT_GE(n, 1);
  ASSERT_LE(n, 9);
  const int previous = main_.shared->SELECTED_KNIFE;
  const int coins = main_.shared->CURRENCY;
  open(c.top_price_index);
  EXPECT_EQ(main_.shared->CURRENCY, coins);
  // Special knives come after nine others in the selection, so special knife 3 is selected as
  // number 12. Its model is child 11, because children count from 0; that is the n + 8 below.
  EXPECT_EQ(main_.shared->SELECTED_KNIFE, n + 9);
  EXPECT_EQ(StoragePrefs::GetInt("selected_knife", 0), n + 9);
  EXPECT_EQ(StoragePrefs::GetInt("special_knife" + std::to_string(n), 0), 1);
  EXPECT_NE(std::find(main_.shared->unlocked_specialKnifes.begin(), main_.shared->unlocked_specialKnifes.end(), n),
            main_.shared->unlocked_specialKnifes.end());
  EXPECT_TRUE(main_.knifeModels->child(n + 8)->active_self());
  EXPECT_FALSE(main_.knifeModels->child(previous - 1)->active_self());
  EXPECT_TRUE(box(c.top_price_index).child(4)->active_self());
  EXPECT_EQ(ChestPanel::MarkerOf(box(c.top_price_index)), ChestPanel::kOpened);
}

TEST_F(ChestTest, TheTopPrizeIsNeverAKnifeThatIsOwnedOrHasNoModel) {
  struct Case {
    const char* name;
    std::vector<int> owned;
    int models;  // children of the knife model
    std::set<int> offered;  // empty: no top prize
  } cases[] = {
      {"none owned", {}, 27, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"some owned", {2, 5, 9}, 27, {1, 3, 4, 6, 7, 8}},
      {"a damaged list of nine", {1, 1, 2, 3, 4, 5, 6, 7, 12}, 27, {8, 9}},
      {"all owned", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 27, {}},
      {"models for the first three only", {2}, 12, {1, 3}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    engine::Random::seed(20261227);
    build();
    main_.shared->unlocked_specialKnifes = k.owned;
    // Models are detached from the end, so the remaining ones keep their index and with it their
    // knife number.
    while (main_.knifeModels->child_count() > k.models)
      main_.knifeModels->child(main_.knifeModels->child_count() - 1)->set_parent(nullptr, false);
    std::set<int> seen;
    // With nine knives on offer, the chance that 200 fillings miss one of them is below one in a
    // million, so the set of seen knives can be compared for equality.
    for (int round = 0; round < 200; ++round) {
      show_chest();
      const int n = chest_->current_special_knife;
      int prizes = 0;
      for (int i = 0; i < 9; ++i) prizes += ChestPanel::MarkerOf(box(i)) == ChestPanel::kTopPrize;
      if (k.offered.empty()) {
        EXPECT_EQ(n, ChestPanel::kNoKnife);
        EXPECT_EQ(prizes, 0);
      } else {
        EXPECT_EQ(k.offered.count(n), 1u) << n;
        EXPECT_EQ(prizes, 1);
      }
      seen.insert(n);
      // show_chest() pushes two windows, so two are removed: first the chest, then the results
      // panel.
      WindowManager::RemoveWindow();
      WindowManager::RemoveWindow();
    }
    if (k.offered.empty()) {
      EXPECT_FALSE(window_->find_child("TopPrize_Image")->active_self());
      EXPECT_FALSE(window_->find_child("Glow2")->active_self());
    } else {
      EXPECT_EQ(seen, k.offered) << "every available knife comes up";
    }
  }
}

TEST_F(ChestTest, TheRefillVideoGivesThreeKeysOncePerOfferAndIsOfferedAfterThreeAndSixBoxes) {
  build();
  show_chest();
  ChestPanel& c = *chest_;
  for (int n = 0; n < 3; ++n) open(next_closed());
  // Each round uses up three boxes, one before the repeated reward and two after it. With the
  // three opened beforehand the total goes from 3 to 6 to 9.
  for (int refill = 0; refill < 2; ++refill) {
    SCOPED_TRACE(refill);
    ASSERT_TRUE(shown(c.btn_moreKeys)) << "offered after " << c.total_opened << " boxes";
    c.btn_moreKeys->get_component<engine::Button>()->click();
    EXPECT_FALSE(shown(c.btn_moreKeys));
    c.GetMoreKeys();  // a second press before the video closes
    engine().run_frames(6);
    // The second press must not start another video, so the count grows by one in each round.
    EXPECT_EQ(refill_videos(), refill + 1);
    EXPECT_EQ(main_.shared->KEYS_COLLECTED, 3);
    EXPECT_EQ(StoragePrefs::GetInt("keys_collected", -1), 3) << "kept if the game ends before the next box";
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(host_->keys[static_cast<std::size_t>(k)]->child(0)->active_self());
      EXPECT_TRUE(shown(slicing_->img_key[static_cast<std::size_t>(k)]));
      EXPECT_TRUE(shown(c.keys[static_cast<std::size_t>(k)]));
    }
    EXPECT_FALSE(shown(c.btn_close));
    EXPECT_FALSE(c.isCloseEnabled);
    EXPECT_TRUE(shown(c.pickBox));
    open(next_closed());
    // One key has been spent since the refill, so 2 are left. Paying the reward again would lift
    // the count back up.
    ChestPanel::action_RewardWatchAd();  // the same reward once more
    EXPECT_EQ(main_.shared->KEYS_COLLECTED, 2) << "a reward pays once";
    for (int n = 0; n < 2; ++n) open(next_closed());
  }
  EXPECT_EQ(c.total_opened, 9);
  EXPECT_FALSE(shown(c.btn_moreKeys)) << "not after the ninth box";
  EXPECT_TRUE(shown(c.btn_close));
  EXPECT_EQ(events("rvImpression", "GetMoreKeys"), 2);
  EXPECT_EQ(events("rvClicked", "GetMoreKeys"), 2);
  EXPECT_EQ(events("rvWatched", "GetMoreKeys"), 2);
}

TEST_F(ChestTest, WithoutAVideoOnlyTheCloseButtonIsOfferedAndAFailedVideoChangesNothing) {
  for (bool ready : {false, true}) {
    SCOPED_TRACE(ready ? "video ready but not rewarded" : "no video");
    stand_ins::NativeSettings settings;
    settings.rewarded.ready = ready;
    // The video can be shown but ends without its reward, which separates a watched video from an
    // earned one.
    settings.rewarded.reward = false;
    build(settings);
    show_chest();
    for (int n = 0; n < 3; ++n) open(coin_box(0));
    EXPECT_EQ(shown(chest_->btn_moreKeys), ready);
    EXPECT_TRUE(shown(chest_->btn_close));
    if (ready) {
      chest_->GetMoreKeys();
      engine().run_frames(6);
      EXPECT_EQ(main_.shared->KEYS_COLLECTED, 0);
      EXPECT_FALSE(shown(chest_->btn_moreKeys));
      EXPECT_TRUE(chest_->isCloseEnabled);
    }
  }
}

TEST_F(ChestTest, TheChestClosesThroughTheWindowStackOnlyOnceItsKeysHaveRunOut) {
  build();
  show_chest();
  finger_->press_back();
  engine().run_frames(2);
  EXPECT_EQ(WindowManager::Top(), window_.get()) << "the back key waits for the keys to run out";
  for (int n = 0; n < 3; ++n) open(coin_box(0));
  chest_->btn_close->get_component<engine::Button>()->click();
  EXPECT_FALSE(window_->active_self());
  EXPECT_EQ(WindowManager::Top(), host_->results.get()) << "the results panel is on top again";
  EXPECT_FALSE(WindowManager::IsOpen(window_.get()));

  // The back key takes the same way out.
  show_chest();
  for (int n = 0; n < 3; ++n) open(coin_box(0));
  finger_->press_back();
  engine().run_frames(2);
  EXPECT_FALSE(window_->active_self());
  EXPECT_EQ(WindowManager::Top(), host_->results.get());
}

TEST_F(ChestTest, TheBoxLookAlternatesAcrossTheWholeGame) {
  build();
  std::vector<std::string> firsts;
  for (int chest = 0; chest < 3; ++chest) {
    show_chest();
    for (int i = 1; i < 9; ++i) EXPECT_NE(box(i).tag(), box(i - 1).tag());
    firsts.push_back(box(0).tag());
    WindowManager::RemoveWindow();
    WindowManager::RemoveWindow();
  }
  // The alternation carries on from one chest to the next. Nine is an odd number, so a chest ends
  // with the look it began with and the next one begins with the other.
  EXPECT_EQ(firsts, (std::vector<std::string>{chest_content::kBox2, chest_content::kBox, chest_content::kBox2}));
}

TEST_F(ChestTest, WithTheFirstVideoSwitchTheKnifeComesFromTheFirstBoxAfterTheFirstRefill) {
  build();
  main_.shared->firstRV = true;
  show_chest();
  ChestPanel& c = *chest_;
  const int n = c.current_special_knife;
  // Three boxes, never the filled top prize: all pay coins.
  std::vector<int> order;
  // The top prize box is left out, so the boxes opened before and right after the video are all
  // ones that were filled with coins.
  for (int i = 0; i < 9; ++i)
    if (i != c.top_price_index) order.push_back(i);
  const int coins = main_.shared->CURRENCY;
  for (int k = 0; k < 3; ++k) open(order[static_cast<std::size_t>(k)]);
  EXPECT_GT(main_.shared->CURRENCY, coins);
  c.GetMoreKeys();
  engine().run_frames(6);
  EXPECT_TRUE(c.rewardSucess);
  open(order[3]);
  EXPECT_EQ(main_.shared->SELECTED_KNIFE, n + 9) << "the first box after the video";
  EXPECT_EQ(c.firstRewardVideo, 2);
  const int before = main_.shared->CURRENCY;
  // The refill gave three keys and one has been spent, so there is still a key for this box.
  open(c.top_price_index);
  EXPECT_GT(main_.shared->CURRENCY, before) << "the filled top prize then pays coins";
}

TEST_F(ChestTest, ACoinFlightWhoseBoxHasGoneSendsNoCoins) {
  build();
  show_chest();
  open(coin_box(0));
  const int coins = main_.shared->CURRENCY;
  WindowManager::RemoveWindow();
  // The coins of an opened box leave some frames after the click. Closing and refilling within
  // that time takes away the box they would start from, and the pending flight has to notice this.
  show_chest();  // a new filling replaces the boxes before the flight starts
  engine().run_frames(60);
  EXPECT_TRUE(host_->moving_coins.empty());
  EXPECT_EQ(main_.shared->CURRENCY, coins) << "the box paid when it was opened";
}

TEST_F(ChestTest, CardControlsSetTheSharedFlags) {
  build();
  Card* card = engine().create_object("Card")->add_component<Card>();
  // The methods are called by their name as text, so renaming one would not fail at compile time.
  card->call_method("OpenCard");
  card->call_method("OpenChest");
  EXPECT_TRUE(main_.shared->IS_CARD_OPEN);
  EXPECT_TRUE(main_.shared->IS_CHEST_OPEN);
}

}  // namespace
