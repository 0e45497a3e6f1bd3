#pragma once
// Controls: buttons, toggles and dropdowns. A pointer press and release on the same control
// clicks it; scripted drivers can click it directly.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"

namespace engine {

struct PointerEventData {
  int pointer_id = 0;
  glm::vec2 position{0.0f};
  glm::vec2 press_position{0.0f};
};

// Interface elements that react to the pointer implement this beside Component.
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual void on_ui_pointer_down(const PointerEventData&) {}
  virtual void on_ui_pointer_up(const PointerEventData&) {}
  // Released over the element it was pressed on.
  virtual void on_ui_pointer_click(const PointerEventData&) {}
};

class Selectable : public Component, public PointerHandler {
 public:
  bool interactable() const { return interactable_; }
  void set_interactable(bool on) { interactable_ = on; }
  // Takes input now: interactable, enabled, active, and no canvas group above says otherwise.
  bool is_interactable() const;
  Graphic* target_graphic() const { return target_graphic_.get(); }
  void set_target_graphic(Graphic* g) { target_graphic_ = g; }

 private:
  bool interactable_ = true;
  Ref<Graphic> target_graphic_;
};

class Button : public Selectable {
 public:
  Event<>& on_click() { return on_click_; }
  // Clicks as a finger would: nothing happens unless the button takes input. True when it did.
  bool click();
  void on_ui_pointer_click(const PointerEventData&) override { click(); }

 private:
  Event<> on_click_;
};

class Toggle : public Selectable {
 public:
  bool is_on() const { return is_on_; }
  // Raises on_value_changed when the value changes.
  void set_is_on(bool on);
  void set_is_on_without_notify(bool on) { is_on_ = on; }
  Event<bool>& on_value_changed() { return on_value_changed_; }
  // Flips the toggle as a tap would; true when it did.
  bool click();
  void on_ui_pointer_click(const PointerEventData&) override { click(); }

 private:
  bool is_on_ = false;
  Event<bool> on_value_changed_;
};

class Dropdown : public Selectable {
 public:
  struct OptionData {
    std::string text;
    std::string sprite;
  };
  const std::vector<OptionData>& options() const { return options_; }
  void set_options(std::vector<OptionData> options);
  void add_options(const std::vector<std::string>& texts);
  void clear_options();
  // The chosen option's index; kept within the options.
  int value() const { return value_; }
  // Raises on_value_changed when the value changes.
  void set_value(int v);
  void set_value_without_notify(int v);
  Event<int>& on_value_changed() { return on_value_changed_; }
  // The label that shows the chosen option's text.
  Text* caption_text() const { return caption_.get(); }
  void set_caption_text(Text* t);
  void refresh_shown_value();
  // A tap opens the list; choosing an option closes it.
  bool is_expanded() const { return expanded_; }
  bool click();
  bool choose(int index);
  void on_ui_pointer_click(const PointerEventData&) override { click(); }

 private:
  int clamp_value(int v) const;
  std::vector<OptionData> options_;
  int value_ = 0;
  bool expanded_ = false;
  Ref<Text> caption_;
  Event<int> on_value_changed_;
};

}  // namespace engine
