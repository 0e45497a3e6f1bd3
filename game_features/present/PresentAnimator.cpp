/*
 * Runs the mystery box: its animation states and effects, the reveal of its contents, the coin
 * bursts that pay out and the hand-over to the level-end controller. A tap opens the box, IsOpened
 * reveals the contents and schedules the skip button and the winning text with its burst, and a
 * later tap or Skip goes on with the game. One-shot flags keep these steps from repeating, and
 * on_destroy pays what is still owed. The turning cube and the flying coins are separate
 * components that take no part in the payment.
 */
#include "game_features/present/PresentAnimator.h"

#include <algorithm>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "engine/anim/animator_controller.h"
#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/support/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "game/SingletonClass.h"
#include "game/settings/HapticFeedbackController.h"
#include "game/settings/LocalizationManager.h"
#include "game/ui/UINextButton.h"
#include "game/windows/WindowHandOver.h"
#include "game/windows/WindowManager.h"
#include "game_features/present/CoinCollection.h"
#include "game_features/present/rotation.h"
#include "publisher_bridge/QVPManager.h"

namespace {

constexpr const char* kLogPrefix = "PresentAnimator: ";

// Without the shared game state, vibration counts as on; sound_off follows the same rule.
bool vibration_off() {
  const SingletonClass* s = SingletonClass::instance.get();
  return s && s->IS_VIBRATION_OFF;
}

bool sound_off() {
  const SingletonClass* s = SingletonClass::instance.get();
  return s && s->IS_SOUND_OFF;
}

void show(const engine::Ref<engine::Object>& o, bool on) {
  if (engine::Object* obj = o.get()) obj->set_active(on);
}

}  // namespace

// ---- names ------------------------------------------------------------------------------------------

const char* PresentAnimator::NameOf(AnimNames anim) {
  // These strings are passed to the animator as state names, so they have to match the names in
  // the box's controller.
  switch (anim) {
    case AnimNames::Idle: return "Idle";
    case AnimNames::Breath: return "Breath";
    case AnimNames::Jump: return "Jump";
    case AnimNames::Open: return "Open";
    case AnimNames::Explode: return "Explode";
    case AnimNames::Close: return "Close";
  }
  return "Idle";
}

const char* PresentAnimator::NameOf(presentStates state) {
  switch (state) {
    case presentStates::Idle: return "Idle";
    case presentStates::MouseOver: return "MouseOver";
    case presentStates::Opening: return "Opening";
    case presentStates::Closing: return "Closing";
  }
  return "Idle";
}

// ---- the present ------------------------------------------------------------------------------------

PresentAnimator::PresentAnimator() {
  // The names matter: IsOpened schedules DelaySkip and DelayWinningText through invoke with these
  // strings, so a rename has to be made in both places.
  register_method("open", &PresentAnimator::open);
  register_method("IsOpened", &PresentAnimator::IsOpened);
  register_method("IsClosed", &PresentAnimator::IsClosed);
  register_method("Skip", &PresentAnimator::Skip);
  register_method("WatchAd", &PresentAnimator::WatchAd);
  register_method("SpawnCoins", &PresentAnimator::SpawnCoins);
  register_method("DelaySkip", &PresentAnimator::DelaySkip);
  register_method("DelayWinningText", &PresentAnimator::DelayWinningText);
}

void PresentAnimator::awake() {
  // The handlers capture this, so the subscriptions are kept in members and on_destroy resets
  // them.
  skipMystery_ = UINextButton::SkipMystery.subscribe([this] { Skip(); });
  watchAdMystery_ = UINextButton::WatchAdMystery.subscribe([this] { WatchAd(); });
}

void PresentAnimator::start() { SetUp(); }

void PresentAnimator::SetUp() {
  // Both start and open call this, so a tap that arrives before start still finds the animator,
  // the pools and the host ready; the second call does nothing.
  if (set_up_) return;
  set_up_ = true;
  if (IsPreLoadIdleFX) PreloadFX(IdleFX, IsIdleFXLoop, IdleFXPool);
  if (IsPreLoadMouseOverFX) PreloadFX(MouseOverFX, IsMouseOverFXLoop, MouseOverFXPool);
  if (IsPreLoadClickedFX) PreloadFX(ClickedFX, IsClickedFXLoop, ClickedFXPool);
  if (IsPreLoadCloseBackFX) PreloadFX(CloseBackFX, IsCloseBackFXLoop, CloseBackFXPool);
  if (IsPreloadContainedItems) PreloadContainedItems();
  animatorComponent = object().get_component<engine::Animator>();
  if (engine::Engine* e = engine::Engine::instance())
    if (engine::Object* gm = e->find(IPresentHost::kObjectName))
      for (const auto& c : gm->components())
        if (dynamic_cast<IPresentHost*>(c.get())) {
          // The handle is kept to the component, not to the interface, so host() yields null once
          // the level-end controller is gone.
          gameManager = c.get();
          break;
        }
  // This comes last because entering Idle already uses the animator and the effect pools set up
  // above.
  set_presentState(presentStates::Idle);
}

IPresentHost* PresentAnimator::host() const { return dynamic_cast<IPresentHost*>(gameManager.get()); }

void PresentAnimator::StopPool(const FxPool& pool) {
  // A pool has no value until its effects have been created, which may be as late as the first
  // PlayFX.
  if (!pool) return;
  for (const auto& p : *pool)
    if (engine::ParticleSystem* ps = p.get()) ps->stop();
}

// Assigning a state reruns its entry steps even when it is unchanged, so update and open compare
// the current state before they call this.
void PresentAnimator::set_presentState(presentStates state) {
  _presentState = state;
  engine::Animator* animator = animatorComponent.get();
  switch (state) {
    case presentStates::Idle: {
      StopPool(MouseOverFXPool);
      StopPool(CloseBackFXPool);
      if (animator) {
        const engine::AnimatorStateDef* def =
            animator->controller() ? animator->controller()->find_state(NameOf(IdleAnim)) : nullptr;
        // Playing time is length divided by speed: a state of length 2 at speed 0.5 lasts 4
        // seconds, and a MouseOverFadeOut of 0.25 then gives a fade of 1. A missing state counts
        // as 1 second, and a speed of 0 is replaced by 1 to avoid dividing by zero.
        const float length = def ? def->length / (def->speed != 0 ? def->speed : 1.0f) : 1.0f;
        animator->cross_fade(NameOf(IdleAnim), MouseOverFadeOut * length);
      }
      start_routine(PlayFX(&IdleFX, IdleFXDelay, IsIdleFXLoop, &IdleFXPool));
      break;
    }
    case presentStates::MouseOver:
      StopPool(IdleFXPool);
      StopPool(CloseBackFXPool);
      if (animator) animator->play(NameOf(MouseOverAnim));
      start_routine(PlayFX(&MouseOverFX, MouseOverFXDelay, IsMouseOverFXLoop, &MouseOverFXPool));
      break;
    case presentStates::Opening:
      StopPool(IdleFXPool);
      StopPool(MouseOverFXPool);
      if (animator) animator->play(NameOf(ClickedAnim));
      show(txt_tapToOpen, false);
      start_routine(PlayFX(&ClickedFX, ClickedFXDelay, IsClickedFXLoop, &ClickedFXPool));
      break;
    case presentStates::Closing:
      StopPool(ClickedFXPool);
      if (animator) animator->play(NameOf(AnimNames::Close));
      start_routine(PlayFX(&CloseBackFX, CloseBackFXDelay, IsCloseBackFXLoop, &CloseBackFXPool));
      break;
  }
}

// The routine goes on after its caller has returned, so the list and the pool are passed as
// pointers to members of this component, not to locals.
engine::Routine PresentAnimator::PlayFX(const std::vector<std::string>* fx, float delay, bool loop, FxPool* pool) {
  if (fx->empty()) co_return;
  // Effects that were not preloaded are created here, before the delay, so that only the play call
  // is left once the wait ends.
  if (!pool->has_value()) PreloadFX(*fx, loop, *pool);
  if (delay > 0) co_yield engine::WaitSeconds{delay};
  if (!pool->has_value()) co_return;
  for (const auto& p : **pool)
    if (engine::ParticleSystem* ps = p.get()) ps->play();
}

void PresentAnimator::PreloadFX(const std::vector<std::string>& fx, bool loop, FxPool& pool) {
  if (fx.empty() || pool.has_value()) return;
  // The pool gets one slot per name at once: with three names and an unknown second one, it holds
  // three slots with the middle one empty. Having a value also marks the pool as done, so missing
  // templates are not tried again.
  pool.emplace(fx.size());
  engine::Object* parent = FXRoot ? FXRoot.get() : &object();
  for (std::size_t i = 0; i < fx.size(); ++i) {
    if (fx[i].empty() || !engine::Resources::has_template(fx[i])) continue;  // a missing source stays empty
    engine::Object* copy = engine::Resources::instantiate(fx[i], parent);
    if (!copy) continue;
    copy->transform().set_local_rotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    copy->transform().set_local_position(glm::vec3(0.0f));
    engine::ParticleSystem* ps = copy->get_component_in_children<engine::ParticleSystem>(true);
    if (!ps) continue;
    ps->set_loop(loop);
    (*pool)[i] = ps;
  }
}

void PresentAnimator::PreloadContainedItems() {
  if (ContainedItems.empty()) return;
  // Slots are filled by index, so an item that cannot be created leaves a null that IsOpened
  // skips.
  containedItemsPool.assign(ContainedItems.size(), nullptr);
  for (std::size_t i = 0; i < ContainedItems.size(); ++i) {
    if (ContainedItems[i].empty() || !engine::Resources::has_template(ContainedItems[i])) continue;
    engine::Object* item = engine::Resources::instantiate(ContainedItems[i], &object());
    if (!item) continue;
    item->transform().set_local_position(glm::vec3(0.0f));
    item->set_active(false);
    containedItemsPool[i] = item;
    // The coin burst starts from this child, and the last item created decides it. Without a
    // "coin" child the burst still pays, but no coins fly.
    spawnedCoin = item->find_child("coin");
  }
}

bool PresentAnimator::PointerOverBox() const {
  if (!engine::Input::pointer_present()) return false;
  const engine::Camera* camera = engine::Camera::main();
  engine::PointerRaycaster* raycaster = engine::Input::pointer_raycaster();
  if (!camera || !raycaster) return false;
  const engine::Ray ray = camera->screen_point_to_ray(engine::Input::mouse_position());
  // Clearing one bit leaves out the layer that ignores raycasts: if that layer were 2, every bit
  // but the one worth 4 would stay set.
  const std::uint32_t mask = ~(1u << engine::Input::kIgnoreRaycastLayer);
  const auto hit = raycaster->raycast(ray, camera->far_clip_plane(), mask);
  // A hit on a child of the box does not count, only one on the box's own object.
  return hit && hit->object == &object();
}

void PresentAnimator::update() {
  if (!EnableMouseOver) return;
  const bool over = PointerOverBox();
  // Hovering only switches between Idle and MouseOver, so moving the pointer cannot interrupt an
  // opening or closing box.
  if (over && presentState() == presentStates::Idle) set_presentState(presentStates::MouseOver);
  else if (!over && presentState() == presentStates::MouseOver) set_presentState(presentStates::Idle);
}

// ---- taps and buttons -------------------------------------------------------------------------------

void PresentAnimator::open() {
  if (continued_) return;  // the player has left this box
  SetUp();
  // A successful opening tap sets this flag, which makes the next tap leave the box instead of
  // opening it again.
  if (Countinue) {
    Continue();
    return;
  }
  if (!EnableClick) return;
  if (presentState() != presentStates::Opening) {
    if (!opened_) {
      opened_ = true;
      // The amount is fixed at the first opening: a box that held 50 still owes 50 here even if
      // temp_coin is raised to 100 later, as the doubling pays the other 50 itself.
      openedAmount_ = temp_coin;
    }
    set_presentState(presentStates::Opening);
  } else if (EnableCloseBack && ClickToCloseBack) {
    set_presentState(presentStates::Closing);
  }
  Countinue = true;
}

void PresentAnimator::Continue() {
  // The back key and the box's buttons leave the box's window once per showing; a tap that
  // comes after one of them has done so is dropped (that one goes on with the game).
  if (!WindowHandOver::TryHandOver(*WindowHandOver::ScopeOf(object()))) return;
  // Set only after the hand-over succeeded, so a dropped tap changes nothing, and before the host
  // is called, so a tap or skip arriving during that call returns early.
  continued_ = true;
  if (IPresentHost* h = host()) h->TapToContinue();
  else engine::log::error(std::string(kLogPrefix) + "no level-end controller to continue");
  Countinue = false;
  set_presentState(presentStates::Idle);
}

// Unlike Continue, this goes on whatever the hand-over answers; continued_ alone keeps it from
// running twice.
void PresentAnimator::Skip() {
  if (continued_) return;
  continued_ = true;
  Countinue = false;
  WindowHandOver::TryHandOver(*WindowHandOver::ScopeOf(object()));
  if (IPresentHost* h = host()) h->TapToContinue();
  else engine::log::error(std::string(kLogPrefix) + "no level-end controller to continue");
}

void PresentAnimator::WatchAd() {
  // One doubling per box, offered once the box has shown what it holds.
  if (!revealed_ || continued_ || watchAdTaken_) return;
  // Set before the host is called, so a second press while the video is under way is dropped.
  watchAdTaken_ = true;
  if (engine::Object* button = btn_watchAd.get()) {
    button->set_active(false);
    if (engine::Object* group = button->parent())
      if (engine::Animator* a = group->get_component<engine::Animator>()) a->set_bool("btn_pressed", true);
  }
  if (IPresentHost* h = host()) h->WatchAd();
  else engine::log::error(std::string(kLogPrefix) + "no level-end controller for the doubling video");
}

void PresentAnimator::IsOpened() {
  if (revealed_ || continued_) return;  // the reveal runs once per box
  revealed_ = true;
  QVPManager* facade = QVPManager::Instance.get();
  // A missing facade counts as no video ready: the doubling button is hidden and the skip text
  // offers to close instead of warning of a missed reward.
  const bool ready = facade && facade->IsRvReady();
  engine::Text* skipText = btn_skip ? btn_skip->get_component<engine::Text>() : nullptr;
  if (ready) {
    show(btn_watchAd, true);
    if (skipText) skipText->set_text(LocalizationManager::localized(LocalizationManager::MISS_OUT));
  } else {
    if (skipText) skipText->set_text(LocalizationManager::localized(LocalizationManager::BTN_CLOSE));
    show(btn_watchAd, false);
  }
  if (SingletonClass* s = SingletonClass::instance.get()) s->SendAnalyticsEvent("rvImpression", "MysteryBoxDoubleCoin", false);
  invoke("DelaySkip", kSkipDelay);
  // Items that were not preloaded are created now, so the loop below has something to show.
  if (containedItemsPool.empty()) PreloadContainedItems();
  for (const auto& item : containedItemsPool) {
    engine::Object* o = item.get();
    if (!o) continue;
    o->set_active(true);
    if (!vibration_off()) HapticFeedbackController::TriggerHaptics(HapticTypes::Medium, false);
  }
  if (EnableCloseBack && AutoCloseBack) start_routine(AutoClose());
  invoke("DelayWinningText", kWinningTextDelay);
}

engine::Routine PresentAnimator::AutoClose() {
  if (CloseBackDelay > 0) co_yield engine::WaitSeconds{CloseBackDelay};
  set_presentState(presentStates::Closing);
}

void PresentAnimator::IsClosed() { set_presentState(presentStates::Idle); }

void PresentAnimator::DelaySkip() { show(btn_skip, true); }

// The animator and the text are both optional; without them the burst at the end still starts, so
// the payout does not depend on the display.
void PresentAnimator::DelayWinningText() {
  if (engine::Object* winning = txt_winning.get()) {
    if (engine::Animator* a = winning->get_component<engine::Animator>()) a->set_bool("show_winning", true);
    if (engine::Text* t = winning->get_component<engine::Text>())
      t->set_text(LocalizationManager::localized(LocalizationManager::YOU_WON_50_COINS1) + std::to_string(temp_coin) +
                  LocalizationManager::localized(LocalizationManager::YOU_WON_50_COINS2));
  }
  // The text shows what the box pays in all (doubled already when the video closed first); this
  // burst pays what the box held when it was opened, the doubling pays its share itself.
  StartBurst(opened_ ? openedAmount_ : temp_coin, true);
}

// ---- the coin burst ---------------------------------------------------------------------------------

void PresentAnimator::SpawnCoins(int coins) { StartBurst(coins, false); }

void PresentAnimator::StartBurst(int coins, bool winning) {
  if (winning && winningPaid_) return;
  // Each burst gets its own number, so two bursts of the same amount can be told apart when one of
  // them is settled.
  const std::uint64_t id = nextBurst_++;
  // The debt is recorded before the routine starts, so on_destroy finds it if the box goes in
  // mid-burst. The winning burst needs no entry, because opened_ and winningPaid_ track it.
  if (!winning) openBursts_.push_back({id, coins});
  if (!object().active_in_hierarchy()) {
    // No frame routine runs on a hidden box: what it owes is paid when it goes.
    engine::log::warning(std::string(kLogPrefix) + "coin burst on a hidden box");
    return;
  }
  start_routine(Burst(coins, winning, id));
}

// The coins are paid after the last flying piece, not along the way: ten pieces 0.1 seconds apart
// would pay after 1 second. The number of pieces is fixed and does not follow the amount.
engine::Routine PresentAnimator::Burst(int coins, bool winning, std::uint64_t id) {
  if (!sound_off())
    if (engine::AudioSource* audio = object().get_component<engine::AudioSource>()) audio->play();
  const engine::Camera* camera = engine::Camera::main();
  const engine::Object* origin = spawnedCoin.get();
  // When any of these is missing, the loop still runs with its haptics and waits, and the payment
  // follows as usual.
  const bool decorate = camera && origin && !coin_template.empty();
  if (!decorate) engine::log::warning(std::string(kLogPrefix) + "coin burst without its origin or camera: no coins fly");
  // The origin is projected to the screen once, so all pieces of a burst start from the same point
  // even if the box moves meanwhile.
  const glm::vec3 at = decorate ? camera->world_to_screen_point(origin->transform().position()) : glm::vec3(0.0f);
  for (int i = 0; i < kBurstCoins; ++i) {
    if (!vibration_off()) HapticFeedbackController::TriggerHaptics(HapticTypes::Light, false);
    if (decorate) engine::Resources::instantiate(coin_template, at, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    co_yield engine::WaitSeconds{kBurstInterval};
  }
  if (winning) {
    // StartBurst checks the flag only at the start, so two winning bursts could be in flight
    // together; the first to finish pays and the other ends here.
    if (winningPaid_) co_return;
    winningPaid_ = true;
    Pay(coins);
    co_return;
  }
  auto it = std::find_if(openBursts_.begin(), openBursts_.end(), [id](const OpenBurst& b) { return b.id == id; });
  if (it == openBursts_.end()) co_return;  // already settled
  // Removed before paying, so on_destroy cannot find the entry and pay it a second time.
  openBursts_.erase(it);
  Pay(coins);
}

void PresentAnimator::Pay(int coins) {
  SingletonClass* s = SingletonClass::instance.get();
  if (!s) {
    engine::log::error(std::string(kLogPrefix) + "no shared game state to pay " + std::to_string(coins) + " coins");
    return;
  }
  // The balance is updated first, so the text below shows the new total and not the amount just
  // paid.
  s->UpdateCurrency(coins);
  if (engine::Text* t = txt_coins.get()) t->set_text(std::to_string(s->CURRENCY));
}

void PresentAnimator::on_destroy() {
  // The subscriptions go before anything else, so no skip or video event can reach the box while
  // it settles.
  skipMystery_.reset();
  watchAdMystery_.reset();
  if (settled_) return;
  settled_ = true;
  // Whatever the box still owes is paid as it goes: its own amount once it was opened, and
  // every burst that was started and has not paid yet.
  if (opened_ && !winningPaid_) {
    // For a box opened with 50 whose doubling burst of 50 is still in flight, this pays the first
    // 50 and the loop below pays the second.
    winningPaid_ = true;
    Pay(openedAmount_);
  }
  std::vector<OpenBurst> owed;
  // Swapping empties the member before the first payment, so the loop walks a local list that
  // nothing else can change.
  owed.swap(openBursts_);
  for (const OpenBurst& b : owed) Pay(b.coins);
}

// ---- the coin cube ----------------------------------------------------------------------------------

rotation::rotation() { register_method("CoinTxt", &rotation::CoinTxt); }

void rotation::start() {
  // The cube has to sit two levels below the box: the grandparent carries the PresentAnimator and
  // the animator, and its first child is taken as Box.
  engine::Object* parent = object().parent();
  engine::Object* grandparent = parent ? parent->parent() : nullptr;
  if (!grandparent) {
    engine::log::error("rotation: the coin cube is not inside a present");
    return;
  }
  Box = grandparent->child(0);
  parent->transform().set_local_position(glm::vec3(0.0f));
  animatorComponent = grandparent->get_component<engine::Animator>();
  txt_coin = object().get_component<engine::WorldText>();
  const PresentAnimator* present = grandparent->get_component<PresentAnimator>();
  // The label is written once, for instance "50 Coins", and does not follow later changes of
  // temp_coin; without a PresentAnimator it reads "0 Coins".
  if (engine::WorldText* t = txt_coin.get()) t->set_text(std::to_string(present ? present->temp_coin : 0) + " Coins");
}

void rotation::update() {
  const float degrees = speed * engine::Time::delta_time();
  // Speed is in degrees per second, so 90 over a frame of 0.02 seconds turns the cube by 1.8
  // degrees. Multiplying from the left turns it about the world's vertical axis, however the cube
  // itself is tilted.
  const glm::quat turn = glm::angleAxis(glm::radians(degrees), glm::vec3(0.0f, 1.0f, 0.0f));
  transform().set_rotation(turn * transform().rotation());
}

void rotation::CoinTxt() {
  if (engine::Animator* a = animatorComponent.get()) a->play("CubeFade");
}

// ---- the flying coin --------------------------------------------------------------------------------

void CoinCollection::start() {
  speed = 2;
  const IPresentHost* host = IPresentHost::Find();
  engine::Object* box = host ? host->MysteryBox() : nullptr;
  target = box ? box->find_child("Canvas/img_coin") : nullptr;
  if (!target) {
    // Nothing to fly to (the box has gone): the coin removes itself.
    finish = true;
    engine::destroy(&object());
    return;
  }
  object().set_parent(target.get(), true);
}

void CoinCollection::update() {
  // The coin counts as finished from the moment it is marked for removal, so an update that still
  // arrives must not move or destroy it again.
  if (finish) return;
  engine::Object* t = target.get();
  if (!t) {
    finish = true;
    engine::destroy(&object());
    return;
  }
  // Here speed is a divisor, so a larger value makes the flight slower; at 2, time reaches 1 after
  // two seconds, which puts the coin on its goal at the latest.
  time += engine::Time::delta_time() / speed;
  const glm::vec3 goal = t->transform().position();
  // Blending starts from the current position, so the coin closes in faster and faster: with
  // frames of 0.1 seconds, time is 0.05, 0.1 and 0.15, and a distance of 1000 shrinks to 950, 855
  // and about 727. The goal is read anew each frame, so a moving icon is followed.
  const glm::vec3 now = glm::mix(transform().position(), goal, std::clamp(time, 0.0f, 1.0f));
  transform().set_position(now);
  if (glm::distance(now, goal) < 1.0f) {
    finish = true;
    engine::destroy(&object());
  }
}
