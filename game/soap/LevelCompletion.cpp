// The level end of a bar after the post-level interstitial: the end panels of the special level
// kinds and the results routine of a regular level, with its counters, key schedule, key chest,
// panel state and the mystery-box bar fill.
#include <algorithm>
#include <limits>
#include <string>

#include "engine/core/engine.h"
#include "engine/support/log.h"
#include "engine/support/random.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/SingletonClass.h"
#include "game/level/GameManager.h"
#include "game/settings/LocalizationManager.h"
#include "game/soap/HandleCuttedSoap.h"
#include "game/windows/WindowManager.h"
#include "publisher_bridge/QVPManager.h"

using engine::Object;
using Game::StoragePrefs;

namespace {

SingletonClass* shared() { return SingletonClass::instance.get(); }

void set_active(Object* o, bool on) {
  if (o) o->set_active(on);
}
void set_active(const engine::Ref<Object>& o, bool on) { set_active(o.get(), on); }

// An index out of range or a null parent gives null, and the setters here ignore null. Lookups can
// therefore be nested, as in child_at(child_at(panel, 1), 2), without a check at each level.
Object* child_at(Object* o, int i) { return o && i >= 0 && i < o->child_count() ? o->child(i) : nullptr; }
Object* named(Object* o, const char* name) { return o ? o->find_child(name) : nullptr; }

void set_interactable(Object* o, bool on) {
  if (!o) return;
  if (auto* b = o->get_component<engine::Selectable>()) b->set_interactable(on);
}

// A text on the object itself wins; only without one is a text among its children used, which
// covers buttons whose label is a child object.
void set_text_of(Object* o, const std::string& text) {
  if (!o) return;
  engine::Text* t = o->get_component<engine::Text>();
  if (!t) t = o->get_component_in_children<engine::Text>(true);
  if (t) t->set_text(text);
}

// No manager counts as not ready, so callers then show their fallback labels and locked buttons.
bool rv_ready() {
  QVPManager* f = QVPManager::Instance.get();
  return f && f->IsRvReady();
}

void send_event(std::string_view name, std::string_view placement) {
  if (SingletonClass* s = shared()) s->SendAnalyticsEvent(name, placement, false);
}

std::string localized(std::string_view key) { return LocalizationManager::localized(key); }

enum class Variant { None, DoubleCoins, Slider };

// Both slider kinds map to one value because the results treat them alike. A missing level-end
// controller or rewards object gives None, the case with the plain continue button.
Variant variant_of(const GameManager* gm) {
  const IMiniGameRewards* m = gm ? gm->miniGManager.get() : nullptr;
  if (!m) return Variant::None;
  if (m->IsDoubleCoinsVariant()) return Variant::DoubleCoins;
  if (m->IsFlatSliderVariant() || m->IsKnifeSliderVariant()) return Variant::Slider;
  return Variant::None;
}

// The slider variant is looked at first on a peeling level, as the level-end controller does.
Variant peeling_variant_of(const GameManager* gm) {
  const IMiniGameRewards* m = gm ? gm->miniGManager.get() : nullptr;
  if (!m) return Variant::None;
  if (m->IsFlatSliderVariant() || m->IsKnifeSliderVariant()) return Variant::Slider;
  if (m->IsDoubleCoinsVariant()) return Variant::DoubleCoins;
  return Variant::None;
}

// A window that is not on the stack is left untouched, even if its object happens to be active.
void close_window_if_open(Object* window) {
  if (!window || !WindowManager::IsOpen(window)) return;
  window->set_active(false);
  WindowManager::RemoveFromList(window);
}

}  // namespace

void HandleCuttedSoap::hide_confetti() {
  if (confetti && confetti->child_count() > 0) confetti->child(0)->set_active(false);
}

void HandleCuttedSoap::CloseSidePanels() {
  GameManager* gm = gameManager.get();
  if (!gm) return;
  close_window_if_open(gm->knifePanel.get());
  close_window_if_open(gm->settingsPanel.get());
}

// Tests and sets the flag in one place. A caller must return at once on false, before it changes a
// counter, pays coins or opens a panel; `by` serves only the log line.
bool HandleCuttedSoap::TakeLevelEnd(const char* by) {
  if (levelEnded_) {
    engine::log::info(std::string("HandleCuttedSoap: this bar's level has already ended; ") + by + " does nothing");
    return false;
  }
  levelEnded_ = true;
  return true;
}

void HandleCuttedSoap::ContinueLevelEnd() {
  SingletonClass* s = shared();
  if (!s) {
    engine::log::error("HandleCuttedSoap: no shared game state; the level end stops");
    return;
  }
  // The special kinds take the level end here because their end panels do not do it themselves. If
  // several flags are set, the order of the chain below decides: the soap editor comes first and
  // match-3 last.
  if (s->isSoapEditMode || s->isBonusLevel || s->isPeelingLevel || s->isGlitterLevel || s->isMatch3Level) {
    if (!TakeLevelEnd("the continue after the interstitial")) return;
    if (s->isSoapEditMode) EndSoapEditLevel();
    else if (s->isBonusLevel) EndBonusLevel();
    else if (s->isPeelingLevel) EndPeelingevel();
    else if (s->isGlitterLevel) EndGlitterLevel();
    else if (GameManager* gm = gameManager.get()) gm->EndMatch3();
    else engine::log::error("HandleCuttedSoap: no level-end controller for the match-3 ending");
    return;
  }
  // The level end is not taken on this path. ChangeLevel takes it as its first step and would stop
  // at once if it were already taken.
  start_routine("ChangeLevel");
}

void HandleCuttedSoap::SkipLevel() {
  SingletonClass* s = shared();
  if (!s) return;
  if (s->isBonusLevel) {
    if (!TakeLevelEnd("skipping the level")) return;
    // The level ends here: a level end still waiting for its interstitial does not go on.
    stop_routine("ChangeLevel_LevelComplete");
    s->UpdateCurrency(kSkipBonusCoins);
    EndBonusLevel();
  } else {
    // Only looks at the flag, for the same reason as in ContinueLevelEnd: the results routine must
    // find it clear. The call inside this branch just writes the log line.
    if (levelEnded_) {
      TakeLevelEnd("skipping the level");
      return;
    }
    stop_routine("ChangeLevel_LevelComplete");
    start_routine("ChangeLevel");
  }
}

int HandleCuttedSoap::GetNextKeyNUmber() {
  // Kept three below the largest int, so that an edited record cannot overflow the range.
  const int soap = std::min(SingletonClass::soap_number(), std::numeric_limits<int>::max() - 3);
  // The upper bound is exclusive. The results routine calls this after advancing the soap number,
  // so finishing soap 7 draws 8, 9 or 10.
  const int n = engine::Random::range_int(soap, soap + 3);
  StoragePrefs::SetInt("is_key_present", 1);
  if (SingletonClass* s = shared()) s->IS_KEY_PRESENT = 1;
  return n;
}

// Runs by name two seconds after a full box is shown. It looks the panel up again when it fires,
// and does nothing if the panel or one of the children is missing by then.
void HandleCuttedSoap::Delay() { set_active(child_at(child_at(gameOver_panel.get(), 1), 2), true); }

void HandleCuttedSoap::EndSoapEditLevel() {
  CloseSidePanels();
  if (GameManager* gm = gameManager.get()) WindowManager::AddWindow(gm->panel_soapEditLevel.get());
  hide_confetti();
}

void HandleCuttedSoap::EndBonusLevel() {
  CloseSidePanels();
  GameManager* gm = gameManager.get();
  Object* panel = gm ? gm->panel_bonusLevel.get() : nullptr;
  if (panel) {
    WindowManager::AddWindow(panel);
    Object* watch = named(panel, "btn_watchVideo");
    set_active(watch, true);
    send_event("rvImpression", "BonusDoubleCoin");
    // Read once, so that the watch button and the skip label agree: a ready video gives an enabled
    // button and "miss_out", otherwise the button is disabled and the label is "continue".
    const bool ready = rv_ready();
    set_interactable(watch, ready);
    set_text_of(named(panel, "btn_skip"), localized(ready ? "miss_out" : "continue"));
    set_text_of(named(panel, "txt_collectedCoins"), localized("coins_collected_60"));
  } else {
    engine::log::error("HandleCuttedSoap: no bonus end panel");
  }
  // Done with or without a panel, so the knife stops cutting even when the end panel could not be
  // opened.
  switch_knife_colliders(false);
  hide_confetti();
}

void HandleCuttedSoap::EndPeelingevel() {
  CloseSidePanels();
  switch_knife_colliders(false);
  GameManager* gm = gameManager.get();
  const Variant v = peeling_variant_of(gm);
  // Without a coin variant only the continue button opens; the results panel stays untouched and
  // no impression is reported.
  if (v == Variant::None) {
    if (gm) WindowManager::AddWindow(gm->btn_peelingContinue.get());
    hide_confetti();
    return;
  }
  send_event("rvImpression", v == Variant::Slider ? "ClaimCoins" : "DoubleCoins");
  if (Object* panel = gameOver_panel.get()) {
    panel->set_active(true);
    // Disables just the panel's own image; its children are still drawn.
    if (auto* image = panel->get_component<engine::Image>()) image->set_enabled(false);
  }
  if (gm) set_active(gm->thingsToHide, true);
  // A peeling end advances neither the level counters nor the mystery box, so the box parts, the
  // level texts and the fill percentage are hidden from the shared results panel.
  for (const char* name : {"txt_mystryBox", "Glow1", "Glow2", "Box_Shadow", "Progress"})
    set_active(named(gameOver_panel.get(), name), false);
  Object* things = named(gameOver_panel.get(), "ThingsToHide");
  for (const char* name : {"txt_level", "txt_completed", "btn_selectKnife", "txt_percentageFilled"})
    set_active(named(things, name), false);
  if (v == Variant::DoubleCoins) set_active(named(things, "Double"), true);
  hide_confetti();
}

void HandleCuttedSoap::EndGlitterLevel() {
  CloseSidePanels();
  if (GameManager* gm = gameManager.get()) WindowManager::AddWindow(gm->btn_glitterContinue.get());
}

engine::Routine HandleCuttedSoap::ChangeLevel() {
  // Must stay ahead of the counters: a second start leaves here before anything is advanced or
  // stored.
  if (!TakeLevelEnd("the results routine")) co_return;
  SingletonClass* s = shared();
  if (!s) {
    engine::log::error("HandleCuttedSoap: no shared game state; no results");
    co_return;
  }
  GameManager* gm = gameManager.get();
  Object* panel = gameOver_panel.get();
  if (!gm || !panel) engine::log::error("HandleCuttedSoap: no level-end controller or results panel; the results are not shown");

  // 1. The rate-us prompt after levels 4, 14 and 24.
  const int played = SingletonClass::level_no();
  // Uses the number read before the counters advance, so the prompt belongs to the level just
  // finished.
  if ((played == 4 || played == 14 || played == 24) && gm) gm->ShowRateUsPopUp();

  // 2.
  if (smiley_anim) smiley_anim->object().set_active(false);
  hide_confetti();

  // 3. The counters.
  SingletonClass::set_level_no(played + 1);
  SingletonClass::set_level_noOverall(SingletonClass::level_noOverall() + 1);
  SingletonClass::set_soap_number(SingletonClass::soap_number() + 1);
  s->MYSTERY_BOX_PROGRESS += 1;

  // 4.
  CloseSidePanels();
  if (panel) WindowManager::AddWindow(panel);
  set_active(MiniGameRoot, true);

  // 5.-7. The key schedule and the key chest.
  if (s->KEY_INTERVAL == 0) {
    s->KEY_INTERVAL = 3;
    s->NEXT_KEY_NUMBER = GetNextKeyNUmber();
  }
  bool chestHoldsContinue = false;
  if (s->KEYS_COLLECTED > 2) {
    // With the automatic continue on, clearing autoClose keeps the fill loop from leaving the
    // level while the chest is open. The continue is made up for at the end of the routine, but
    // only if there is a chest window to wait for.
    if (s->autoNextLevel) {
      autoClose = false;
      chestHoldsContinue = priceMachine.alive();
    }
    if (priceMachine) WindowManager::AddWindow(priceMachine.get());
    else engine::log::error("HandleCuttedSoap: no key chest window to open");
  }
  s->KEY_INTERVAL -= 1;

  // 8.
  StoragePrefs::SetInt("level_no", SingletonClass::level_no());
  StoragePrefs::SetInt("level_noOverall", SingletonClass::level_noOverall());
  StoragePrefs::SetInt("soap_no", SingletonClass::soap_number());
  StoragePrefs::SetFloat("mystery_box_progress", s->MYSTERY_BOX_PROGRESS);
  StoragePrefs::SetInt("next_key_no", s->NEXT_KEY_NUMBER);
  StoragePrefs::SetInt("key_interval", s->KEY_INTERVAL);

  // 9. Panel state: a full box hides the regular content behind the box offer.
  Object* boxButton = child_at(panel, 0);
  Object* offer = child_at(panel, 1);
  Object* things = named(panel, "ThingsToHide");
  // Progress is kept as a float and compared as a whole number. With a limit of 5, the level end
  // that raises it from 4 to 5 shows the box offer.
  const bool full = static_cast<int>(s->MYSTERY_BOX_PROGRESS) == s->MYSTERY_BOX_LIMIT;
  if (full) {
    // The box button and the offer stay locked while the bar fills; the end of the fill loop
    // unlocks them.
    set_interactable(boxButton, false);
    set_interactable(offer, false);
    set_active(things, false);
    set_active(offer, true);
    // Hidden now and shown again by the delayed call below, so the player sees the offer before
    // the way to skip it.
    set_active(child_at(offer, 2), false);
    set_active(boxButton, false);
    invoke("Delay", kSkipLinkDelay);
  } else {
    set_active(offer, false);
    set_active(boxButton, false);
    set_active(things, true);
  }

  // 10. The number of the level just played.
  set_text_of(named(things, "txt_level"), localized("txt_level") + " " + std::to_string(SingletonClass::level_no() - 1));

  // 11. The continue buttons.
  const Variant v = variant_of(gm);
  Object* next = named(things, "next");
  Object* dbl = named(things, "Double");
  Object* btnNext = named(things, "btn_next");
  switch (v) {
    case Variant::None:
      // With the automatic continue on, "next" is not touched and keeps the state it had.
      if (!s->autoNextLevel) set_active(next, true);
      set_active(dbl, s->autoNextLevel);
      set_active(btnNext, false);
      break;
    case Variant::DoubleCoins:
      set_active(next, false);
      set_active(dbl, true);
      set_active(btnNext, false);
      break;
    case Variant::Slider:
      set_active(next, false);
      set_active(dbl, false);
      set_active(btnNext, true);
      break;
  }

  // 12. The knife-store badge.
  set_active(child_at(named(things, "btn_selectKnife"), 0),
             s->CURRENCY >= s->KNIFE_COST && s->unlocked_knifes.size() < 9);

  // 13.
  float target = 0;
  // Guards the division. A limit of zero or less leaves the target at 0, so the fill loop ends
  // after a single step from an empty bar.
  if (s->MYSTERY_BOX_LIMIT > 0) {
    target = s->MYSTERY_BOX_PROGRESS / static_cast<float>(s->MYSTERY_BOX_LIMIT);
  } else {
    engine::log::error("HandleCuttedSoap: the mystery-box limit is " + std::to_string(s->MYSTERY_BOX_LIMIT) +
                       "; the bar stays empty");
  }
  // Kept as handles and tested on each round, because the loop below waits between steps and the
  // panel may be gone when it resumes.
  engine::Ref<engine::Image> front;
  if (Object* f = named(named(panel, "Progress"), "front")) front = f->get_component<engine::Image>();
  float current = front ? front->fill_amount() : 0.0f;
  engine::Ref<engine::Text> percentage;
  if (Object* t = named(things, "txt_percentageFilled")) percentage = t->get_component<engine::Text>();

  // 14., 15. Offers.
  if (!s->showSoapEditorAds && target != 1.0f) {
    // Reached only when neither the box offer nor the soap-editor offer takes the screen; the
    // claim button is locked when no video is ready.
    if (v == Variant::DoubleCoins) {
      send_event("rvImpression", "DoubleCoin");
      set_interactable(child_at(things, 7), rv_ready());
    } else if (v == Variant::Slider) {
      send_event("rvImpression", "ClaimCoins");
      set_interactable(child_at(things, 3), rv_ready());
    }
  }
  if (s->showSoapEditorAds && target != 1.0f) {
    // A missing record counts as 3, so the first time this stores 7.
    StoragePrefs::SetInt("soap_editor_ads", StoragePrefs::GetInt("soap_editor_ads", 3) + 4);
    Object* editor = gm ? gm->soapEditPanle.get() : nullptr;
    set_active(editor, true);
    set_active(things, false);
    const bool r = rv_ready();
    send_event("rvImpression", "OpenSoapEditorReward");
    set_text_of(child_at(child_at(editor, 5), 0), r ? "MISS OUT" : "SKIP");
    // Children 6 and 4 exclude each other: 4 shows when a video is ready, 6 when none is.
    set_active(child_at(editor, 6), !r);
    set_active(child_at(editor, 4), r);
  } else if (target == 1.0f) {
    send_event("rvImpression", "OpenMysteryBox");
  }

  // The fill loop.
  for (;;) {
    // Checked before stepping, so the loop ends on the first round that finds the fill beyond the
    // target. From 0.2 to 0.4 takes about 20 steps, roughly one second. A bar that already stands
    // above its target ends at once without a wait.
    if (target < current) {
      set_interactable(child_at(gameOver_panel.get(), 1), rv_ready());
      set_interactable(child_at(gameOver_panel.get(), 0), true);
      break;
    }
    current += kFillStep;
    if (percentage) percentage->set_text(std::to_string(static_cast<int>(current * 100.0f)) + "%");
    if (front) front->set_fill_amount(current);
    Object* button = named(named(gameOver_panel.get(), "ThingsToHide"), "btn_next");
    engine::Button* b = button ? button->get_component<engine::Button>() : nullptr;
    // The button is disabled while the automatic continue is on, so a press cannot compete with
    // it. The level moves on by itself once the bar reaches its target, unless the box is full,
    // autoClose is off or the soap-editor offer is showing.
    if (s->autoNextLevel) {
      if (b) b->set_enabled(false);
      if (target <= current && target != 1.0f && autoClose && (s->soapEditorAds || !s->showSoapEditorAds))
        if (GameManager* g = gameManager.get()) g->NextLevel();
    } else if (b) {
      b->set_enabled(true);
    }
    co_yield engine::WaitSeconds{kFillStepSeconds};
    // The shared state may have been replaced or destroyed during the wait, so the pointer is
    // fetched again before the next round uses it.
    s = shared();
    if (!s) co_return;
  }

  // The key chest held the automatic continue back while it was shown over the results; once
  // the player has closed it the level end goes on as it would have without the chest (the
  // results panel offers nothing to press with the automatic continue on).
  if (!chestHoldsContinue) co_return;
  engine::Ref<Object> chest = priceMachine;
  // The condition holds its own copy of the handle, so it does not depend on the bar's field. A
  // chest that is destroyed ends the wait just as a closed one does.
  co_yield engine::WaitWhile{[chest] { return chest && WindowManager::IsOpen(chest.get()); }};
  s = shared();
  if (!s) co_return;
  autoClose = true;
  // The flags are read again from the fresh state, since they may have changed while the chest was
  // open. A full box still waits for the player.
  if (s->autoNextLevel && target != 1.0f && (s->soapEditorAds || !s->showSoapEditorAds))
    if (GameManager* g = gameManager.get()) g->NextLevel();
}
