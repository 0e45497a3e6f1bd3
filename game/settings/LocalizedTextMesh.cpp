/*
 * Makes the same single write at start as LocalizedText, but to a WorldText; an object without one
 * only logs a warning.
 */
#include "game/settings/LocalizedTextMesh.h"

#include "engine/support/log.h"
#include "engine/ui/graphic.h"
#include "game/settings/LocalizationManager.h"

void LocalizedTextMesh::start() {
  if (engine::WorldText* text = object().get_component<engine::WorldText>())
    text->set_text(LocalizationManager::localized(key));
  else engine::log::warning("LocalizedTextMesh: object \"" + object().name() + "\" has no 3D text for key \"" + key + "\"");
}
