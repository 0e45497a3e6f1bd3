/*
 * Writes the table's text for the key once, at start; a table loaded later does not reach the
 * label by itself.
 */
#include "game/settings/LocalizedText.h"

#include "engine/support/log.h"
#include "engine/ui/graphic.h"
#include "game/settings/LocalizationManager.h"
#include "game/settings/LocalizedTextMesh.h"

void LocalizedText::start() {
  if (engine::Text* text = object().get_component<engine::Text>()) text->set_text(LocalizationManager::localized(key));
  else engine::log::warning("LocalizedText: object \"" + object().name() + "\" has no text for key \"" + key + "\"");
}
