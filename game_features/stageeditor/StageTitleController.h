/*
 * Writes the stage title to a Text on the same object. The Text is looked up on first use and
 * remembered; without one, SetTitle does nothing.
 */
#pragma once
// The stage editor's title line.
#include <string>

#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"

class StageTitleController : public engine::Component {
 public:
  engine::Ref<engine::Text> title;

  void SetTitle(const std::string& text) {
    if (!title) title = object().get_component<engine::Text>();
    if (engine::Text* t = title.get()) t->set_text(text);
  }
};
