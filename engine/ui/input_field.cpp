/*
 * Edits a line of text and keeps two labels in step with it. Setting and typing pass through the
 * same filter, and the labels are refreshed before listeners hear of a change. Typing and
 * backspace need the focus that activate gives and deactivate takes away, while setting the text
 * ignores focus.
 */
#include "engine/ui/input_field.h"

#include <cctype>

namespace engine {

// `at` is where the input will land: 0 when it replaces the text, the current length when it is
// appended.
std::string InputField::filtered(std::string_view in, std::size_t at) const {
  std::string out;
  bool has_point = text_.find('.') != std::string::npos;
  for (char c : in) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n' || c == '\r') continue;
    if (content_type_ != InputContentType::Standard) {
      // A minus passes only as the very first character of the whole text, so typing "-" after "3"
      // (`at` is 1) drops it.
      const bool sign = c == '-' && at + out.size() == 0;
      const bool point = content_type_ == InputContentType::DecimalNumber && c == '.' && !has_point;
      if (!std::isdigit(u) && !sign && !point) continue;
      if (point) has_point = true;
    }
    out.push_back(c);
  }
  if (character_limit_ > 0) {
    // With a limit of 5 and `at` 3 there is room for 2, so "abcd" is cut to "ab". Comparing first
    // keeps the unsigned subtraction from wrapping.
    const std::size_t room = at >= static_cast<std::size_t>(character_limit_) ? 0 : character_limit_ - at;
    if (out.size() > room) out.resize(room);
  }
  return out;
}

void InputField::set_text(std::string text) {
  const std::string before = text_;
  set_text_without_notify(std::move(text));
  if (text_ != before) on_value_changed_.raise(text_);
}

void InputField::set_text_without_notify(std::string text) {
  // The filter looks for a point in the held text, so the old text must go first; otherwise
  // replacing "1.5" with "2.5" in a decimal field would give "25".
  text_.clear();
  text_ = filtered(text, 0);
  refresh_labels();
}

void InputField::set_text_component(Text* t) {
  text_component_ = t;
  refresh_labels();
}

void InputField::set_placeholder(Text* t) {
  placeholder_ = t;
  refresh_labels();
}

bool InputField::activate() {
  if (!is_interactable()) return false;
  focused_ = true;
  return true;
}

void InputField::type(std::string_view characters) {
  if (!focused_) return;
  const std::string added = filtered(characters, text_.size());
  if (added.empty()) return;
  text_ += added;
  refresh_labels();
  on_value_changed_.raise(text_);
}

void InputField::backspace() {
  if (!focused_ || text_.empty()) return;
  text_.pop_back();
  refresh_labels();
  on_value_changed_.raise(text_);
}

void InputField::deactivate() {
  if (!focused_) return;
  focused_ = false;
  on_end_edit_.raise(text_);
}

void InputField::refresh_labels() {
  if (Text* t = text_component_.get()) t->set_text(text_);
  if (Text* p = placeholder_.get()) p->object().set_active(text_.empty());
}

}  // namespace engine
