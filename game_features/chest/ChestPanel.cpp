/*
 * Runs the key chest from filling to closing. Each time the window is enabled, Fill replaces the
 * boxes, draws the prize and resets the counters; OpenBox then spends a key and pays a knife or
 * coins. The marker text on a box is its state: GiveKnife and PayCoins end by marking it opened,
 * and OpenBox refuses a box so marked. The key count lives in SingletonClass and is written to
 * StoragePrefs, so the panel holds no count of its own. When the keys run out, GetMoreKeys asks
 * for a video, whose callbacks lead to RewardWatchAd or FailedRewardWatchAd.
 */
#include "game_features/chest/ChestPanel.h"

#include <algorithm>
#include <charconv>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/support/log.h"
#include "engine/support/random.h"
#include "engine/ui/selectable.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/SingletonClass.h"
#include "game/knife/Slicing.h"
#include "game/settings/HapticFeedbackController.h"
#include "game_features/chest/Card.h"
#include "publisher_bridge/QVPManager.h"

using Game::StoragePrefs;

std::function<void()> ChestPanel::action_RewardWatchAd;
std::function<void()> ChestPanel::action_FailedRewardWatchAd;

namespace {

constexpr const char* kLogPrefix = "ChestPanel: ";

void show(engine::Object* o, bool on) {
  if (o) o->set_active(on);
}

void show(const engine::Ref<engine::Object>& o, bool on) { show(o.get(), on); }

// Gives null when the box has no prize child or no such entry; callers test for that or pass it to
// show, which ignores null.
engine::Object* panel_child(engine::Object& box, const char* name) {
  engine::Object* prize = box.child(5);
  return prize ? prize->find_child(std::string("Panel/") + name) : nullptr;
}

engine::Text* marker_text(const engine::Object& box) {
  engine::Object* marker = box.child(1);
  return marker ? marker->get_component<engine::Text>() : nullptr;
}

void set_marker(engine::Object& box, const char* value) {
  if (engine::Text* t = marker_text(box)) t->set_text(value);
  else engine::log::error(std::string(kLogPrefix) + "box \"" + box.name() + "\" has no marker text");
}

engine::Text* coin_label(engine::Object& box) {
  engine::Object* label = panel_child(box, "Text");
  return label ? label->get_component<engine::Text>() : nullptr;
}

// The upper bound of range_int is left out, so the draw is 0 or 1. The label is also where the
// amount is kept: PayCoins reads the number back from this text, so its form, one letter and then
// digits, must not change alone.
void set_coin_label(engine::Object& box) {
  const int coins = engine::Random::range_int(0, 2) == 0 ? 5 : 10;
  if (engine::Text* t = coin_label(box)) t->set_text("x" + std::to_string(coins));
}

// With no shared state, neither switch counts as off, so haptics and sound stay on.
bool vibration_off() {
  const SingletonClass* s = SingletonClass::instance.get();
  return s && s->IS_VIBRATION_OFF;
}

bool sound_off() {
  const SingletonClass* s = SingletonClass::instance.get();
  return s && s->IS_SOUND_OFF;
}

void play(const engine::Ref<engine::AudioSource>& audio) {
  if (sound_off()) return;
  if (engine::AudioSource* a = audio.get()) a->play();
}

}  // namespace

ChestPanel::ChestPanel() {
  register_method("Fill", &ChestPanel::Fill);
  register_method("OpenBox", &ChestPanel::OpenBox);
  register_method("GetMoreKeys", &ChestPanel::GetMoreKeys);
  register_method("ClosePriceMachine", &ChestPanel::ClosePriceMachine);
}

// Prefers the wired component; dynamic_cast gives null for an unset one as well as for a wrong
// type, and both lead to the search by name. The result is not kept, so callers must accept null
// each time.
IChestHost* ChestPanel::host() const {
  if (IChestHost* h = dynamic_cast<IChestHost*>(gameManager.get())) return h;
  engine::Engine* e = engine::Engine::instance();
  return e ? IChestHost::Of(e->find(IChestHost::kObjectName)) : nullptr;
}

void ChestPanel::awake() {
  if (IChestHost* h = host()) {
    // The host hands out pointers to its own flight fields, and each may be null. Writes through
    // them reach the controller, not the fields of the same names in this panel.
    CoinFlightFields f = h->CoinFlight();
    if (f.speed) *f.speed = 43;
    if (f.time) *f.time += engine::Time::delta_time() / 43.0f;
  }
  // The two callbacks are static, so the chest that woke last receives the video results. The Ref
  // makes a result that arrives after that chest has gone do nothing.
  engine::Ref<ChestPanel> self = this;
  action_RewardWatchAd = [self] {
    if (ChestPanel* c = self.get()) c->RewardWatchAd();
  };
  action_FailedRewardWatchAd = [self] {
    if (ChestPanel* c = self.get()) c->FailedRewardWatchAd();
  };
}

void ChestPanel::on_enable() { Fill(); }

void ChestPanel::update() {
  if (engine::Object* glow = glow2.get()) {
    // Multiplying on the right turns the glow about its own z axis. The step is taken once per
    // update, so 60 updates make 72 degrees.
    const glm::quat turn = glm::angleAxis(glm::radians(-1.2f), glm::vec3(0.0f, 0.0f, 1.0f));
    glow->transform().set_local_rotation(glow->transform().local_rotation() * turn);
  }
}

std::string ChestPanel::MarkerOf(const engine::Object& box) {
  const engine::Text* t = marker_text(box);
  return t ? t->text() : std::string();
}

std::vector<int> ChestPanel::AvailableKnives() const {
  std::vector<int> out;
  const SingletonClass* s = SingletonClass::instance.get();
  const engine::Object* models = knife_model.get();
  for (int n = 1; n <= 9; ++n) {
    if (s && std::find(s->unlocked_specialKnifes.begin(), s->unlocked_specialKnifes.end(), n) != s->unlocked_specialKnifes.end())
      continue;
    // Special knife n is knife n + 9, whose model is child n + 8: special knife 1 is child 9 and
    // special knife 9 is child 17. When knife_model is unset this test is passed over and each
    // unowned number counts.
    if (models && !models->child(n + 9 - 1)) continue;  // no model to select: not a prize
    out.push_back(n);
  }
  return out;
}

// Switches the panel between the knife image and the gem with its coin text. It must work in both
// directions, because with firstRV the prize is settled when the box is opened, after Fill has
// already dressed it.
void ChestPanel::ShowKnifeOnBox(engine::Object& box, bool knife) {
  show(panel_child(box, "Text"), !knife);
  show(panel_child(box, "gem"), !knife);
  engine::Object* image = panel_child(box, "img_knife");
  show(image, knife);
  if (!knife || !image) return;
  if (engine::Image* img = image->get_component<engine::Image>())
    if (IChestHost* h = host()) img->set_sprite(h->SpecialKnifeSprite(current_special_knife));
}

// Each filling makes new boxes, so each needs its own handler. A box without a button is left
// unbound.
void ChestPanel::BindBox(engine::Object& box) {
  engine::Button* button = box.get_component<engine::Button>();
  if (!button) return;
  engine::Ref<ChestPanel> self = this;
  engine::Ref<engine::Object> target = &box;
  // The handler lives with the box's button; both refs are checked when it runs.
  button->on_click().add([self, target] {
    if (ChestPanel* c = self.get())
      if (engine::Object* b = target.get()) c->OpenBox(b);
  });
}

// ---- filling ----------------------------------------------------------------------------------------

void ChestPanel::Fill() {
  // Puts the controls back to the start of a showing, since the last one may have ended with the
  // prompt hidden and the close button shown.
  show(pickBox, true);
  show(btn_moreKeys, false);
  show(btn_close, false);
  total_opened = 0;
  isCloseEnabled = false;
  if (engine::Object* parent = content.get()) {
    // The children are copied to a list first, so that destroying them cannot disturb the
    // container being walked. Hiding each one takes it off the screen at once, whenever the
    // destruction takes effect.
    std::vector<engine::Object*> old;
    for (const auto& c : parent->children()) old.push_back(c.get());
    for (engine::Object* o : old) {
      o->set_active(false);
      engine::destroy(o);
    }
  }
  boxes_.clear();

  const std::vector<int> available = AvailableKnives();
  const bool knife = !available.empty();
  if (knife) {
    int n = 0;
    // Draws again until the number is available. This can end because the list is not empty and
    // holds only numbers from 1 to 9, the range of the draw. With 2 and 7 available, a 4 is thrown
    // away and a 7 is kept.
    do {
      n = engine::Random::range_int(1, 10);
    } while (std::find(available.begin(), available.end(), n) == available.end());
    current_special_knife = n;
    if (engine::Image* img = topPrice.get())
      if (IChestHost* h = host()) img->set_sprite(h->SpecialKnifeSprite(n));
  } else {
    current_special_knife = kNoKnife;
    for (const char* name : {"Glow1", "Glow2", "TopPrize_Image", "TopPrize_Holder"}) show(object().find_child(name), false);
  }
  // Drawn even when there is no knife to win; the loop below also tests knife, so in that case all
  // boxes get coins.
  top_price_index = engine::Random::range_int(0, kBoxCount);

  for (int i = 0; i < kBoxCount; ++i) {
    // The flag flips before the template is tried, so a missing look does not stop the
    // alternation. Nine is odd, so the flag ends each filling changed: the first starts with
    // template_box2 and uses it five times, the next starts with template_box.
    const std::string& look = alternate_cntr ? template_box : template_box2;
    alternate_cntr = !alternate_cntr;
    engine::Object* box = engine::Resources::instantiate(look, content.get());
    if (!box) {
      engine::log::error(std::string(kLogPrefix) + "no box template \"" + look + "\"");
      continue;
    }
    // The number follows the slot, not the count of boxes made: if the second box fails, the third
    // is still "box3" while boxes_ is one shorter.
    box->set_name("box" + std::to_string(i + 1));
    if (i == top_price_index && knife) {
      ShowKnifeOnBox(*box, true);
      set_marker(*box, kTopPrize);
    } else {
      set_coin_label(*box);
      set_marker(*box, kCoins);
    }
    BindBox(*box);
    boxes_.push_back(box);
  }

  if (IChestHost* h = host())
    if (float* start = h->CoinFlight().startTime) *start = static_cast<float>(engine::Time::time());
  SingletonClass* s = SingletonClass::instance.get();
  // Clamped because it bounds an index: a stored -1 lights no icon, and a count above MaxKeys
  // lights MaxKeys of them. KEYS_COLLECTED itself is left as it is.
  const int held = s ? std::clamp(s->KEYS_COLLECTED, 0, SingletonClass::MaxKeys) : 0;
  for (int i = 0; i < held; ++i) {
    if (i < static_cast<int>(keys.size())) show(keys[static_cast<std::size_t>(i)], true);
    if (Slicing* blade = slicing.get()) blade->ActivateKey(i);
  }
  // With firstRV the knife waits for a paid video, so that progress starts again with each
  // filling.
  if (s && s->firstRV) {
    firstRewardVideo = 0;
    rewardSucess = false;
  }
}

// ---- opening a box ----------------------------------------------------------------------------------

void ChestPanel::OpenBox(engine::Object* box) {
  SingletonClass* s = SingletonClass::instance.get();
  if (!s || !box) return;
  if (std::find(boxes_.begin(), boxes_.end(), engine::Ref<engine::Object>(box)) == boxes_.end()) return;  // not this chest's
  // Both tests come before any change, so tapping an opened box costs no key.
  if (s->KEYS_COLLECTED <= 0 || MarkerOf(*box) == kOpened) return;

  play(audioSourceOpen);
  if (IChestHost* h = host())
    if (float* start = h->CoinFlight().startTime) *start = static_cast<float>(engine::Time::time());

  // One number serves as the index of the icon to put out and as the count that remains. With 3
  // keys held, icon 2 goes out and 2 keys are left; a count above MaxKeys is cut to MaxKeys first.
  const int key = std::min(s->KEYS_COLLECTED, SingletonClass::MaxKeys) - 1;
  if (Slicing* blade = slicing.get()) blade->DeActivateKey(key);
  if (key < static_cast<int>(keys.size())) show(keys[static_cast<std::size_t>(key)], false);
  ++total_opened;
  s->KEYS_COLLECTED = key;
  StoragePrefs::SetInt("keys_collected", s->KEYS_COLLECTED);
  if (engine::Animator* a = box->get_component<engine::Animator>()) a->set_bool("open", true);

  if (s->KEYS_COLLECTED > 0) {
    show(btn_moreKeys, false);
  } else {
    QVPManager* facade = QVPManager::Instance.get();
    // total_opened already includes this box, so up to 8 means that at least one of the nine is
    // still closed. After the ninth, more keys would have no use and only closing is offered.
    // Closing does not depend on a video being ready.
    if (facade && facade->IsRvReady() && total_opened <= 8) {
      s->SendAnalyticsEvent("rvImpression", kPlacement, false);
      show(btn_moreKeys, true);
    }
    show(btn_close, true);
    show(pickBox, false);
    isCloseEnabled = true;
  }

  if (!s->firstRV) {
    if (MarkerOf(*box) == kTopPrize) GiveKnife(*box);
    else PayCoins(*box);
    return;
  }
  // With firstRV, the marker from Fill does not win by itself. The first box opened after a paid
  // video takes the top marker, whichever box it is, and firstRewardVideo passes from 0 to 1 and
  // on to 2 in this same call. Boxes opened before that video, or after the knife, pay coins.
  const bool knife = current_special_knife != kNoKnife;
  if (knife && rewardSucess && firstRewardVideo == 0) {
    set_marker(*box, kTopPrize);
    firstRewardVideo = 1;
  }
  if (knife && MarkerOf(*box) == kTopPrize && firstRewardVideo == 1) {
    firstRewardVideo = 2;
    ShowKnifeOnBox(*box, true);
    GiveKnife(*box);
  } else {
    // This may be the box Fill dressed as the knife, which got no coin label. The coin look and a
    // fresh label must be in place before PayCoins reads the amount.
    ShowKnifeOnBox(*box, false);
    set_coin_label(*box);
    PayCoins(*box);
  }
}

void ChestPanel::GiveKnife(engine::Object& box) {
  SingletonClass* s = SingletonClass::instance.get();
  const int n = current_special_knife;
  // A number outside 1 to 9, such as kNoKnife, must not reach the owned list or the model index;
  // the box takes the coin path and still ends up opened.
  if (!s || n < 1 || n > 9) {
    PayCoins(box);
    return;
  }
  if (std::find(s->unlocked_specialKnifes.begin(), s->unlocked_specialKnifes.end(), n) == s->unlocked_specialKnifes.end())
    s->unlocked_specialKnifes.push_back(n);
  StoragePrefs::SetInt("special_knife" + std::to_string(n), 1);
  show(box.child(4), true);
  engine::Object* models = knife_model.get();
  // The old model is hidden before SELECTED_KNIFE changes, because its index comes from the old
  // number. Winning special knife 3 selects knife 12, whose model is child 11.
  if (models) show(models->child(s->SELECTED_KNIFE - 1), false);
  s->SELECTED_KNIFE = n + 9;
  StoragePrefs::SetInt("selected_knife", s->SELECTED_KNIFE);
  if (models) show(models->child(s->SELECTED_KNIFE - 1), true);
  s->ChangeKnife();
  if (!vibration_off()) HapticFeedbackController::TriggerHaptics(HapticTypes::Medium, false);
  set_marker(box, kOpened);
}

void ChestPanel::PayCoins(engine::Object& box) {
  SingletonClass* s = SingletonClass::instance.get();
  int coins = 0;
  const engine::Text* label = coin_label(box);
  const std::string text = label ? label->text() : std::string();
  // Skips the leading letter and reads the digits, so "x10" gives 10. A text under two characters
  // is refused before the pointer moves past the letter. On failure the box pays 0 but is still
  // marked opened, as its key is already spent.
  if (text.size() < 2 || std::from_chars(text.data() + 1, text.data() + text.size(), coins).ec != std::errc()) {
    engine::log::error(std::string(kLogPrefix) + "box \"" + box.name() + "\" has no coin label: \"" + text + "\"");
    coins = 0;
  }
  if (s) s->UpdateCurrency(coins);
  IsMoveCoins = true;
  // The balance is already updated here. The flight is display alone, so it can stop early without
  // changing what was paid.
  start_routine(CoinFlight(&box));
  set_marker(box, kOpened);
}

engine::Routine ChestPanel::CoinFlight(engine::Ref<engine::Object> box) {
  co_yield engine::WaitSeconds{0.5f};
  // Time passes at each co_yield, and the box or the controller may go in between, so both are
  // checked again after the wait.
  if (!box || !host()) co_return;
  play(audioSourceCoinCollect);
  if (float* length = host()->CoinFlight().journeyLength) {
    const engine::Object* target = coinTargetPosition.get();
    *length = target ? glm::distance(box->transform().position(), target->transform().position()) : 0.0f;
  }
  // Five rounds, 0.1 seconds apart, each make one coin 50 above and one 50 below the box. That is
  // up to ten coins, whether the box paid 5 or 10.
  for (int i = 0; i < 5; ++i) {
    IChestHost* h = host();
    if (!box || !h) co_return;  // the box or the controller has gone: nothing to fly
    const glm::vec3 at = box->transform().position();
    for (float dy : {50.0f, -50.0f}) {
      engine::Object* c = engine::Resources::instantiate(coin, at + glm::vec3(0.0f, dy, 0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
      if (!c) continue;
      c->set_parent(canvas.get(), true);
      c->transform().set_local_scale(glm::vec3(1.0f));
      // The coin goes into the controller's list, which is not the panel's own moving_coins.
      if (auto* list = h->CoinFlight().moving_coins) list->push_back(c);
    }
    co_yield engine::WaitSeconds{0.1f};
  }
}

// ---- more keys --------------------------------------------------------------------------------------

void ChestPanel::GetMoreKeys() {
  // Hidden before the checks, so the button goes away even when the request is refused.
  show(btn_moreKeys, false);
  SingletonClass* s = SingletonClass::instance.get();
  if (!s || refillRequested_ || s->KEYS_COLLECTED > 0) return;  // one video per offer
  QVPManager* facade = QVPManager::Instance.get();
  if (!facade) {
    engine::log::error(std::string(kLogPrefix) + "no facade to show the more-keys video");
    return;
  }
  // Must be raised before ShowRV: RewardWatchAd ignores a reward while the flag is down, so a
  // result delivered during the call would be lost.
  refillRequested_ = true;
  facade->ShowRV(kPlacement, action_RewardWatchAd, action_FailedRewardWatchAd);
  s->SendAnalyticsEvent("rvClicked", kPlacement, false);
}

void ChestPanel::RewardWatchAd() {
  if (!refillRequested_) return;  // a reward without a request, or a second one
  refillRequested_ = false;
  SingletonClass* s = SingletonClass::instance.get();
  if (!s) return;
  s->SendAnalyticsEvent("rvWatched", kPlacement, false);
  // The count is set, not added to; GetMoreKeys accepts a request only when no key is left.
  s->KEYS_COLLECTED = SingletonClass::MaxKeys;
  StoragePrefs::SetInt("keys_collected", s->KEYS_COLLECTED);
  IChestHost* h = host();
  for (int i = 0; i < SingletonClass::MaxKeys; ++i) {
    if (engine::Object* hud = h ? h->HudKey(i) : nullptr) show(hud->child(0), true);
    if (Slicing* blade = slicing.get()) blade->ActivateKey(i);
    if (i < static_cast<int>(keys.size())) show(keys[static_cast<std::size_t>(i)], true);
  }
  // Undoes what OpenBox did when the keys ran out: picking goes on, and IsCloseEnabled turns false
  // again while there are keys to spend.
  show(btn_moreKeys, false);
  show(btn_close, false);
  isCloseEnabled = false;
  show(pickBox, true);
  // Lets the next opened box take the knife. Once firstRewardVideo has moved on, a later video in
  // the same showing brings keys alone.
  if (s->firstRV && firstRewardVideo == 0 && !rewardSucess) rewardSucess = true;
}

// Pays nothing; lowering the flag lets a later request through.
void ChestPanel::FailedRewardWatchAd() { refillRequested_ = false; }

// ---- closing ----------------------------------------------------------------------------------------

void ChestPanel::ClosePriceMachine() {
  // Through the window stack: the chest leaves the open windows (wherever it is on them) and hides.
  WindowManager::RemoveFromList(&object());
  // Hides the chest whether or not it was among the open windows. Showing it again runs Fill.
  object().set_active(false);
}

// ---- card -------------------------------------------------------------------------------------------
