/*
 * Plays the game without a person and tells what happens in time-stamped lines. The handlers set
 * up in start() follow the game's level, layer and bubble events and keep the counters and the
 * time of last progress. Each update() first polls coins, keys, the save slot and the native
 * journal, then ends a run that is done or stuck. After that it answers, in this order, an update
 * popup, an open window, a bubble, a due look at the knife panel, or makes a cutting pass. Bubbles
 * and cuts go through the shared scripted finger, which must be idle before the next step, while
 * buttons are clicked directly.
 */
#include "app/autoplay.h"

#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "engine/core/engine.h"
#include "engine/input/scripted_finger.h"
#include "engine/render/camera.h"
#include "engine/storage/prefs.h"
#include "engine/support/format.h"
#include "engine/ui/selectable.h"
#include "game/SingletonClass.h"
#include "game/level/GameManager.h"
#include "engine/support/random.h"
#include "game/knife/TouchHandler.h"
#include "game/level/GameManager.h"
#include "game/soap/HandleCuttedSoap.h"
#include "game/startup/StartupScene.h"
#include "game/windows/WindowManager.h"
#include "game_features/bubbles/BubbleController.h"
#include "game_features/timed_event/ShortTimedEvent.h"
#include "game_features/timed_event/ShortTimedEventContent.h"
#include "game_features/timed_event/ShortTimedEventsManager.h"
#include "scenes/knife_grab.h"
#include "scenes/main_scene.h"
#include "stand_ins/native/native_service_layer.h"

namespace frothwick {

namespace {

// Game seconds without any progress after which the run is called stuck.
constexpr double kStuckSeconds = 90.0;
// After the last wanted level ends, the level-end flow runs this long before the run stops, so
// the counters are advanced and stored as a player's would be.
constexpr double kSettleSeconds = 12.0;
// A choice takes a moment (a fade, a video): the same button is pressed again only after this.
constexpr double kRepressSeconds = 3.0;
// A window with nothing to press gets the back key after this long.
constexpr double kBackAfterSeconds = 8.0;
// Every this many levels the player looks at the knife panel before cutting.
constexpr int kKnifePanelEvery = 4;

// The flags are tested in this order, so a level with several set is told under the first: a
// soap-edit bar also flagged as peeling is "designed". The level-completed handler compares these
// same strings to choose a counter, so both places must change together.
std::string level_kind(const SingletonClass& s) {
  if (s.isSoapEditMode) return "designed";
  if (s.isPeelingLevel) return "peeling";
  if (s.isBonusLevel) return "bonus";
  return "regular";
}

// Every active, interactable button below `root`, depth first.
void collect_buttons(engine::Object& root, std::vector<engine::Button*>& out) {
  // An inactive object ends the walk for its whole subtree, so nothing inside a hidden panel is
  // offered for a press.
  if (!root.active_in_hierarchy()) return;
  for (auto* b : root.get_components<engine::Button>())
    if (b->is_interactable()) out.push_back(b);
  for (auto& c : root.children()) collect_buttons(*c, out);
}

// The order of `names` is the priority, not the order of the buttons: for {"btn_claim", "next"}
// the claim button wins even when "next" comes first in the tree. Null when no name matches.
engine::Button* first_named(const std::vector<engine::Button*>& buttons, std::initializer_list<const char*> names) {
  for (const char* n : names)
    for (auto* b : buttons)
      if (b->object().name() == n) return b;
  return nullptr;
}

// The highest window of the stack a player sees: one under a hidden canvas (the first run's
// tutorial hides the main canvas over the coupon reward) waits until it is shown again.
engine::Object* shown_top() {
  // The walk starts at the back of the list. An entry whose object is gone reads as null and is
  // passed over like a hidden one.
  for (auto it = WindowManager::list_openWindows.rbegin(); it != WindowManager::list_openWindows.rend(); ++it)
    if (engine::Object* o = it->get(); o && o->active_in_hierarchy()) return o;
  return nullptr;
}

}  // namespace

// The choices are seeded with a number drawn from the engine's random source, so a repeatable run
// needs that source seeded before this object is made, as run_program does for --seed. `layer` is
// kept as a plain pointer and must stay alive while update() runs; null turns the journal watching
// off.
Autoplay::Autoplay(int levels, Out out, std::shared_ptr<engine::ScriptedFinger> finger,
                   stand_ins::NativeServiceLayer* layer)
    : levels_wanted_(levels),
      out_(std::move(out)),
      finger_(std::move(finger)),
      layer_(layer),
      choices_(engine::Random::next_u64()) {}

// The stamp is game time, not wall-clock time: at 12.5 s the line begins "[   12.50 s] ". The text
// is joined on after formatting, so braces in it are not read as format fields.
void Autoplay::line(const std::string& text) {
  out_(fmt::format("[{:8.2f} s] ", engine::Engine::get().time().time) + text);
}

// The handlers capture `this`, so they must not outlive the component: their subscriptions are
// kept in subscriptions_ and dropped in on_destroy().
void Autoplay::start() {
  subscriptions_.push_back(HandleCuttedSoap::LevelStarted.subscribe([this] {
    SingletonClass* s = SingletonClass::instance.get();
    if (!s) return;
    // Has to be read before the lines below overwrite both fields, which still hold what the
    // previous start left.
    const bool restarted = layer_in_level_ == 0 && level_running_;
    level_running_ = true;
    // With a period of 4, level 8 is due and level 9 is not. The flag is used up by the first try
    // in open_knife_panel().
    knife_panel_due_ = SingletonClass::level_no() % kKnifePanelEvery == 0;
    layer_in_level_ = 0;
    // Lets the next results panel be weighed even if it is the same object as after the last
    // level.
    offer_weighed_in_.reset();
    last_progress_time_ = engine::Engine::get().time().time;
    std::string text = engine::format_text("level {0} started: {1} bar (level {2} overall, soap {3})", SingletonClass::level_no(),
                                           level_kind(*s), SingletonClass::level_noOverall(), SingletonClass::soap_number());
    if (restarted && text == last_start_line_) return;
    last_start_line_ = text;
    line(text);
  }));
  subscriptions_.push_back(HandleCuttedSoap::OnLayerChange.subscribe([this](engine::Object*) {
    // This count begins again with each level, while summary_.layers runs on over the whole run.
    // tap_bubble() and cut_pass() compare against the running one, which never repeats a value
    // between levels.
    ++layer_in_level_;
    ++summary_.layers;
    last_progress_time_ = engine::Engine::get().time().time;
    line(engine::format_text("  layer {0} done", layer_in_level_));
  }));
  subscriptions_.push_back(HandleCuttedSoap::OnLevelCompleted.subscribe([this] {
    SingletonClass* s = SingletonClass::instance.get();
    // Holds back cutting until the next level start, or until update() finds a designed bar on the
    // table.
    level_running_ = false;
    ++summary_.levels_completed;
    // Without the singleton the level is still counted as completed, but under no kind and without
    // a line.
    if (s) {
      std::string kind = level_kind(*s);
      if (kind == "peeling") ++summary_.peeling;
      else if (kind == "designed") ++summary_.designed;
      else if (kind == "bonus") ++summary_.bonus;
      else ++summary_.regular;
      line(engine::format_text("level completed ({0}); {1} of {2} played", kind, summary_.levels_completed, levels_wanted_));
    }
    last_progress_time_ = engine::Engine::get().time().time;
    // Only sets the moment; update() ends the run once game time reaches it. A last level done at
    // 100 s gives 112 s, and until then windows are still answered.
    if (summary_.levels_completed >= levels_wanted_) finish_after_ = engine::Engine::get().time().time + kSettleSeconds;
  }));
  subscriptions_.push_back(BubbleController::OnBubblePopped.subscribe([this](glm::vec3) {
    // Counts every pop the game reports, whether or not this player tapped the bubble; taps are
    // counted apart in tap_bubble().
    ++summary_.bubbles_popped;
    line(engine::format_text("  bubble popped ({0} so far)", summary_.bubbles_popped));
  }));
  last_progress_time_ = engine::Engine::get().time().time;
}

bool Autoplay::tap_bubble() {
  // At most one tap is queued for each value of the running layer count. The field starts at -1
  // and the count at 0, so the first layer gets its tap too.
  if (tapped_on_layer_ == summary_.layers) return false;
  engine::Camera* cam = engine::Camera::main();
  if (!cam) return false;
  for (BubbleController* bubble : engine::Engine::get().find_objects_of_type<BubbleController>()) {
    if (bubble->Popped() || !bubble->started()) continue;
    const glm::vec3 at = cam->world_to_screen_point(bubble->transform().position());
    // A point that is not in front of the camera has no usable screen position to tap.
    if (at.z <= 0) continue;
    // Marked when the tap is queued, not when the bubble pops, so a tap that misses is not tried
    // again on this layer.
    tapped_on_layer_ = summary_.layers;
    ++summary_.bubbles_tapped;
    line("  tap on a bubble");
    finger_->tap(glm::vec2(at)).wait(5);
    return true;
  }
  return false;
}

// Follows the timed reward widget from its first showing to its payment. It is called on every
// update before the finger's idle check, because its buttons are clicked directly and need no
// finger; a cutting pass may be under way meanwhile.
void Autoplay::play_timed_event() {
  namespace STE = Wexmoor::ShortTimedEvent;
  // The events manager holds the one widget on show; the scene is searched for the manager
  // only until it is found (and again once it is gone).
  auto* manager = static_cast<STE::ShortTimedEventsManager*>(timed_manager_.get());
  if (!manager) {
    manager = engine::Engine::get().find_object_of_type<STE::ShortTimedEventsManager>(true);
    if (!manager) return;
    timed_manager_ = engine::Ref<engine::Component>(manager);
  }
  STE::ShortTimedEvent* widget = manager->current_STE.get();
  if (!widget || !widget->object().active_in_hierarchy()) return;
  // A widget is announced once, when it differs from the one last told of.
  if (timed_widget_.get() != widget) {
    timed_widget_ = engine::Ref<engine::Component>(widget);
    const bool knife = widget->awardType == STE::AwardType::KnivesOnly;
    line(knife ? engine::format_text("  timed event started: knife {0} in {1} s", widget->currentKnifeAward, widget->timerInterval)
               : engine::format_text("  timed event started: {0} coins in {1} s", widget->coinsAmount, widget->timerInterval));
  }
  const double now = engine::Engine::get().time().time;
  // Leaves half a second between presses, and presses nothing more once the widget reports that it
  // has paid.
  if (now - timed_press_time_ < 0.5 || widget->Paid()) return;
  // Each button directly under the widget or under its reward panel; the paths are made once.
  static const std::pair<const char*, std::string> buttons[] = {
      {short_timed_event_content::kClaimButton, std::string("Reward/") + short_timed_event_content::kClaimButton},
      {short_timed_event_content::kOpenButton, std::string("Reward/") + short_timed_event_content::kOpenButton},
      {short_timed_event_content::kCollectButton, std::string("Reward/") + short_timed_event_content::kCollectButton}};
  // The first button on show in this order is pressed and the method returns, so the later steps
  // of the reward get their turn in later updates.
  for (const auto& [name, in_reward] : buttons) {
    engine::Object* o = widget->object().find_child(name);
    if (!o) o = widget->object().find_child(in_reward);
    auto* b = o && o->active_in_hierarchy() ? o->get_component<engine::Button>() : nullptr;
    if (!b) continue;
    timed_press_time_ = now;
    line(std::string("  timed event: press \"") + name + "\"");
    b->click();
    // Paid() was false at the check above, so true here means that this press paid, and the award
    // is counted once.
    if (widget->Paid()) {
      ++summary_.timed_awards;
      const bool knife = widget->awardType == STE::AwardType::KnivesOnly;
      line(knife ? engine::format_text("  timed event collected: knife {0}", widget->currentKnifeAward)
                 : engine::format_text("  timed event collected: {0} coins", widget->coinsAmount));
    }
    return;
  }
}

void Autoplay::on_destroy() { subscriptions_.clear(); }

// Compares the game's values with those of the last update and tells the differences. Changes that
// cancel out between two updates are not seen.
void Autoplay::watch_values() {
  SingletonClass* s = SingletonClass::instance.get();
  if (s) {
    // -1 stands for a balance not read yet. The first reading only sets the baseline, so coins
    // already held at the start are not told as a gain.
    if (last_coins_ < 0) {
      last_coins_ = s->CURRENCY;
      summary_.coins_start = s->CURRENCY;
    } else if (s->CURRENCY != last_coins_) {
      int delta = s->CURRENCY - last_coins_;
      // A negative number brings its own minus sign, so only a gain needs a prefix: 250 to 240
      // reads "coins -10 (now 240)".
      line(engine::format_text("  coins {0}{1} (now {2})", delta > 0 ? "+" : "", delta, s->CURRENCY));
      last_coins_ = s->CURRENCY;
      // A change in coins counts as progress for the stuck timer; a change in keys alone does not.
      last_progress_time_ = engine::Engine::get().time().time;
    }
    if (last_keys_ < 0) {
      last_keys_ = s->KEYS_COLLECTED;
    } else if (s->KEYS_COLLECTED != last_keys_) {
      if (s->KEYS_COLLECTED > last_keys_) {
        ++summary_.keys;
        line(engine::format_text("  key collected ({0} of 3 held)", s->KEYS_COLLECTED));
      } else {
        line(engine::format_text("  keys spent ({0} held)", s->KEYS_COLLECTED));
      }
      last_keys_ = s->KEYS_COLLECTED;
    }
    summary_.coins_end = s->CURRENCY;
  }
  // Every saved record moves the ring's slot pointer.
  int slot = engine::Prefs::get_int("session_state_data_index", -1);
  // -2 means the slot was not looked at yet. It has to differ from -1, which is read when no slot
  // is stored, so that a move from -1 to 0 still counts as a save.
  if (last_slot_ == -2) {
    last_slot_ = slot;
  } else if (slot != last_slot_) {
    ++summary_.saves;
    line(engine::format_text("  record saved (slot {0}, level {1})", slot, SingletonClass::level_no()));
    last_slot_ = slot;
  }
}

// journal_seen_ is the index of the first entry not yet told and is kept between calls, so each
// entry is handled once. This relies on entries being added at the end and not removed.
void Autoplay::watch_journal() {
  if (!layer_) return;
  const auto& entries = layer_->journal().entries();
  for (; journal_seen_ < entries.size(); ++journal_seen_) {
    const auto& e = entries[journal_seen_];
    const std::string kind = e.value("kind", "");
    const std::string method = e.value("method", "");
    if (kind == "call" && method == "show") {
      const std::string target = e.value("target", "");
      std::string what = target.find("Rewarded") != std::string::npos      ? "rewarded video"
                         : target.find("Interstitial") != std::string::npos ? "interstitial"
                                                                             : "";
      // A show call on some other target is passed over; the loop's increment still runs, so it is
      // not looked at again.
      if (what.empty()) continue;
      std::string placement = e["args"].size() > 0 && e["args"][0].is_string() ? e["args"][0].get<std::string>() : "";
      // Only a result of true counts as shown; false, or a result that is not a boolean, counts as
      // refused.
      bool shown = e["result"].is_boolean() && e["result"].get<bool>();
      if (shown) ++summary_.ads_shown;
      else ++summary_.ads_refused;
      line(engine::format_text("  ad: {0} \"{1}\" {2}", what, placement, shown ? "shown" : "refused"));
    } else if (kind == "call" && method == "logEvent" && e["args"].dump().find("soapMaker") != std::string::npos) {
      // The arguments are searched as dumped JSON text, so the name is found at whatever depth it
      // stands.
      const std::string args = e["args"].dump();
      line(std::string("  event: ") + (args.find("soapMakerCompleted") != std::string::npos ? "soapMakerCompleted" : "soapMakerStarted"));
    } else if (kind == "message" && (method == "OnRewardedAdsClosed" || method == "OnInterstitialClosed")) {
      line(std::string("  ad closed") + (method == "OnRewardedAdsClosed" ? " (rewarded video)" : " (interstitial)"));
    }
  }
}

// True means that the window was dealt with in this update, by a press or by a deliberate wait,
// and update() does nothing more. False lets the back-key timer run. Each known window name has
// its own rule for choosing `pick`; the press itself is shared at the end.
bool Autoplay::handle_window(engine::Object& window) {
  std::vector<engine::Button*> buttons;
  collect_buttons(window, buttons);
  if (buttons.empty()) return false;
  const std::string& name = window.name();
  engine::Button* pick = nullptr;
  if (name == "canvas_soapEditor") {
    if (!handle_soap_maker(window, buttons, pick)) return false;
  } else if (name == "PriceMachine") {
    // Open boxes while keys are held, then close the chest.
    SingletonClass* s = SingletonClass::instance.get();
    if (opened_in_.get() != &window) {
      opened_.clear();
      opened_in_ = &window;
    }
    auto opened = [&](engine::Object& o) {
      return std::any_of(opened_.begin(), opened_.end(), [&](auto& r) { return r.get() == &o; });
    };
    // With a key in hand, the first button that is neither "btn_close" nor "btn_moreKeys" nor
    // already listed is taken for a box. It is listed at once, so the next call moves on to
    // another one.
    bool keys = s && s->KEYS_COLLECTED > 0;
    if (keys)
      for (auto* b : buttons)
        if (b->object().name() != "btn_close" && b->object().name() != "btn_moreKeys" && !opened(b->object())) {
          pick = b;
          opened_.emplace_back(&b->object());
          break;
        }
    // Reached with no key left, or with no unlisted box.
    if (!pick) pick = first_named(buttons, {"btn_close"});
  } else if (name == "knifePanel") {
    pick = first_named(buttons, {"btn_close"});
  } else if (name == "mystery_box") {
    bool wait = false;
    pick = box_pick(window, buttons, wait);
    // `wait` tells a box that is still busy, which holds everything else back, from one with
    // nothing to press, for which the back key may come due.
    if (!pick) return wait;
  } else if (name == "CanvasTutorial") {
    pick = first_named(buttons, {"btn_skipTutorial"});
  } else {
    // The coupon reward window: claim. Results and end panels: open a full mystery box, else go
    // on to the next level. On some results panels (drawn from the seeded stream) the soap-maker
    // offer is taken instead.
    if (name == "GameOver" && weigh_soap_offer(window)) return true;
    pick = first_named(buttons, {"btn_claim", "MysteryBoxOffer", "MysteryBoxButton", "next", "btn_next", "btn_bonusContinue",
                                 "btn_skip", "btn_peelingContinue", "btn_glitterContinue", "panel_bonusLevel",
                                 "panel_soapEditLevel", "txt_skip", "btn_cancel"});
  }
  if (!pick) return false;
  const std::string press = name + "/" + pick->object().name();
  const double now = engine::Engine::get().time().time;
  // A repeat within the pause returns true without a press, so that update() does not start
  // cutting behind a window that is still reacting. A button pressed at 50 s is pressed again from
  // 53 s; a different button or window is not held up.
  if (press == last_press_ && now - last_press_time_ < kRepressSeconds) return true;
  last_press_ = press;
  last_press_time_ = now;
  line("  press \"" + pick->object().name() + "\" on " + name);
  // The scene's interface has no laid-out rectangles to aim a finger at, so the press goes to
  // the button itself, as the event system would deliver a tap on it.
  pick->click();
  return true;
}

// Carries one box through several calls: tap, reveal, perhaps the doubling video, then on. The
// three times are the state, with -1 for a step not reached. Null with `wait` set means that the
// box is busy.
engine::Button* Autoplay::box_pick(engine::Object& box, const std::vector<engine::Button*>& buttons, bool& wait) {
  const double now = engine::Engine::get().time().time;
  // Another box object starts from the beginning, with a fresh choice about the video.
  if (box_.get() != &box) {
    box_ = &box;
    box_tapped_at_ = box_revealed_at_ = box_doubled_at_ = -1;
    box_decided_ = false;
  }
  engine::Button* tap = first_named(buttons, {"btn_tapBox"});
  if (box_tapped_at_ < 0) {
    box_tapped_at_ = now;
    return tap;
  }
  engine::Button* doubling = first_named(buttons, {"btn_watchAdMystery"});
  engine::Button* skip = first_named(buttons, {"txt_skipMystery"});
  if (box_revealed_at_ < 0) {
    // The box counts as revealed when the doubling or the skip button appears. If neither has come
    // 8 s after the tap, the code falls through with `since` at -1 and the tap button is offered
    // again.
    if (doubling || skip) {
      box_revealed_at_ = now;
      line(doubling ? "  box revealed; the doubling video is offered" : "  box revealed");
    } else if (now - box_tapped_at_ < kBackAfterSeconds) {
      wait = true;  // the box is opening
      return nullptr;
    }
  }
  if (doubling && !box_decided_) {
    // Set before the draw, so each box gets one even chance; otherwise the draw would be repeated
    // on every call until it came out in favour.
    box_decided_ = true;
    if (std::bernoulli_distribution(0.5)(choices_)) {
      box_doubled_at_ = now;
      return doubling;
    }
  }
  // Go on once the box has paid what it holds (and what the doubling added).
  const double since = std::max(box_revealed_at_, box_doubled_at_);
  if (since >= 0 && now - since < kRepressSeconds) {
    wait = true;
    return nullptr;
  }
  return tap ? tap : skip;
}

// The start-up's update popups, as a player answers them: later on the optional one; on the
// mandatory one, update three times, and then the game can never go on.
bool Autoplay::handle_update_popups(double now) {
  // Returns true as long as a popup is on show, even when nothing is pressed, so the steps after
  // it in update() stay held back.
  engine::Engine& engine = engine::Engine::get();
  auto shown = [&](const char* name) {
    engine::Object* popup = engine.find(std::string("Canvas/") + name);
    return popup && popup->active_in_hierarchy() ? popup : nullptr;
  };
  auto press = [&](engine::Object& popup, const char* button) {
    engine::Object* o = popup.find_child(button);
    engine::Button* b = o ? o->get_component<engine::Button>() : nullptr;
    if (!b) return;
    line("  press \"" + std::string(button) + "\" on " + popup.name());
    // The pause is shared with handle_window(), and the press counts as progress so that the popup
    // is not taken for a stuck game.
    last_press_time_ = now;
    last_progress_time_ = now;
    b->click();
  };
  if (engine::Object* popup = shown(startup_scene::kOptionalUpdatePopup)) {
    if (now - last_press_time_ >= kRepressSeconds) press(*popup, "btn_later");
    return true;
  }
  if (engine::Object* popup = shown(startup_scene::kMandatoryUpdatePopup)) {
    // With half a second between steps, presses at 5.0, 5.5 and 6.0 s lead to the stop at 6.5 s.
    if (now - last_press_time_ < 0.5) return true;
    if (mandatory_presses_ < 3) {
      // Counted before the button is looked up, so a popup without that button still reaches the
      // stop.
      ++mandatory_presses_;
      press(*popup, "btn_update");
      return true;
    }
    out_("mandatory update: cannot continue");
    // The run ends here without finish(): summary_.stuck stays false, and run_program reads this
    // flag to give the case its own exit code.
    mandatory_update_ = true;
    finished_ = true;
    engine.request_quit();
    return true;
  }
  return false;
}

// Gives 0 to n - 1, so `n` must be at least 1. The draws share one stream with the mystery box
// choice, so adding or removing a draw shifts the later choices of a seeded run.
int Autoplay::soap_draw(int n) {
  return std::uniform_int_distribution<int>(0, n - 1)(choices_);
}

bool Autoplay::weigh_soap_offer(engine::Object& window) {
  // A panel is marked before the draw, so an offer turned down is not drawn again on the next
  // update.
  if (offer_weighed_in_.get() == &window) return false;
  offer_weighed_in_ = &window;
  SingletonClass* s = SingletonClass::instance.get();
  GameManager* gm = s ? s->gameManager.get() : nullptr;
  // The draw stands last, so no number is used up when there is no editor to open. One value of
  // three takes the offer.
  if (!gm || !gm->canvas_soapEditor || soap_draw(3) != 0) return false;
  line("  soap maker: the offer is taken");
  gm->WatchOpenSoapEditorAd();
  return true;
}

// Walks the editor's four panels, pressing at most one button a call, and returns whether `pick`
// was found. Setting soap_editor_open_ makes update() look for the designed bar once the editor
// has closed.
bool Autoplay::handle_soap_maker(engine::Object& window, std::vector<engine::Button*>& buttons, engine::Button*& pick) {
  soap_editor_open_ = true;
  // Checked before the panels, so the reward shown at the end is closed even if a panel is still
  // active under it.
  if (engine::Object* success = window.find_child("SuccessReward"); success && success->active_in_hierarchy()) {
    pick = first_named(buttons, {"btn_close"});
    return pick != nullptr;
  }
  static const char* const panels[] = {"panel_shapes", "panel_colorBack", "panel_pattern", "panel_colorFront"};
  static const char* const steps[] = {"shape", "base colour", "pattern", "dot colour"};
  int at = -1;
  // The loop does not stop at the first hit: if two panels are active, the later step wins.
  for (int i = 0; i < 4; ++i)
    if (engine::Object* p = window.find_child(panels[i]); p && p->active_in_hierarchy()) at = i;
  if (at < 0) return false;
  // A change of panel starts its steps again at stage 0.
  if (soap_panel_ != panels[at]) {
    soap_panel_ = panels[at];
    soap_stage_ = 0;
  }
  engine::Object* panel = window.find_child(panels[at]);
  auto in_panel = [&](const char* n) -> engine::Button* {
    engine::Object* o = panel->find_child(n);
    auto* b = o ? o->get_component<engine::Button>() : nullptr;
    return b && o->active_in_hierarchy() && b->is_interactable() ? b : nullptr;
  };
  // The stages can follow one another within a single call: when the video is not chosen or has no
  // usable button, the tile is drawn straight away.
  if (soap_stage_ == 0) {
    soap_stage_ = 1;
    // The draw comes first, so a number is used whether or not the button is there.
    if (soap_draw(2) == 0 && (pick = in_panel("btn_reward"))) {
      line(std::string("  soap maker: a reward video for more of the ") + steps[at] + " step");
      return true;
    }
  }
  if (soap_stage_ == 1) {
    soap_stage_ = 2;
    const int tile = soap_draw(3);
    // The draw of 0 to 2 becomes option1 to option3. If that tile cannot be pressed, no other is
    // tried and the done button follows.
    if ((pick = in_panel(("option" + std::to_string(tile + 1)).c_str()))) {
      line(engine::format_text("  soap maker: {0} tile {1} chosen", steps[at], tile + 1));
      return true;
    }
  }
  pick = in_panel("btn_done");
  if (pick && at == 3 && soap_stage_ != 3) line("  soap maker: the designed bar is finished");
  // Keeps the "finished" line from being told again while the last panel stays on show.
  soap_stage_ = 3;
  return pick != nullptr;
}

// Queues one whole pass on the finger and returns at once. The idle check in update() keeps the
// next pass from being queued before this one has lifted and paused.
void Autoplay::cut_pass() {
  SingletonClass* s = SingletonClass::instance.get();
  engine::Object* knife = engine::Engine::get().find(main_scene::kKnifeTemplate);
  engine::Camera* cam = engine::Camera::main();
  if (!s || !knife || !cam) return;
  TouchHandler* handler = knife->get_component<TouchHandler>();
  if (!handler) return;
  // Grab the knife's handle, bring it over the bar's positive-x side, sweep across toward
  // negative x past the layer-change trigger, and lift.
  const main_scene::KnifeGrab g = main_scene::KnifeGrab::of(*knife, *handler, *cam);
  auto finger_for = [&](float x) { return g.finger_for(*cam, x, 0.0f); };
  finger_->down(g.press);
  finger_->move_to(finger_for(2.4f), 20).hold(10);
  // probed_layer_ starts at -1, so the first layer gets a short pass too. That pass ends at x = 0
  // and later ones on the same layer run on to -3; in between, update() calls tap_bubble() before
  // cutting again.
  if (probed_layer_ != summary_.layers) {
    // The first pass of a layer stops halfway, so that a bubble it raised can be tapped.
    probed_layer_ = summary_.layers;
    finger_->move_to(finger_for(0.0f), 30).hold(5);
  } else {
    finger_->move_to(finger_for(-3.0f), 60).hold(10);
  }
  finger_->up().wait(10);
}

void Autoplay::update() {
  if (finished_) return;
  engine::Engine& engine = engine::Engine::get();
  // The values are polled before any check that can end the run, so the summary includes this
  // update's changes.
  watch_values();
  watch_journal();
  play_timed_event();
  const double now = engine.time().time;
  // -1 means that the last wanted level is not over. Tested before the stuck check, so a run that
  // reached its goal is not reported as stuck.
  if (finish_after_ >= 0 && now >= finish_after_) return finish(false);
  if (now - last_progress_time_ > kStuckSeconds) {
    std::string windows;
    for (auto& w : WindowManager::list_openWindows)
      if (engine::Object* o = w.get()) windows += (windows.empty() ? "" : ", ") + o->name() + (o->active_in_hierarchy() ? "" : " (hidden)");
    if (engine::Object* top = WindowManager::Top()) {
      // Unlike collect_buttons() this lists hidden and disabled buttons too, to show why nothing
      // was pressed. It is a std::function because the lambda calls itself.
      std::function<void(engine::Object&)> dump = [&](engine::Object& o) {
        for (auto* b : o.get_components<engine::Button>())
          line("  button " + o.name() + (o.active_in_hierarchy() ? " shown" : " hidden") + (b->is_interactable() ? " interactable" : ""));
        for (auto& c : o.children()) dump(*c);
      };
      dump(*top);
    }
    line("autoplay: no progress for " + engine::format_double(kStuckSeconds) + " s; stopping (open windows: " +
         (windows.empty() ? std::string("none") : windows) + ")");
    return finish(true);
  }
  // Steps below may queue moves, which must not mix with a gesture still being played.
  if (!finger_->idle()) return;
  if (handle_update_popups(now)) return;
  if (engine::Object* top = WindowManager::Top()) {
    // Top() only tells that some window is open; the press goes to the highest one on show, which
    // can be a different window.
    if (engine::Object* seen = shown_top(); seen && handle_window(*seen)) {
      idle_window_since_ = -1;
      return;
    }
    // A window that offers nothing to press for a while: a player would press back.
    if (idle_window_since_ < 0) idle_window_since_ = now;
    // Until the 8 s are over, control goes on below, so cutting can continue under a window that
    // offers nothing. After a back press the timer starts afresh.
    if (now - idle_window_since_ > kBackAfterSeconds) {
      line("  press back on " + top->name());
      finger_->press_back();
      idle_window_since_ = -1;
      return;
    }
  } else {
    idle_window_since_ = -1;
  }
  SingletonClass* s = SingletonClass::instance.get();
  // The designed bar starts as the level without the level-start event: it runs once the
  // editor has closed.
  if (s && soap_editor_open_) {
    engine::Object* editor = s->gameManager ? s->gameManager->canvas_soapEditor.get() : nullptr;
    if (!editor || !editor->active_in_hierarchy()) {
      // Cleared on the first update after closing, so the check below is made once for each visit
      // to the editor.
      soap_editor_open_ = false;
      soap_panel_.clear();
      // Leaving the editor without a designed bar ready to cut starts nothing. Otherwise the same
      // state is set as in the level-start handler, which does not run here.
      if (s->isSoapEditMode && s->currentSoap && !s->isLevelDone) {
        level_running_ = true;
        layer_in_level_ = 0;
        offer_weighed_in_.reset();
        last_progress_time_ = now;
        line(engine::format_text("level {0} started: designed bar \"{1}\"", SingletonClass::level_no(), s->currentSoap->name()));
      }
    }
  }
  if (!s || !s->currentSoap || s->isLevelDone || !level_running_) return;
  // During the settling time windows are still answered, but nothing more is cut.
  if (finish_after_ >= 0) return;
  // The box still fills the screen for a moment after it was left: wait for the game's camera.
  if (GameManager* gm = s->gameManager.get(); gm && gm->temp_mysteryBox) return;
  // A bubble goes first because the next pass could move the bar on and end its chance to be
  // tapped.
  if (tap_bubble()) return;
  if (knife_panel_due_ && open_knife_panel()) return;
  cut_pass();
}

// Presses the HUD's knife button (the one of the hand in use) once; true when it was pressed.
bool Autoplay::open_knife_panel() {
  // Cleared before the search, so a level gets one try even when no button can be pressed.
  knife_panel_due_ = false;
  engine::Object* knife = engine::Engine::get().find(main_scene::kKnifeTemplate);
  TouchHandler* handler = knife ? knife->get_component<TouchHandler>() : nullptr;
  if (!handler) return false;
  for (engine::Object* o : {handler->btn_selectKnife.get(), handler->btn_selectKnifeLeftHand.get()}) {
    engine::Button* b = o && o->active_in_hierarchy() ? o->get_component<engine::Button>() : nullptr;
    if (!b || !b->is_interactable()) continue;
    line("  press \"" + o->name() + "\" on the HUD");
    b->click();
    return true;
  }
  return false;
}

// The quit request ends run_program's loop, and finished_ makes further updates return at once.
// The level numbers are taken here, and print_summary() then leaves them alone.
void Autoplay::finish(bool stuck) {
  finished_ = true;
  summary_.stuck = stuck;
  summary_.level_no = SingletonClass::level_no();
  summary_.level_no_overall = SingletonClass::level_noOverall();
  engine::Engine::get().request_quit();
}

void Autoplay::print_summary() {
  // A run cut off by the frame bound never went through finish(), so its level numbers are read
  // now, which has to happen before the engine is shut down.
  if (!finished_) {
    summary_.level_no = SingletonClass::level_no();
    summary_.level_no_overall = SingletonClass::level_noOverall();
  }
  const AutoplaySummary& s = summary_;
  out_("");
  out_("summary");
  // Designed bars are part of the total but not of the three kinds in brackets: 5 levels with 1
  // designed bar may show 3, 1 and 0.
  out_(engine::format_text("  levels completed: {0} ({1} regular, {2} bonus, {3} peeling)", s.levels_completed, s.regular,
                           s.bonus, s.peeling));
  out_(engine::format_text("  designed bars played: {0}", s.designed));
  out_(engine::format_text("  layers cut: {0}; keys collected: {1}", s.layers, s.keys));
  out_(engine::format_text("  coins: {0} -> {1}", s.coins_start, s.coins_end));
  out_(engine::format_text("  bubbles popped: {0} ({1} tapped); timed-event awards collected: {2}", s.bubbles_popped,
                           s.bubbles_tapped, s.timed_awards));
  out_(engine::format_text("  ads shown: {0}, refused: {1}; records saved: {2}", s.ads_shown, s.ads_refused, s.saves));
  out_(engine::format_text("  now at level {0} ({1} overall)", s.level_no, s.level_no_overall));
  if (s.stuck) out_("  the run stopped early: the game made no progress");
}

}  // namespace frothwick
