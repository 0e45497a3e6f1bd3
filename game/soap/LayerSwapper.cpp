/*
 * Retires a freed piece: its first contact with the default layer moves it to the static sliced
 * layer or, with the stay flag off, disables its box collider. Leaving every camera's view
 * destroys it.
 */
#include "game/soap/LayerSwapper.h"

#include "engine/core/engine.h"
#include "game/SingletonClass.h"
#include "game/knife/TouchHandler.h"
#include "game/soap/LayerChangeDetector.h"
#include "game/soap/SoapCollider.h"
#include "game/soap/physics_layers.h"

bool LayerSwapper::isRemoteFetched = false;

bool LayerSwapper::isParticlesStay = true;

void LayerSwapper::on_collision_enter(const engine::Collision& collision) {
  if (!collision.game_object || collision.game_object->layer() != SoapPhysicsLayers::Default) return;
  if (IsParticlesStay()) {
    object().set_layer(SoapPhysicsLayers::SlicedBoxStatic);
  } else if (auto* box = object().get_component<engine::BoxCollider>()) {
    box->set_enabled(false);
  }
}

void LayerSwapper::on_became_invisible() {
  // With no engine instance the piece is left as it is.
  if (engine::Engine* e = engine::Engine::instance()) e->destroy(&object());
}
