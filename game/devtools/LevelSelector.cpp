/*
 * Fills a panel with numbered level buttons and jumps to a level by rewriting the stored progress
 * and then completing the bar in play. Button clicks and the registered "SelectLevel" method both
 * arrive at SelectLevel with the number as text.
 */
#include "game/devtools/LevelSelector.h"

#include <charconv>

#include "engine/core/resources.h"
#include "engine/support/log.h"
#include "engine/ui/selectable.h"
#include "game/SingletonClass.h"
#include "game/soap/HandleCuttedSoap.h"

namespace {
constexpr const char* kLogPrefix = "LevelSelector: ";
}

LevelSelector::LevelSelector() {
  register_method("SelectLevel", [this](const engine::MethodArg& arg) {
    // The pointer form of any_cast gives null for another type, so a wrong argument is ignored
    // instead of throwing.
    if (const auto* s = std::any_cast<std::string>(&arg)) SelectLevel(*s);
  });
  register_method("SelectSpecialLevel", [this](const engine::MethodArg& arg) {
    if (const auto* s = std::any_cast<std::string>(&arg)) SelectSpecialLevel(*s);
  });
}

void LevelSelector::start() {
  engine::Object* parent = panel.get();
  if (!parent) {
    engine::log::error(std::string(kLogPrefix) + "panel is not set");
    return;
  }
  // The click handlers hold this handle instead of a raw pointer, so a click after the component
  // is gone does nothing.
  engine::Ref<LevelSelector> self = this;
  for (int n = 1; n <= kLevels; ++n) {
    engine::Object* b = engine::Resources::instantiate(buttonTemplate, parent);
    if (!b) {
      engine::log::error(std::string(kLogPrefix) + "no button template \"" + buttonTemplate + "\"");
      return;
    }
    const std::string label = std::to_string(n);
    b->set_name(label);
    if (auto* t = b->get_component_in_children<engine::Text>(true)) t->set_text(label);
    if (auto* button = b->get_component<engine::Button>())
      button->on_click().add([self, label] {
        if (LevelSelector* l = self.get()) l->SelectLevel(label);
      });
  }
}

void LevelSelector::SelectLevel(std::string_view label) {
  int n = 0;
  const auto [end, error] = std::from_chars(label.data(), label.data() + label.size(), n);
  // The whole text must be a number: "12a" stops at the "a" and is refused, as are empty text, "0"
  // and values too large for an int.
  if (error != std::errc() || end != label.data() + label.size() || n < 1) {
    engine::log::warning(std::string(kLogPrefix) + "\"" + std::string(label) + "\" is not a level number");
    return;
  }
  const int saved = SingletonClass::level_no();
  // The saved level itself is allowed: with 7 saved, 6 is refused and 7 goes through.
  if (n < saved) {
    const std::string message = "cannot go below level " + std::to_string(saved);
    if (engine::Text* t = txt_message.get()) t->set_text(message);
    engine::log::info(std::string(kLogPrefix) + message);
    return;
  }
  if (engine::Text* t = txt_message.get()) t->set_text({});
  // Both counters are stored one below the target, so picking 12 stores 11. They are written
  // before SkipLevel so that completing the bar starts from the new numbers.
  SingletonClass::set_level_no(n - 1);
  SingletonClass::set_soap_number(n - 1);
  SingletonClass* s = SingletonClass::instance.get();
  engine::Object* bar = s ? s->currentSoap.get() : nullptr;
  if (HandleCuttedSoap* soap = bar ? bar->get_component<HandleCuttedSoap>() : nullptr) soap->SkipLevel();
  else engine::log::warning(std::string(kLogPrefix) + "no bar to complete; the level stays at " + std::to_string(n - 1));
  object().set_active(false);
}
