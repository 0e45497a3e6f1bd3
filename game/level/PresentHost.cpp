/*
 * Finds the present's host by casting across an object's components; the first match wins, and a
 * missing engine or object gives null.
 */
#include "game/level/PresentHost.h"

#include "engine/core/engine.h"

IPresentHost* IPresentHost::Of(const engine::Object* object) {
  if (!object) return nullptr;
  for (const auto& c : object->components())
    if (auto* host = dynamic_cast<IPresentHost*>(c.get())) return host;
  return nullptr;
}

IPresentHost* IPresentHost::Find() {
  engine::Engine* e = engine::Engine::instance();
  return e ? Of(e->find(kObjectName)) : nullptr;
}
