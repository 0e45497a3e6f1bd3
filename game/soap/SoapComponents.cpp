/*
 * Handles collision, trigger and visibility callbacks for freed pieces and for the triggers around
 * the bar, with static flags shared between instances.
 */
#include "game/soap/SoapComponents.h"

#include "engine/core/engine.h"
#include "game/SingletonClass.h"
#include "game/knife/TouchHandler.h"
#include "game/soap/physics_layers.h"

bool LayerSwapper::isRemoteFetched = false;
bool LayerSwapper::isParticlesStay = true;
bool SoapCollider::isColliding = false;

void LayerSwapper::on_collision_enter(const engine::Collision& collision) {
  if (!collision.game_object || collision.game_object->layer() != SoapPhysicsLayers::Default) return;
  if (IsParticlesStay()) {
    // The piece keeps its collider here, and on this layer it still collides with Default, so it
    // can stay resting there.
    object().set_layer(SoapPhysicsLayers::SlicedBoxStatic);
  } else if (auto* box = object().get_component<engine::BoxCollider>()) {
    box->set_enabled(false);
  }
}

void LayerSwapper::on_became_invisible() {
  if (engine::Engine* e = engine::Engine::instance()) e->destroy(&object());
}

void LayerChangeDetector::on_trigger_enter(engine::Collider& /*other*/) {
  SingletonClass* s = SingletonClass::instance.get();
  // Peeling::DestroyObj sets layerDone when a strip other than the last comes off; before that,
  // crossing the trigger has no effect.
  if (s && s->layerDone && touchHandler) touchHandler->LayerDone();
}

void SoapCollider::on_trigger_enter(engine::Collider& other) {
  if (other.object().tag() == "knife") isColliding = true;
}

void SoapCollider::on_trigger_exit(engine::Collider& other) {
  if (other.object().tag() == "knife") isColliding = false;
}
