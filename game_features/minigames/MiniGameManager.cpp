/*
 * Decides at each level start which reward slider is on screen and holds the base coins that a
 * slider tap multiplies. Start-up resets the selection flags and subscribes InitFlow to the
 * level-start event. InitFlow turns the flags into visibility, and SliderVariant turns the same
 * flags into the zone table for a tap. Both test the slider flags in the same order, so a change
 * to one needs the same change in the other, or the slider shown and the table used could differ.
 */
#include "game_features/minigames/MiniGameManager.h"

#include <cmath>
#include <string>

#include "engine/support/log.h"
#include "game/SingletonClass.h"
#include "game/soap/HandleCuttedSoap.h"

namespace {

void set_text(const engine::Ref<engine::Text>& text, const std::string& value) {
  if (engine::Text* t = text.get()) t->set_text(value);
}

void show(engine::Object* o, bool on) {
  if (o) o->set_active(on);
}

void show_child(engine::Object* o, int index, bool on) {
  if (!o) return;
  if (engine::Object* c = o->child(index)) c->set_active(on);
  else engine::log::error("MiniGameManager: \"" + o->name() + "\" has no child " + std::to_string(index));
}

}  // namespace

TestGroupMiniGame MiniGameManager::TestGroup = TestGroupMiniGame::double_coins;

MiniGameManager::MiniGameManager() {
  register_method("InitFlow", &MiniGameManager::InitFlow);
  register_method("DefoultGroup", &MiniGameManager::DefoultGroup);
}

void MiniGameManager::awake() { StartUp(); }

void MiniGameManager::StartUp() {
  GetGoins = kBaseCoins;
  // A selection flag takes effect only when it is set after start-up and before the level-start
  // event, since this line clears all five.
  isdoubleCoin = isflat_minigame = isknife_minigame = isflat_large_multipliers = isknife_large_multipliers = false;
  claimCoin.clear();
  if (SingletonClass* s = SingletonClass::instance.get()) set_text(s->getGoin, std::to_string(GetGoins));
  // Assigning replaces an earlier subscription: a second start-up does not choose twice.
  levelStarted_ = HandleCuttedSoap::LevelStarted.subscribe([this] { InitFlow(); });
}

void MiniGameManager::InitializeTestGroup(bool isReady) {
  if (isReady) StartUp();
}

void MiniGameManager::ShowSlider(engine::Object* shown, engine::Object* hidden, bool large) {
  show(hidden, false);
  show(shown, true);
  show_child(shown, 0, !large);
  show_child(shown, 1, large);
  // The amount is copied afresh whenever a slider is shown, so each level begins from the
  // unmultiplied base coins.
  claimC = GetGoins;
  if (SingletonClass* s = SingletonClass::instance.get()) set_text(s->coinsClaim, std::to_string(GetGoins));
}

void MiniGameManager::InitFlow() {
  engine::Object* flat = Flat_MiniGame.get();
  engine::Object* knife = Knife_MiniGame.get();
  // Double coins wins over any slider flag set at the same time.
  if (isdoubleCoin) {
    show(flat, false);
    show(knife, false);
  } else if (isflat_minigame) {
    ShowSlider(flat, knife, false);
  } else if (isknife_minigame) {
    ShowSlider(knife, flat, false);
  } else if (isknife_large_multipliers) {
    ShowSlider(knife, flat, true);
  } else if (isflat_large_multipliers) {
    ShowSlider(flat, knife, true);
  } else {
    show(flat, false);
    show(knife, false);
    isdefoult = true;
  }
}

std::optional<TestGroupMiniGame> MiniGameManager::SliderVariant() const {
  if (isflat_minigame) return TestGroupMiniGame::flat_minigame;
  if (isknife_minigame) return TestGroupMiniGame::knife_minigame;
  if (isknife_large_multipliers) return TestGroupMiniGame::knife_large_multipliers;
  if (isflat_large_multipliers) return TestGroupMiniGame::flat_large_multipliers;
  return std::nullopt;
}
