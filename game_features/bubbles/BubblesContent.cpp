/*
 * Builds in code the assets that the bubble feature later asks for by name. register_templates
 * puts the settings, the two animator controllers and the two builder functions into the engine's
 * registries, and instantiating a template by name relies on those builders. The parts are tied
 * together by strings, so a state, trigger, event or template name changed here must also change
 * where it is used.
 */
#include "game_features/bubbles/BubblesContent.h"

#include "engine/anim/animator.h"
#include "engine/anim/animator_controller.h"
#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/physics/physics.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/soap/physics_layers.h"
#include "game_features/bubbles/Bubble2DCoinController.h"
#include "game_features/bubbles/BubbleController.h"

namespace bubbles_content {

BubblesData shipped_settings() {
  BubblesData d;
  d.tapToPop = true;
  d.autoPop = true;
  d.maxBubblesPerLayerRegular = 5;
  d.maxBubblesPerLayerCustom = 5;
  d.showBubblesFromLayer = 1;
  d.bubblesMinHeight = 0.8f;
  d.bubblesMaxHeight = 1.4f;
  d.bubblesMinSize = 0.35f;
  d.bubblesMaxSize = 0.5f;
  return d;
}

namespace {

void register_controllers() {
  // The load call doubles as the test for an earlier registration. Each controller is tested on
  // its own, so one that exists is kept while the other is still added.
  if (!engine::AnimatorController::load(kBubbleController)) {
    auto c = std::make_shared<engine::AnimatorController>(kBubbleController);
    c->add_state("Float", 2.0f, true);
    c->add_state(kPopState, kPopLength);
    c->add_state("Gone", 1.0f, true);
    // The event sits at 0.3 s, the full length of the state, so the position is reported as the
    // animation ends.
    c->add_event(kPopState, kPopLength, "OnBubblePop");
    c->add_trigger(BubbleController::kTriggerPop);
    c->add_float(BubbleController::kAnimationOffset);
    c->add_transition("Float", kPopState).conditions.push_back({BubbleController::kTriggerPop, engine::ConditionMode::If, 0});
    // Gone has no transition out, so a popped bubble does not return to Float while it waits to be
    // destroyed.
    c->add_transition(kPopState, "Gone");
    engine::AnimatorController::register_asset(c);
  }
  if (!engine::AnimatorController::load(kWiggleController)) {
    auto c = std::make_shared<engine::AnimatorController>(kWiggleController);
    c->add_state("Idle", 1.0f, true);
    c->add_state("Wiggle", 0.3f);
    c->add_trigger("Wiggle");
    c->add_transition("Idle", "Wiggle").conditions.push_back({"Wiggle", engine::ConditionMode::If, 0});
    c->add_transition("Wiggle", "Idle");
    engine::AnimatorController::register_asset(c);
  }
}

engine::Object* build_bubble(engine::Object* parent) {
  engine::Object* root = engine::create_object(kBubble, parent);
  engine::Object* body = root->create_child(kBubbleBody);
  const int layer = engine::Physics::name_to_layer(SoapPhysicsLayers::BubblesName);
  // A negative index means the layer name is not defined; the constant is the fallback.
  body->set_layer(layer >= 0 ? layer : SoapPhysicsLayers::Bubbles);
  auto* sphere = body->add_component<engine::SphereCollider>();
  // A radius of 0.5 makes the sphere one unit across, so the scale set by SpawnBubble is also its
  // diameter: 0.35 gives a sphere 0.35 wide.
  sphere->set_radius(0.5f);
  sphere->set_is_trigger(true);
  // Added before BubbleController, whose awake looks for an Animator on the same object.
  body->add_component<engine::Animator>()->set_controller(kBubbleController);
  body->add_component<BubbleController>();
  return root;
}

engine::Object* build_screen_coin(engine::Object* parent) {
  engine::Object* coin = engine::create_object(kScreenCoin, parent);
  engine::RectTransform::of(*coin).set_size({40.0f, 40.0f});
  auto* image = coin->add_component<engine::Image>();
  image->set_sprite(engine::Sprite::named("coin"));
  // Keeps the flying coin from catching taps meant for the interface beneath it.
  image->set_raycast_target(false);
  coin->add_component<Bubble2DCoinController>();
  return coin;
}

}  // namespace

void register_templates() {
  if (!engine::Resources::has_asset(BubblesData::kAssetName))
    engine::Resources::add_asset<BubblesData>(BubblesData::kAssetName, std::make_shared<BubblesData>(shipped_settings()));
  register_controllers();
  engine::Resources::add_template(kBubble, build_bubble);
  engine::Resources::add_template(kScreenCoin, build_screen_coin);
}

}  // namespace bubbles_content
