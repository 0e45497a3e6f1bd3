/*
 * Gates user actions on controls and keeps their values, captions and events in step. The click
 * methods and choose go through is_interactable first, while the setters work on a disabled
 * control too. The notifying setters store the new value before raising the event and stay silent
 * when nothing changes, so a listener that sets the same value again does not loop.
 */
#include "engine/ui/selectable.h"

#include <algorithm>

#include "engine/ui/canvas.h"

namespace engine {

bool Selectable::is_interactable() const {
  return interactable_ && is_active_and_enabled() && !object().destroy_pending() && CanvasGroup::allows_interaction(object());
}

bool Button::click() {
  if (!is_interactable()) return false;
  on_click_.raise();
  return true;
}

void Toggle::set_is_on(bool on) {
  if (is_on_ == on) return;
  is_on_ = on;
  on_value_changed_.raise(on);
}

bool Toggle::click() {
  if (!is_interactable()) return false;
  set_is_on(!is_on_);
  return true;
}

int Dropdown::clamp_value(int v) const {
  if (options_.empty()) return 0;
  return std::clamp(v, 0, static_cast<int>(options_.size()) - 1);
}

void Dropdown::set_options(std::vector<OptionData> options) {
  options_ = std::move(options);
  // A shorter list pulls the choice back, 4 becoming 2 with three options, and this raises no
  // event.
  value_ = clamp_value(value_);
  refresh_shown_value();
}

void Dropdown::add_options(const std::vector<std::string>& texts) {
  for (auto& t : texts) options_.push_back({t, {}});
  // The value stays as it was, but a dropdown that was empty now has a first option to show in its
  // caption.
  refresh_shown_value();
}

void Dropdown::clear_options() {
  options_.clear();
  value_ = 0;
  refresh_shown_value();
}

void Dropdown::set_value(int v) {
  v = clamp_value(v);
  if (v == value_) return;
  value_ = v;
  refresh_shown_value();
  on_value_changed_.raise(v);
}

void Dropdown::set_value_without_notify(int v) {
  value_ = clamp_value(v);
  refresh_shown_value();
}

void Dropdown::set_caption_text(Text* t) {
  caption_ = t;
  refresh_shown_value();
}

void Dropdown::refresh_shown_value() {
  // The value is 0 even without options, so the empty check must come before the indexing.
  if (Text* t = caption_.get()) t->set_text(options_.empty() ? std::string() : options_[static_cast<std::size_t>(value_)].text);
}

bool Dropdown::click() {
  if (!is_interactable()) return false;
  expanded_ = !expanded_;
  return true;
}

bool Dropdown::choose(int index) {
  // An index outside the options is refused here, not clamped as set_value would do.
  if (!is_interactable() || index < 0 || index >= static_cast<int>(options_.size())) return false;
  // Closed before the value is set, so listeners see the list collapsed; picking the current
  // option closes it without an event.
  expanded_ = false;
  set_value(index);
  return true;
}

}  // namespace engine
