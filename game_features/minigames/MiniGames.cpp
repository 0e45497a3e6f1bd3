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

TestGroupMiniGame MiniGameManager::TestGroup = TestGroupMiniGame::double_coins;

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

// ---- manager --------------------------------------------------------------------------------------

MiniGameManager::MiniGameManager() {
  register_method("InitFlow", &MiniGameManager::InitFlow);
  register_method("DefoultGroup", &MiniGameManager::DefoultGroup);
}

void MiniGameManager::awake() { StartUp(); }

void MiniGameManager::StartUp() {
  GetGoins = kBaseCoins;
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
  claimC = GetGoins;
  if (SingletonClass* s = SingletonClass::instance.get()) set_text(s->coinsClaim, std::to_string(GetGoins));
}

void MiniGameManager::InitFlow() {
  engine::Object* flat = Flat_MiniGame.get();
  engine::Object* knife = Knife_MiniGame.get();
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

// ---- slider ---------------------------------------------------------------------------------------

MiniGameSlideFlat::MiniGameSlideFlat() { register_method("OnTap", &MiniGameSlideFlat::OnTap); }

void MiniGameSlideFlat::start() { anim = object().get_component<engine::Animator>(); }

const std::vector<SliderZone>& MiniGameSlideFlat::Zones(TestGroupMiniGame variant) {
  // Middle first, then the two ranges on either side of it, then the outer ones: a point in two
  // ranges takes the higher multiplier. The flat and flat-large outer bounds differ on purpose.
  static const std::vector<SliderZone> flat{{-71, 60, 5}, {60, 177, 3}, {-179, -71, 3}, {177, 256, 2}, {-257, -177, 2}};
  static const std::vector<SliderZone> flatLarge{{-71, 60, 10}, {60, 177, 5}, {-179, -71, 5}, {177, 257, 2}, {-256, -179, 2}};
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
  for (const SliderZone& z : Zones(variant))
    if (z.lo < x && x < z.hi) return z.multiplier;
  return std::nullopt;
}

void MiniGameSlideFlat::update() {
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
  if (!multiplier) return;
  num = manager->claimC * *multiplier;
  if (SingletonClass* s = SingletonClass::instance.get()) set_text(s->coinsClaim, std::to_string(num));
}

// ---- zone highlight -------------------------------------------------------------------------------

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
  if (!zone) return;
  for (int i = 0; i < kZoneCount; ++i) SetEmitting(i, i == *zone);
}

// ---- swing ----------------------------------------------------------------------------------------

void SliderSwing::update() {
  engine::Animator* a = object().get_component<engine::Animator>();
  if (!a || !a->is_active_and_enabled() || a->speed() == 0) return;
  engine::Object* pointer = object().child(MiniGameSlideFlat::kPointerChild);
  if (!pointer || period <= 0) return;
  phase_ = std::fmod(phase_ + engine::Time::delta_time() * a->speed() / period, 2.0f);
  const float t = phase_ <= 1.0f ? phase_ : 2.0f - phase_;  // there and back
  glm::vec3 p = pointer->transform().local_position();
  p.x = minX + (maxX - minX) * t;
  pointer->transform().set_local_position(p);
}

// ---- content --------------------------------------------------------------------------------------

namespace minigame_content {

namespace {

engine::Object* build_slider(const char* name, bool knife, engine::Object* parent) {
  engine::Object* slider = engine::create_object(name, parent);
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
    for (int i = 0; i < ParticleSlider::kZoneCount; ++i) {
      engine::ParticleSystem* p = zones->create_child("Zone" + std::to_string(i))->add_component<engine::ParticleSystem>();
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
    manager->Flat_MiniGame = flat;
    manager->Knife_MiniGame = knife;
    manager->config = std::make_shared<MiniGameConfig>();
    manager->config->FlatMiniGame = flat;
    manager->config->KnifeMiniGame = knife;
    for (engine::Object* slider : {flat, knife}) {
      slider->get_component<MiniGameSlideFlat>()->miniGManager = manager;
      if (ParticleSlider* p = slider->get_component<ParticleSlider>()) p->miniGManager = manager;
    }
    return root;
  });
}

}  // namespace minigame_content
