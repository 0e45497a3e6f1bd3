/*
 * Passes a trigger entry on to the touch handler only while the shared state says the layer is
 * done.
 */
#include "game/soap/LayerChangeDetector.h"

#include "game/SingletonClass.h"
#include "game/knife/TouchHandler.h"

void LayerChangeDetector::on_trigger_enter(engine::Collider& /*other*/) {
  SingletonClass* s = SingletonClass::instance.get();
  if (s && s->layerDone && touchHandler) touchHandler->LayerDone();
}
