/*
 * Ends a bubble in two steps: PopBubble starts the pop animation, and OnBubblePop, called by that
 * animation's event, raises the position and schedules the destruction. Taps, layer changes and
 * level completion all enter through PopBubble. Each step keeps its own flag, because the second
 * normally comes some time after the first.
 */
#include "game_features/bubbles/BubbleController.h"

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/physics/physics.h"
#include "engine/support/random.h"
#include "game/GameEvents.h"

// The animation event finds the method by this string, so it must match the name passed to
// add_event in register_controllers.
BubbleController::BubbleController() { register_method("OnBubblePop", &BubbleController::OnBubblePop); }

void BubbleController::awake() {
  if (!bubblesData) bubblesData = engine::Resources::load<BubblesData>(BubblesData::kAssetName);
  if (!animator) animator = object().get_component<engine::Animator>();
  levelCompleted_ = game_events::cutted_soap::OnLevelCompleted.subscribe([this] { PopBubble(); });
  layerChange_ = game_events::cutted_soap::OnLayerChange.subscribe([this](engine::Object* p) { OnLayerChange(p); });
}

void BubbleController::start() {
  if (engine::Animator* a = animator.get()) a->set_float(kAnimationOffset, engine::Random::range_float(0.0f, 0.5f));
}

// Both handlers capture this, so the subscriptions must not outlive the component.
void BubbleController::on_destroy() {
  levelCompleted_.reset();
  layerChange_.reset();
}

void BubbleController::OnLayerChange(engine::Object* /*plane*/) {
  if (bubblesData && bubblesData->IsAutoPop()) PopBubble();
}

void BubbleController::PopBubble() {
  if (popped_) return;
  popped_ = true;
  for (engine::Collider* c : object().get_components<engine::Collider>()) c->set_enabled(false);
  if (engine::Animator* a = animator.get()) a->set_trigger(kTriggerPop);
  else OnBubblePop();  // nothing to animate: the pop ends at once
}

void BubbleController::OnBubblePop() {
  if (reported_) return;
  reported_ = true;
  OnBubblePopped.raise(transform().position());
  engine::Object* root = object().parent() ? object().parent() : &object();
  engine::destroy(root, kLinger);
}
