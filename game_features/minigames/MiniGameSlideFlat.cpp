/*
 * Turns a tap on a reward slider into a coin amount. On a press, update calls OnTap, which stops
 * the animator, asks the manager for the current variant and looks up the pointer's local x in
 * that variant's zones. The product with the manager's claimC is stored in num for MultipliedCoins
 * and written to the claim text. Each tap starts again from claimC, so taps do not compound.
 */
#include "game_features/minigames/MiniGameSlideFlat.h"

#include <cmath>
#include <string>

#include "engine/input/input.h"
#include "engine/support/log.h"
#include "game/SingletonClass.h"

MiniGameSlideFlat::MiniGameSlideFlat() { register_method("OnTap", &MiniGameSlideFlat::OnTap); }

void MiniGameSlideFlat::start() { anim = object().get_component<engine::Animator>(); }

const std::vector<SliderZone>& MiniGameSlideFlat::Zones(TestGroupMiniGame variant) {
  // Middle first, then the two ranges on either side of it, then the outer ones: a point in two
  // ranges takes the higher multiplier. The flat and flat-large outer bounds differ on purpose.
  static const std::vector<SliderZone> flat{{-71, 60, 5}, {60, 177, 3}, {-179, -71, 3}, {177, 256, 2}, {-257, -177, 2}};
  static const std::vector<SliderZone> flatLarge{{-71, 60, 10}, {60, 177, 5}, {-179, -71, 5}, {177, 257, 2}, {-256, -179, 2}};
  // Both knife tables share their ranges and differ only in multipliers; ParticleSlider::ZoneAt
  // repeats these bounds and has to change with them.
  static const std::vector<SliderZone> knife{{-113, 80, 5}, {80, 214, 3}, {-250, -113, 3}, {214, 333, 2}, {-340, -250, 2}};
  static const std::vector<SliderZone> knifeLarge{{-113, 80, 10}, {80, 214, 5}, {-250, -113, 5}, {214, 333, 2}, {-340, -250, 2}};
  static const std::vector<SliderZone> none;
  switch (variant) {
    case TestGroupMiniGame::flat_minigame: return flat;
    case TestGroupMiniGame::flat_large_multipliers: return flatLarge;
    case TestGroupMiniGame::knife_minigame: return knife;
    case TestGroupMiniGame::knife_large_multipliers: return knifeLarge;
    default: return none;
  }
}

std::optional<int> MiniGameSlideFlat::MultiplierAt(TestGroupMiniGame variant, float x) {
  // On the flat slider, x = -178 lies in two ranges and gets 3 because that range is listed before
  // the one worth 2, while x = 60 is a bound and matches nothing.
  for (const SliderZone& z : Zones(variant))
    if (z.lo < x && x < z.hi) return z.multiplier;
  return std::nullopt;
}

void MiniGameSlideFlat::update() {
  // While the chest window is showing, a press does not stop the slider.
  if (engine::Object* chest = priceMachine.get(); chest && chest->active_in_hierarchy()) return;
  if (!engine::Input::get_mouse_button_down(0)) return;
  OnTap();
}

void MiniGameSlideFlat::OnTap() {
  if (engine::Animator* a = anim.get()) a->set_speed(0);  // the pointer stays where it is
  MiniGameManager* manager = miniGManager.get();
  engine::Object* pointer = object().child(kPointerChild);
  if (!manager || !pointer) {
    engine::log::error("MiniGameSlideFlat: the slider has no manager or no pointer");
    return;
  }
  const std::optional<TestGroupMiniGame> variant = manager->SliderVariant();
  if (!variant) return;
  const std::optional<int> multiplier = MultiplierAt(*variant, pointer->transform().local_position().x);
  // Between zones, num and the claim text keep their earlier values.
  if (!multiplier) return;
  num = manager->claimC * *multiplier;
  if (SingletonClass* s = SingletonClass::instance.get())
    if (engine::Text* t = s->coinsClaim.get()) t->set_text(std::to_string(num));
}
