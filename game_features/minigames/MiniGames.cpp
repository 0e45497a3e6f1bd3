/*
 * Builds the end-of-level sliders in code and registers them as templates, together with the
 * animator controller they share. One builder makes both styles, and the knife style also gets
 * five particle systems and the component that lights them. The combined object holds a manager
 * and one slider of each style, linked to each other by reference. A slider made from its own
 * template has no manager, so miniGManager must be set before a tap can yield coins.
 */
#include "game_features/minigames/MiniGames.h"

#include <cmath>
#include <string>

#include "engine/anim/animator_controller.h"
#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/input/input.h"
#include "engine/support/log.h"
#include "game/SingletonClass.h"
#include "game/soap/HandleCuttedSoap.h"
#include "game_features/minigames/MiniGameConfig.h"
#include "game_features/minigames/MiniGameManager.h"
#include "game_features/minigames/MiniGameSlideFlat.h"
#include "game_features/minigames/ParticleSlider.h"
#include "game_features/minigames/SliderSwing.h"
#include "game_features/minigames/TestGroupMiniGame.h"

// ---- content --------------------------------------------------------------------------------------

namespace minigame_content {

namespace {

engine::Object* build_slider(const char* name, bool knife, engine::Object* parent) {
  engine::Object* slider = engine::create_object(name, parent);
  // The creation order matters because children are found by index: MiniGameManager::ShowSlider
  // switches 0 and 1, and kPointerChild is 2. New children belong after these three.
  slider->create_child("Regular");
  slider->create_child("Large")->set_active(false);
  slider->create_child("Pointer");
  engine::Animator* animator = slider->add_component<engine::Animator>();
  animator->set_controller(kSliderController);
  slider->add_component<SliderSwing>();
  MiniGameSlideFlat* s = slider->add_component<MiniGameSlideFlat>();
  s->isFlat = !knife;
  s->isKnife = knife;
  if (knife) {
    engine::Object* zones = slider->create_child("Zones");
    ParticleSlider* highlight = slider->add_component<ParticleSlider>();
    // Index i has to match the zone number that ParticleSlider::ZoneAt returns, since that number
    // picks the system to play.
    for (int i = 0; i < ParticleSlider::kZoneCount; ++i) {
      engine::ParticleSystem* p = zones->create_child("Zone" + std::to_string(i))->add_component<engine::ParticleSystem>();
      // Nothing plays by itself; ParticleSlider starts the zone under the pointer.
      p->set_play_on_awake(false);
      p->set_loop(true);
      highlight->particles.push_back(p);
      s->particles.push_back(p);
    }
  }
  return slider;
}

}  // namespace

void register_templates() {
  if (!engine::AnimatorController::load(kSliderController)) {
    auto controller = std::make_shared<engine::AnimatorController>(kSliderController);
    controller->add_state("Swing", 1.5f, true);
    engine::AnimatorController::register_asset(controller);
  }
  engine::Resources::add_template(kFlatSlider, [](engine::Object* parent) { return build_slider(kFlatSlider, false, parent); });
  engine::Resources::add_template(kKnifeSlider, [](engine::Object* parent) { return build_slider(kKnifeSlider, true, parent); });
  // The variant object: the manager with both sliders under it, hidden until a variant shows one.
  engine::Resources::add_template(kMiniGameObject, [](engine::Object* parent) {
    engine::Object* root = engine::create_object(kMiniGameObject, parent);
    engine::Object* flat = build_slider(kFlatSlider, false, root);
    engine::Object* knife = build_slider(kKnifeSlider, true, root);
    flat->set_active(false);
    knife->set_active(false);
    MiniGameManager* manager = root->add_component<MiniGameManager>();
    // Setting the references after the manager is added is early enough, because its start-up does
    // not touch the sliders and InitFlow reads them only at a level start.
    manager->Flat_MiniGame = flat;
    manager->Knife_MiniGame = knife;
    manager->config = std::make_shared<MiniGameConfig>();
    manager->config->FlatMiniGame = flat;
    manager->config->KnifeMiniGame = knife;
    for (engine::Object* slider : {flat, knife}) {
      slider->get_component<MiniGameSlideFlat>()->miniGManager = manager;
      // Only the knife slider carries a ParticleSlider, hence the check.
      if (ParticleSlider* p = slider->get_component<ParticleSlider>()) p->miniGManager = manager;
    }
    return root;
  });
}

}  // namespace minigame_content
