// The knife store on a panel built with the store switch off: the first purchase, later
// purchases at rising prices in both families, a full family, repeated taps during the pick,
// the pick cut short by hiding the panel or ending the process, and free coins for a video.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/ui/selectable.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/level/GameManager.h"
#include "game/level/GameManagerContent.h"
#include "game/store/KnifePanelContent.h"
#include "game/store/KnifeSelection.h"
#include "game/windows/WindowManager.h"
#include "tests/game/game_test_support.h"

using engine::Object;
using Game::StoragePrefs;

namespace {

// Buys and selects knives by calling the store component's methods on a panel built in code, with
// time moved on by hand. A purchase changes both the shared state and the stored keys, so tests
// read both. Opening the panel builds its pages from the stored keys, which is why tests write
// those keys before open(), and finish_pick() has to run before the selection of a drawn knife can
// be read. After restart() a test must call build() again, because the scene pointers belong to
// the run that ended.
class KnifeStoreTest : public game_test::GameScene {
 protected:
  void SetUp() override {
    GameScene::SetUp();
    build();
  }

  // The panel with the store switch off; the panel is not shown yet.
  void build() {
    // A static reset, needed because build() runs again after restart() within the same process.
    WindowManager::Reset();
    parts = create_main_scene();
    s = parts.shared.get();
    // Switched off before the panel is built below, so that the panel is laid out for that
    // setting.
    s->store = false;
    wm = engine().create_object("WindowManager")->add_component<WindowManager>();
    gm = game_manager_content::build({engine().create_object("Canvas"), engine().create_object("Main Camera"),
                                      engine().create_object("KNIFE2")});
    // The two managers refer to each other and the shared state refers to the game manager; all
    // three links are in place before the panel is built.
    gm->windowManager = wm;
    wm->gameManager = engine::Ref<engine::Component>(gm);
    s->gameManager = gm;
    store = knife_panel_content::build(*gm);
    engine().run_frames(2);  // the service layer reports its videos
  }

  void open() {
    gm->OpenKnifePanel();
    engine().run_frames(1);
  }
  // UpdateCurrency takes a change and not a balance, so the difference is passed: going from 20
  // coins to 50 adds 30.
  void set_coins(int coins) { s->UpdateCurrency(coins - s->CURRENCY); }
  // Outlasts the pick, which is still running 0.3 s after a purchase.
  void finish_pick() { engine().run_seconds(1.2); }
  bool owns(const std::vector<int>& list, int n) { return std::find(list.begin(), list.end(), n) != list.end(); }
  Object* unlock() { return gm->knifePanel->find_child("btn_unlock"); }
  bool interactable(Object* o) { return o->get_component<engine::Selectable>()->interactable(); }

  game_test::MainSceneParts parts;
  SingletonClass* s = nullptr;
  WindowManager* wm = nullptr;
  GameManager* gm = nullptr;
  KnifeSelection* store = nullptr;
};

TEST_F(KnifeStoreTest, OpeningBuildsTheRegularAndSpecialPagesFromTheStoredKeys) {
  StoragePrefs::SetInt("knife3", 1);
  StoragePrefs::SetInt("special_knife2", 1);
  open();
  ASSERT_EQ(store->scrollView->page_count(), 2);
  ASSERT_EQ(store->panels_list.size(), 2u);
  Object* owned = store->BoxOf(3);
  ASSERT_NE(owned, nullptr);
  // Box children go by position: 0 holds the knife's picture and shows when it is owned, 1 is the
  // selection mark and 2 the lock.
  EXPECT_TRUE(owned->child(0)->active_self());
  EXPECT_FALSE(owned->child(2)->active_self());
  EXPECT_EQ(owned->child(0)->child(0)->get_component<engine::Image>()->sprite_name(), "knife3");
  EXPECT_FALSE(store->BoxOf(4)->child(0)->active_self());
  EXPECT_TRUE(store->BoxOf(4)->child(2)->active_self());
  // Special knives are numbered after the nine regular ones, so number 2 is box 9 + 2 = 11.
  EXPECT_TRUE(store->BoxOf(11)->child(0)->active_self()) << "special knife 2 is knife 11";
  EXPECT_EQ(store->BoxOf(19), nullptr) << "the second family has no page with the store off";
  EXPECT_TRUE(interactable(store->btn_next.get()));
  EXPECT_FALSE(interactable(store->btn_prev.get()));
  // Reopening rebuilds rather than adds.
  wm->CloseMe(gm->knifePanel.get());
  open();
  EXPECT_EQ(store->scrollView->page_count(), 2);
}

TEST_F(KnifeStoreTest, TheFirstPurchaseCostsTheStoredPriceAndLandsOnKnifeFive) {
  set_coins(50);  // exactly the first price
  open();
  EXPECT_TRUE(interactable(unlock()));
  store->UnlockKnife();
  EXPECT_EQ(s->CURRENCY, 0);
  EXPECT_EQ(s->KNIFE_COST, 100);
  EXPECT_EQ(StoragePrefs::GetInt("knife_cost", 0), 100);
  // Owned from the moment it is paid for.
  EXPECT_EQ(StoragePrefs::GetInt("knife5", 0), 1);
  EXPECT_TRUE(owns(s->unlocked_knifes, 5));
  EXPECT_TRUE(store->is_unlocking);
  EXPECT_FALSE(interactable(unlock()));
  EXPECT_TRUE(unlock()->child(3)->active_self()) << "too few coins for the next one";
  finish_pick();
  EXPECT_FALSE(store->is_unlocking);
  EXPECT_EQ(s->SELECTED_KNIFE, 5);
  EXPECT_EQ(StoragePrefs::GetInt("selected_knife", 0), 5);
  EXPECT_EQ(StoragePrefs::GetInt("isFirstKnife", 0), 1);
  Object* box = store->BoxOf(5);
  EXPECT_TRUE(box->child(1)->active_self()) << "selection mark";
  EXPECT_FALSE(box->child(2)->active_self()) << "lock";
  EXPECT_TRUE(box->get_component<engine::Animator>()->get_bool("flip"));
  // Model children count from 0 and knives from 1, so knife 5 is child 4.
  EXPECT_TRUE(store->knife_model->child(4)->active_self());
  EXPECT_EQ(store->openedKnifeNo, 5);
  // The price survives a restart.
  restart();
  build();
  EXPECT_EQ(s->KNIFE_COST, 100);
  EXPECT_TRUE(owns(s->unlocked_knifes, 5));
}

TEST_F(KnifeStoreTest, LaterPurchasesRiseByFiftyInBothFamiliesAndNeverRepeatAKnife) {
  struct Family {
    const char* name;
    // Pointers to members let one loop run both families: each row names the buy method, the owned
    // list, the price field and the values they start from.
    void (KnifeSelection::*buy)();
    std::vector<int> SingletonClass::*owned;
    int SingletonClass::*price;
    int firstPrice;
    int firstNumber;
  } families[] = {
      {"regular", &KnifeSelection::UnlockKnife, &SingletonClass::unlocked_knifes, &SingletonClass::KNIFE_COST, 50, 1},
      {"second", &KnifeSelection::UnlockKnifeNewStoreKnife, &SingletonClass::unlocked_knifesNewStoreKnife,
       &SingletonClass::KNIFE_COSTNewStoreKnife, 100, 19},
  };
  set_coins(100000);
  open();
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    const std::size_t owned_before = (s->*f.owned).size();
    for (int k = 0; k < 4; ++k) {
      const int coins = s->CURRENCY;
      // The four prices are 50, 100, 150 and 200 for the regular family and 100 to 250 for the
      // second, which leaves 300 as the second family's next price.
      const int price = f.firstPrice + 50 * k;
      EXPECT_EQ(s->*f.price, price);
      (store->*f.buy)();
      // The pick has to end before the next round, since a purchase tried during it is ignored.
      finish_pick();
      EXPECT_EQ(s->CURRENCY, coins - price);
      EXPECT_EQ((s->*f.owned).size(), owned_before + k + 1);
      const int won = (s->*f.owned).back();
      EXPECT_EQ(std::count((s->*f.owned).begin(), (s->*f.owned).end(), won), 1);
      // Only the first purchase has a fixed result; for later ones the test checks just that the
      // number is new to the list.
      if (k == 0) {
        EXPECT_EQ(won, 5);
      }
      // The owned list holds numbers within the family, while SELECTED_KNIFE counts across all
      // knives: knife 5 of the second family is 19 - 1 + 5 = 23.
      EXPECT_EQ(s->SELECTED_KNIFE, f.firstNumber - 1 + won);
    }
  }
  EXPECT_EQ(StoragePrefs::GetInt("KNIFE_COSTNewStoreKnife", 0), 300);
  EXPECT_EQ(StoragePrefs::GetInt("isFirstRareKnife", 0), 1);
}

TEST_F(KnifeStoreTest, EightOwnedGrantsTheLastAtOnceAndAFullFamilyChargesNothing) {
  for (int n = 1; n <= 9; ++n) {
    if (n == 7) continue;  // knife 7 stays to be bought
    StoragePrefs::SetInt("knife" + std::to_string(n), 1);
    // The key and the list are kept in step by hand. A knife already listed is skipped, because a
    // duplicate would spoil the final count of 9.
    if (!owns(s->unlocked_knifes, n)) s->unlocked_knifes.push_back(n);
  }
  set_coins(1000);
  open();
  // With eight of nine owned there is nothing to draw, so the purchase completes inside this call
  // and finish_pick() is not needed.
  store->UnlockKnife();
  EXPECT_FALSE(store->is_unlocking) << "no pick animation";
  EXPECT_EQ(s->SELECTED_KNIFE, 7);
  EXPECT_EQ(StoragePrefs::GetInt("knife7", 0), 1);
  EXPECT_EQ(s->CURRENCY, 950);
  // The 950 coins left would cover the next price of 100; the button is off because the family is
  // full.
  EXPECT_FALSE(interactable(unlock()));
  EXPECT_TRUE(unlock()->child(3)->active_self());

  log().clear();
  // A direct call gets past the disabled button, so the method itself has to refuse before it
  // takes coins or raises the price.
  store->UnlockKnife();
  EXPECT_EQ(s->CURRENCY, 950);
  EXPECT_EQ(s->KNIFE_COST, 100);
  EXPECT_EQ(s->unlocked_knifes.size(), 9u);
  EXPECT_TRUE(log().contains("KnifeSelection: every knife of this family is owned; nothing was charged"));
}

TEST_F(KnifeStoreTest, TheFirstPurchaseSkipsKnifeFiveWhenItIsOwned) {
  StoragePrefs::SetInt("knife5", 1);
  s->unlocked_knifes.push_back(5);
  set_coins(50);
  open();
  store->UnlockKnife();
  finish_pick();
  // One knife is owned from the start, knife 5 was added by hand and the purchase adds a third.
  // Which one that is stays open, so only the two owned numbers are ruled out.
  EXPECT_EQ(s->unlocked_knifes.size(), 3u);
  EXPECT_NE(s->unlocked_knifes.back(), 5);
  EXPECT_NE(s->unlocked_knifes.back(), 1);
}

TEST_F(KnifeStoreTest, TapsDuringThePickBuyOnlyOnce) {
  set_coins(1000);
  open();
  store->UnlockKnife();
  engine().run_seconds(0.2);
  store->UnlockKnife();
  // The running pick blocks the other family too, so neither call takes coins or grants a knife.
  store->UnlockKnifeNewStoreKnife();
  finish_pick();
  EXPECT_EQ(s->CURRENCY, 950);
  EXPECT_EQ(s->unlocked_knifes.size(), 2u);
  EXPECT_TRUE(s->unlocked_knifesNewStoreKnife.empty());
}

TEST_F(KnifeStoreTest, APickCutShortStillLeavesTheKnifeThatWasPaidFor) {
  set_coins(60);
  open();
  store->UnlockKnife();
  engine().run_seconds(0.3);
  wm->CloseMe(gm->knifePanel.get());  // hidden during the pick
  // No time passes between hiding the panel and these checks: closing it settles the pick at once.
  EXPECT_FALSE(store->is_unlocking);
  EXPECT_EQ(s->SELECTED_KNIFE, 5);
  open();
  EXPECT_FALSE(store->BoxOf(5)->child(2)->active_self()) << "shown as owned";
  store->UnlockKnife();  // too few coins left
  EXPECT_EQ(s->CURRENCY, 10);

  // The process ends during a pick: the coins and the knife are stored together.
  set_coins(100);
  store->UnlockKnife();
  engine().run_seconds(0.2);
  ASSERT_TRUE(store->is_unlocking);
  // Read before the restart, because s points into the run that is about to end; the number was
  // drawn, so it cannot be written as a constant.
  const int bought = s->unlocked_knifes.back();
  restart();
  build();
  EXPECT_EQ(s->CURRENCY, 0);
  EXPECT_TRUE(owns(s->unlocked_knifes, bought));
  // Two purchases were made in all, taking the price from 50 to 100 and then to 150.
  EXPECT_EQ(s->KNIFE_COST, 150);
}

TEST_F(KnifeStoreTest, GetMoreCoinPaysOneHundredOnlyForAWatchedVideo) {
  for (const bool reward : {true, false}) {
    SCOPED_TRACE(reward);
    stand_ins::NativeSettings settings;
    settings.rewarded.reward = reward;
    restart(settings);
    build();
    // With 20 coins the first price of 50 is out of reach, and with 20 + 100 = 120 it is not, so
    // the button tells the two outcomes apart.
    set_coins(20);
    open();
    EXPECT_FALSE(interactable(unlock()));
    store->GetMoreCoin();
    engine().run_seconds(1.0);
    EXPECT_EQ(s->CURRENCY, reward ? 120 : 20);
    EXPECT_EQ(interactable(unlock()), reward) << "the buy rule follows the new balance";
  }
}

TEST_F(KnifeStoreTest, SelectKnifeAndTheCardRevealStayWithinTheKnives) {
  StoragePrefs::SetInt("knife2", 1);
  open();
  // SelectKnife is given the picture inside the box, not the box itself.
  store->SelectKnife(store->BoxOf(2)->child(0));
  EXPECT_EQ(s->SELECTED_KNIFE, 2);
  EXPECT_TRUE(store->BoxOf(2)->child(1)->active_self());
  store->SelectKnife(store->BoxOf(1)->child(0));
  EXPECT_FALSE(store->BoxOf(2)->child(1)->active_self()) << "one selection mark";
  EXPECT_FALSE(store->knife_model->child(1)->active_self());
  EXPECT_TRUE(store->knife_model->child(0)->active_self());
  // A card opened with no knife won yet reveals nothing.
  store->openedKnifeNo = 0;
  s->IS_CARD_OPEN = true;
  // The flag is picked up in a frame update, not when it is set, and it is cleared even if there
  // is no knife to reveal.
  engine().run_frames(1);
  EXPECT_FALSE(s->IS_CARD_OPEN);
  store->openedKnifeNo = 4;
  s->IS_CARD_OPEN = true;
  engine().run_frames(1);
  EXPECT_TRUE(store->BoxOf(4)->child(0)->active_self());
}

TEST_F(KnifeStoreTest, PageButtonsSwitchBetweenTheTwoPages) {
  open();
  store->btn_next->get_component<engine::Button>()->click();  // the view pages on
  EXPECT_EQ(store->scrollView->current_page(), 1);
  EXPECT_EQ(store->current_screen, 1);
  // The unlock button is hidden on the second page and must come back with the first.
  EXPECT_FALSE(unlock()->active_self());
  EXPECT_TRUE(interactable(store->btn_prev.get()));
  store->btn_prev->get_component<engine::Button>()->click();  // the view pages back
  EXPECT_EQ(store->current_screen, 0);
  EXPECT_TRUE(unlock()->active_self());
  // Called directly, without a click: the tab left behind takes the disabled colour, and the
  // chosen one is checked by its full alpha.
  store->OnPanleSwitch(1);
  EXPECT_EQ(store->switchPanle_btn[0]->object().child(0)->get_component<engine::Image>()->color(), store->dissableCol);
  EXPECT_EQ(store->switchPanle_btn[1]->object().child(0)->get_component<engine::Image>()->color().a, 1.0f);
}

}  // namespace
