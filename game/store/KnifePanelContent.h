#pragma once
// What the scene holds for the knife panel: the page and box templates of the knife store, and
// the store's controls on the panel object that the level-end controller made (its children
// "Pages", "btn_unlock" and, last, "KnifeCollection", shown instead of the store while the
// store switch is on).
//
// build() puts under "Pages" the paging scroll view, the page buttons, the free-coins and
// second-family buy buttons, the price texts, the page-switch buttons and the knife preview;
// it gives the last child a label and a close button, adds the store component to the panel
// and binds the controls to it. Call register_templates() first (build() does when needed).
#include "engine/core/object.h"

class GameManager;
class KnifeSelection;

namespace knife_panel_content {

inline constexpr const char* kCloseButton = "btn_close";

void register_templates();
KnifeSelection* build(GameManager& gameManager);

}  // namespace knife_panel_content
