/*
 * Maps the pointer's local x to one of five zones each frame and keeps only that zone's particle
 * system playing. A press switches all five off and raises counter, which blocks further lighting
 * until on_enable resets it.
 */
#include "game_features/minigames/ParticleSlider.h"

#include <cmath>
#include <string>

#include "engine/input/input.h"
#include "game_features/minigames/MiniGameSlideFlat.h"

// The numbers are not positions in the MiniGameSlideFlat tables: x = 250 gives 2 here but matches
// the fourth entry there.
std::optional<int> ParticleSlider::ZoneAt(float x) {
  if (-113 < x && x < 80) return 0;
  if (80 < x && x < 214) return 1;
  if (214 < x && x < 333) return 2;
  if (-250 < x && x < -113) return 3;
  if (-340 < x && x < -250) return 4;
  return std::nullopt;
}

void ParticleSlider::SetEmitting(int index, bool on) {
  if (index < 0 || index >= static_cast<int>(particles.size())) return;
  engine::ParticleSystem* p = particles[static_cast<std::size_t>(index)].get();
  if (!p) return;
  if (on && !p->is_playing()) p->play();
  if (!on && !p->is_stopped()) p->stop();
}

void ParticleSlider::awake() {
  for (int i = 0; i < kZoneCount; ++i) SetEmitting(i, false);
}

void ParticleSlider::update() {
  if (engine::Input::get_mouse_button_down(0)) {
    for (int i = 0; i < kZoneCount; ++i) SetEmitting(i, false);
    ++counter;
  }
  MiniGameManager* manager = miniGManager.get();
  if (counter != 0 || !manager || !manager->IsKnifeVariant()) return;
  engine::Object* pointer = object().child(MiniGameSlideFlat::kPointerChild);
  if (!pointer) return;
  const std::optional<int> zone = ZoneAt(pointer->transform().local_position().x);
  // On an exact bound the zone lit last stays lit.
  if (!zone) return;
  for (int i = 0; i < kZoneCount; ++i) SetEmitting(i, i == *zone);
}
