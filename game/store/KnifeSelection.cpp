/*
 * Runs the knife store panel: it builds pages of boxes from stored ownership, sells random knives
 * from two families, and keeps the selection and its preview model in step. Enabling the panel
 * rebuilds the pages through Opening; a buy button leads to Purchase, which charges and stores the
 * prize at once and leaves RandomPick to show it. Prices, ownership and selection live in the
 * shared SingletonClass and are also written to StoragePrefs. A knife has an index within its
 * family and a number across the store, and that number is the name of its box's icon, by which
 * BoxOf and SelectKnife work.
 */
#include "game/store/KnifeSelection.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include "engine/anim/animator.h"
#include "engine/core/resources.h"
#include "engine/support/log.h"
#include "engine/support/random.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/SingletonClass.h"
#include "game/level/GameManager.h"
#include "publisher_bridge/QVPManager.h"

using engine::Object;
using Game::StoragePrefs;

// Static, so shared by all instances; Opening replaces both, which leaves them pointing at the
// panel opened last.
std::function<void()> KnifeSelection::action_RewardWatchAd;
std::function<void()> KnifeSelection::action_FailedRewardWatchAd;

namespace {

constexpr const char* kLogPrefix = "KnifeSelection: ";
constexpr const char* kCoinPlacement = "GetMoreCoin";

SingletonClass* shared() { return SingletonClass::instance.get(); }
QVPManager* facade() { return QVPManager::Instance.get(); }

void set_active(Object* o, bool on) {
  if (o) o->set_active(on);
}
// A missing object or too few children is not an error: a button without the mark child is simply
// left as it is.
void set_child_active(Object* o, int index, bool on) {
  if (o && index < o->child_count()) o->child(index)->set_active(on);
}
void set_interactable(Object* o, bool on) {
  if (!o) return;
  if (auto* b = o->get_component<engine::Selectable>()) b->set_interactable(on);
}
bool owns(const std::vector<int>& owned, int n) { return std::find(owned.begin(), owned.end(), n) != owned.end(); }

void send(std::string_view event) {
  if (SingletonClass* s = shared()) s->SendAnalyticsEvent(event, kCoinPlacement, false);
}

}  // namespace

// What a store family keeps where: page 0 sells the regular knives, page 1 the second family.
struct KnifeSelection::Family {
  int firstNumber;            // knife number of family index 1
  const char* ownedKey;       // stored "owned" key, followed by the family index
  const char* priceKey;       // stored price
  const char* firstKey;       // stored first-purchase flag
  // Pointers to members, applied as s->*f.owned, let one purchase path read and change either
  // family's fields in the shared object.
  std::vector<int> SingletonClass::*owned;
  int SingletonClass::*price;
  bool SingletonClass::*first;
};

// Panel 0 is the regular family and any other value gives the second. The store number is
// firstNumber - 1 + index, so index 3 is knife 3 in the regular family and knife 21 in the second.
const KnifeSelection::Family& KnifeSelection::family(int panel) {
  static const Family regular{1, "knife", "knife_cost", "isFirstKnife", &SingletonClass::unlocked_knifes,
                              &SingletonClass::KNIFE_COST, &SingletonClass::isFirstKnife};
  static const Family second{19, "knifeNewStoreKnife", "KNIFE_COSTNewStoreKnife", "isFirstRareKnife",
                             &SingletonClass::unlocked_knifesNewStoreKnife, &SingletonClass::KNIFE_COSTNewStoreKnife,
                             &SingletonClass::isFirstRareKnife};
  return panel == 0 ? regular : second;
}

KnifeSelection::KnifeSelection() {
  // Sized up front because the panel builder assigns sprites by index and does not append them.
  knifes.resize(kBoxesPerPage);
  register_method("UnlockKnife", &KnifeSelection::UnlockKnife);
  register_method("UnlockKnifeNewStoreKnife", &KnifeSelection::UnlockKnifeNewStoreKnife);
  register_method("OnPanleSwitch", &KnifeSelection::OnPanleSwitch);
  register_method("CheckButton", &KnifeSelection::CheckButton);
  register_method("PanelChanged", &KnifeSelection::PanelChanged);
  register_method("GetMoreCoin", &KnifeSelection::GetMoreCoin);
  register_method("Next", &KnifeSelection::Next);
  register_method("Prev", &KnifeSelection::Prev);
}

// ---- opening ----------------------------------------------------------------------------------

void KnifeSelection::on_enable() { Opening(); }

// Without this, hiding the panel in the middle of the animation could leave is_unlocking set, and
// Purchase would then refuse further purchases.
void KnifeSelection::on_disable() {
  // The knife is already stored; a hidden panel ends the pick with it selected.
  if (is_unlocking) FinishPick();
}

// Rebuilds the panel from scratch on each enable, so the boxes reflect what is stored now. The
// store switch picks between two layouts: arrows and two pages, or page buttons, free coins and
// three pages.
void KnifeSelection::Opening() {
  engine::Ref<KnifeSelection> self = this;
  action_RewardWatchAd = [self] {
    if (KnifeSelection* k = self.get()) k->SuccessGetCoinReward();
  };
  action_FailedRewardWatchAd = [self] {
    if (KnifeSelection* k = self.get()) k->FailedGetCoinReward();
  };
  current_screen = 0;

  if (engine::PagedScrollView* view = scrollView.get()) view->remove_all_pages();
  // Cleared together with the view's pages, since BoxOf searches this list and should meet only
  // boxes of the new pages.
  panels_list.clear();

  SingletonClass* s = shared();
  GameManager* gm = gameManager.get();
  const bool store = s && s->store;
  if (!store) {
    set_active(btn_prev.get(), true);
    set_active(btn_next.get(), true);
    set_active(RegularBuyButton(), true);
  } else {
    set_active(freecoin_btn.get(), true);
    RefreshFreeCoinButton();
    set_active(unlockNewKnife_btn.get(), false);
    OnPanleSwitch(0);
    send("rvImpression");
  }

  BuildPage(0, 1, "knife", &knifes);
  ApplyBuyRule(0);
  if (engine::Text* t = txt_unlockKnifePrice.get(); t && s) t->set_text(std::to_string(s->KNIFE_COST));
  if (!store) {
    // The special knives keep numbers from 10 up in both layouts; with the store on they merely
    // move to page 2 to make room for the second family, numbered from 19. A stored selection
    // therefore means the same knife either way.
    BuildPage(1, 10, "special_knife", gm ? &gm->special_knifes : nullptr);
  } else {
    BuildPage(1, 19, "knifeNewStoreKnife", gm ? &gm->rare_knifes : nullptr);
    if (engine::Text* t = txt_unlockKnifePriceNewStoreKnife.get(); t && s) t->set_text(std::to_string(s->KNIFE_COSTNewStoreKnife));
    ApplyBuyRule(1);
    BuildPage(2, 10, "special_knife", gm ? &gm->special_knifes : nullptr);
  }

  current_screen = 0;
  if (!store) {
    // The panel opens on the first page, so forward is the only direction that leads anywhere.
    set_interactable(btn_next.get(), true);
    set_interactable(btn_prev.get(), false);
  }
  set_active(RegularBuyButton(), true);
}

Object* KnifeSelection::BuildPage(int index, int firstNumber, const char* ownedKey,
                                  const std::vector<std::shared_ptr<const engine::Sprite>>* sprites) {
  Object* page = nullptr;
  // The view creates the page from the template; a null result is logged and ends this page, and
  // the other pages are still built.
  if (engine::PagedScrollView* view = scrollView.get()) page = view->add_page(pageTemplate, index);
  if (!page) {
    engine::log::error(std::string(kLogPrefix) + "cannot build a page from \"" + pageTemplate + "\"");
    return nullptr;
  }
  panels_list.push_back(page);
  engine::Ref<KnifeSelection> self = this;
  for (int n = 1; n <= kBoxesPerPage; ++n) {
    Object* box = engine::Resources::instantiate(boxTemplate, page);
    // Checked before any child is used by index. A wrong template would fail for each box alike,
    // so the page is returned as far as it got.
    if (!box || box->child_count() <= kBoxHighlight) {
      engine::log::error(std::string(kLogPrefix) + "the box template \"" + boxTemplate + "\" lacks its four children");
      return page;
    }
    Object* icon = box->child(kBoxIcon);
    // The name carries the store number while the stored key uses the family index: with
    // firstNumber 19 and n = 3 the icon is "21" and the key is "knifeNewStoreKnife3".
    icon->set_name(std::to_string(firstNumber - 1 + n));
    // A box without a sprite stays locked even if storage marks its knife as owned, which also
    // covers a missing sprite list.
    const bool within = sprites && n <= static_cast<int>(sprites->size());
    if (within && StoragePrefs::GetInt(ownedKey + std::to_string(n), 0) == 1) {
      if (auto* image = icon->child_count() > 0 ? icon->child(0)->get_component<engine::Image>() : nullptr)
        image->set_sprite((*sprites)[static_cast<std::size_t>(n - 1)]);
      icon->set_active(true);
      box->child(kBoxLock)->set_active(false);
    } else {
      icon->set_active(false);
      box->child(kBoxLock)->set_active(true);
    }
    if (auto* button = icon->get_component<engine::Button>()) {
      engine::Ref<Object> icon_ref = icon;
      button->on_click().add([self, icon_ref] {
        KnifeSelection* k = self.get();
        if (k && icon_ref) k->SelectKnife(icon_ref.get());
      });
    }
  }
  return page;
}

// ---- page controls ----------------------------------------------------------------------------

void KnifeSelection::OnPanleSwitch(int page) {
  for (std::size_t i = 0; i < switchPanle_btn.size(); ++i) {
    engine::Button* b = switchPanle_btn[i].get();
    if (!b || b->object().child_count() == 0) continue;
    auto* image = b->object().child(0)->get_component<engine::Image>();
    if (!image) continue;
    // The chosen page's button keeps its present red, green and blue and becomes opaque; the
    // others take dissableCol whole.
    if (static_cast<int>(i) == page) {
      engine::Color c = image->color();
      c.a = 1.0f;
      image->set_color(c);
    } else {
      image->set_color(dissableCol);
    }
  }
}

// Flips current_screen between 0 and 1 instead of asking the view for its page, so it has to run
// exactly once per page change. Any other value is left alone.
void KnifeSelection::CheckButton() {
  if (current_screen == 1) {
    current_screen = 0;
    set_interactable(btn_next.get(), true);
    set_interactable(btn_prev.get(), false);
    set_active(RegularBuyButton(), true);
  } else if (current_screen == 0) {
    current_screen = 1;
    set_interactable(btn_prev.get(), true);
    set_interactable(btn_next.get(), false);
    set_active(RegularBuyButton(), false);
  }
}

// ---- purchase ---------------------------------------------------------------------------------

Object* KnifeSelection::RegularBuyButton() const { return object().find_child("btn_unlock"); }

// Enables a buy button when its price is covered and the family is not complete, and shows the
// mark in the opposite case. It has to run after each change to coins, price or ownership; a
// missing button is skipped.
void KnifeSelection::ApplyBuyRule(int panel) {
  SingletonClass* s = shared();
  Object* button = panel == 0 ? RegularBuyButton() : unlockNewKnife_btn.get();
  if (!s || !button) return;
  const Family& f = family(panel);
  const int price = s->*f.price;
  bool can_buy = s->CURRENCY >= price;
  bool mark = s->CURRENCY < price;
  if ((s->*f.owned).size() >= static_cast<std::size_t>(kBoxesPerPage)) {
    can_buy = false;
    mark = true;
  }
  set_interactable(button, can_buy);
  set_child_active(button, kBuyMarkChild, mark);
}

void KnifeSelection::UnlockKnife() { Purchase(0); }
void KnifeSelection::UnlockKnifeNewStoreKnife() { Purchase(1); }

// Sells one knife of the family. The draw comes before the charge, so a complete family costs
// nothing, and is_unlocking blocks a second purchase until the first has been shown.
void KnifeSelection::Purchase(int panel) {
  panleNo = panel;
  SingletonClass* s = shared();
  const Family& f = family(panel);
  if (s && !is_unlocking && s->CURRENCY >= s->*f.price) {
    std::vector<int> candidates = DrawCandidates(panel);
    if (candidates.empty()) {
      engine::log::info(std::string(kLogPrefix) + "every knife of this family is owned; nothing was charged");
    } else {
      is_unlocking = true;
      // The old price must be charged before it is raised: at a price of 500, the player pays 500
      // and 500 + kPriceStep is stored for the next purchase.
      s->UpdateCurrency(-(s->*f.price));
      s->*f.price += kPriceStep;
      StoragePrefs::SetInt(f.priceKey, s->*f.price);
      // The prize is the knife's from now on, whatever becomes of the animation.
      const int prize = candidates.back();
      (s->*f.owned).push_back(prize);
      StoragePrefs::SetInt(f.ownedKey + std::to_string(prize), 1);
      // Remembered as a store number so that FinishPick can complete the reveal without the
      // routine; index 3 of the second family gives 19 - 1 + 3 = 21.
      pending_number_ = f.firstNumber - 1 + prize;
      const bool animated = candidates.size() > 1;
      pick_ = start_routine(RandomPick(panel, std::move(candidates), animated));
      engine::Text* price_text = panel == 0 ? txt_unlockKnifePrice.get() : txt_unlockKnifePriceNewStoreKnife.get();
      if (price_text) price_text->set_text(std::to_string(s->*f.price));
      ApplyBuyRule(panel);
    }
  }
  // Both families draw on the same coins, so a purchase in one can put the other out of reach.
  ApplyBuyRule(panel == 0 ? 1 : 0);
}

// The highlighted candidates, the prize last: six with the pick animation while fewer than
// eight knives are owned (the first purchase lands on knife 5 unless it is owned), else the
// lowest knife not owned; none when every knife is owned.
std::vector<int> KnifeSelection::DrawCandidates(int panel) {
  // Used without a null check; Purchase has already made sure that the shared object exists.
  SingletonClass* s = shared();
  const Family& f = family(panel);
  const std::vector<int>& owned = s->*f.owned;
  std::vector<int> candidates;
  int lowest_free = 0;
  for (int n = 1; n <= kBoxesPerPage && lowest_free == 0; ++n)
    if (!owns(owned, n)) lowest_free = n;
  if (lowest_free == 0) return candidates;
  // This early return also keeps the loop below finite: with a single free knife left, the second
  // draw could never differ from the first.
  if (owned.size() >= 8) {
    candidates.push_back(lowest_free);
    return candidates;
  }
  int previous = 0;
  for (int i = 0; i < 6; ++i) {
    // The flag is set when the last place is fixed to 5, so this happens once per family. If 5 is
    // owned already, the draw stays random and the flag stays unset.
    if (i == 5 && !(s->*f.first) && !owns(owned, 5)) {
      s->*f.first = true;
      StoragePrefs::SetInt(f.firstKey, 1);
      candidates.push_back(5);
      continue;
    }
    int n = 0;
    // Skips owned knives and an immediate repeat, so the highlight visibly moves between random
    // draws; a number may still come back later in the sequence.
    do n = engine::Random::range_int(1, kBoxesPerPage + 1);
    while (owns(owned, n) || n == previous);
    previous = n;
    candidates.push_back(n);
  }
  return candidates;
}

// Highlights the candidates one after another and then reveals the last. The list is taken by
// value because the routine goes on across waits after Purchase has returned.
engine::Routine KnifeSelection::RandomPick(int panel, std::vector<int> candidates, bool animated) {
  const int first = family(panel).firstNumber - 1;
  if (animated) {
    for (int candidate : candidates) {
      Object* box = BoxOf(first + candidate);
      set_child_active(box, kBoxHighlight, true);
      co_yield engine::WaitSeconds{kPickStepSeconds};
      // The box is looked up again after the wait instead of reusing the earlier pointer, which
      // may no longer be valid by then.
      set_child_active(BoxOf(first + candidate), kBoxHighlight, false);
    }
  }
  // Dropped before the reveal, so that a FinishPick set off from within it would not try to stop
  // the routine it is running in.
  pick_ = {};
  GrantShown(panel, candidates.back(), animated);
  is_unlocking = false;
}

// Cuts the animation short and shows the prize without sound. Family and index are worked back
// from the store number: 21 is above 18, so it is panel 1 and index 21 - 19 + 1 = 3.
void KnifeSelection::FinishPick() {
  if (pick_) stop_routine(pick_);
  pick_ = {};
  const int panel = pending_number_ > 18 ? 1 : 0;
  GrantShown(panel, pending_number_ - family(panel).firstNumber + 1, false);
  is_unlocking = false;
}

// Shows the bought knife on its box (when the page is built) and selects it.
void KnifeSelection::GrantShown(int panel, int familyIndex, bool withSound) {
  openedKnifeNo = familyIndex;
  SingletonClass* s = shared();
  if (withSound && s && !s->IS_SOUND_OFF)
    if (engine::AudioSource* a = audioSource.get()) a->play_one_shot(audioClip_knife_unlock);
  const int number = family(panel).firstNumber - 1 + familyIndex;
  Object* box = BoxOf(number);
  if (box) {
    box->child(kBoxHighlight)->set_active(true);
    if (auto* animator = box->get_component<engine::Animator>()) animator->set_bool("flip", true);
    // Only the lock goes here; the icon with the knife's picture appears when update sees
    // IS_CARD_OPEN.
    box->child(kBoxLock)->set_active(false);
  }
  SelectNumber(number, box);
}

// ---- selection --------------------------------------------------------------------------------

Object* KnifeSelection::BoxOf(int number) const {
  const std::string name = std::to_string(number);
  // Searches the built pages and returns null if none holds the number, so callers have to test
  // the result. Boxes short of children are passed over.
  for (const auto& page_ref : panels_list) {
    Object* page = page_ref.get();
    if (!page) continue;
    for (const auto& box : page->children())
      if (box->child_count() > kBoxHighlight && box->child(kBoxIcon)->name() == name) return box.get();
  }
  return nullptr;
}

void KnifeSelection::SelectKnife(Object* icon) {
  if (!icon) return;
  const std::string& name = icon->name();
  int number = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
  // The whole name must be a number in range: "21" passes, while "21a" stops before the end and an
  // empty name fails to parse.
  if (error != std::errc() || end != name.data() + name.size() || number < 1 || number > SingletonClass::KnifeNumberCount) {
    engine::log::warning(std::string(kLogPrefix) + "\"" + name + "\" is not a knife number");
    return;
  }
  SelectNumber(number, icon->parent());
}

// Makes a knife the selected one, in memory and in storage. The box may be null when its page is
// not built; the selection then still changes, without a new mark.
void KnifeSelection::SelectNumber(int number, Object* box) {
  SingletonClass* s = shared();
  if (!s) return;
  // Switched off before the new mark goes on, so choosing the same box again leaves it marked.
  set_active(highlighted_object.get(), false);
  if (box && box->child_count() > kBoxMark) {
    highlighted_object = box->child(kBoxMark);
    highlighted_object->set_active(true);
  }
  Object* models = knife_model.get();
  // Has to come before SELECTED_KNIFE is overwritten, as the old number tells which model to hide.
  // The range check covers a value that matches no model.
  if (models && s->SELECTED_KNIFE >= 1 && s->SELECTED_KNIFE <= models->child_count())
    models->child(s->SELECTED_KNIFE - 1)->set_active(false);
  s->SELECTED_KNIFE = number;
  StoragePrefs::SetInt("selected_knife", number);
  if (models && number <= models->child_count()) models->child(number - 1)->set_active(true);
  s->ChangeKnife();
}

// ---- free coins and the card reveal -----------------------------------------------------------

void KnifeSelection::RefreshFreeCoinButton() {
  Object* button = freecoin_btn.get();
  if (!button) return;
  QVPManager* f = facade();
  // Without a facade, the video counts as not ready, and the button is shown as unavailable.
  const bool ready = f && f->IsRvReady();
  set_interactable(button, ready);
  if (auto* image = button->get_component<engine::Image>()) image->set_enabled(ready);
  set_child_active(button, kVideoMarkChild, !ready);
}

void KnifeSelection::GetMoreCoin() {
  send("rvClicked");
  QVPManager* f = facade();
  if (!f) return;
  // Opening normally sets these callbacks; this covers a click that arrives before any panel has
  // done so.
  if (!action_RewardWatchAd) {
    engine::Ref<KnifeSelection> self = this;
    action_RewardWatchAd = [self] {
      if (KnifeSelection* k = self.get()) k->SuccessGetCoinReward();
    };
    action_FailedRewardWatchAd = [] {};
  }
  f->ShowRV(kCoinPlacement, action_RewardWatchAd, action_FailedRewardWatchAd);
}

void KnifeSelection::SuccessGetCoinReward() {
  send("rvWatched");
  RefreshFreeCoinButton();
  send("rvImpression");
  // The coins are added before the two buy rules run, so a button can open up at once: 450 coins
  // plus 100 covers a price of 500.
  if (SingletonClass* s = shared()) s->UpdateCurrency(100);
  ApplyBuyRule(0);
  ApplyBuyRule(1);
}

// Polls for the opened card and then puts the bought knife's sprite on its box.
void KnifeSelection::update() {
  SingletonClass* s = shared();
  if (!s || !s->IS_CARD_OPEN) return;
  // Consumed before the checks below, so one opened card is handled once even if there is nothing
  // to show.
  s->IS_CARD_OPEN = false;
  if (openedKnifeNo < 1 || openedKnifeNo > kBoxesPerPage) return;
  const std::size_t index = static_cast<std::size_t>(openedKnifeNo - 1);
  GameManager* gm = gameManager.get();
  const auto* sprites = panleNo == 0 ? &knifes : gm ? &gm->rare_knifes : nullptr;
  // The box is found by store number, so index 3 becomes 3 for the regular family and 18 + 3 = 21
  // for the second.
  Object* box = BoxOf(panleNo == 0 ? openedKnifeNo : 18 + openedKnifeNo);
  if (!box) return;
  Object* icon = box->child(kBoxIcon);
  icon->set_active(true);
  if (sprites && index < sprites->size() && icon->child_count() > 0)
    if (auto* image = icon->child(0)->get_component<engine::Image>()) image->set_sprite((*sprites)[index]);
}
