#pragma once
// A one-line text entry. A tap focuses it; typed text goes in while it is focused; ending the
// edit (submit or a tap elsewhere) raises on_end_edit. Scripted drivers call the same steps.
#include <string>

#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"

namespace engine {

enum class InputContentType { Standard, IntegerNumber, DecimalNumber };

class InputField : public Selectable {
 public:
  const std::string& text() const { return text_; }
  // Sets the text (filtered by the content type and cut to the character limit) and raises
  // on_value_changed when it changes.
  void set_text(std::string text);
  void set_text_without_notify(std::string text);

  InputContentType content_type() const { return content_type_; }
  void set_content_type(InputContentType type) { content_type_ = type; }
  // 0 for no limit.
  int character_limit() const { return character_limit_; }
  void set_character_limit(int limit) { character_limit_ = limit < 0 ? 0 : limit; }

  // The label that shows the text, and the one shown while the text is empty.
  Text* text_component() const { return text_component_.get(); }
  void set_text_component(Text* t);
  Text* placeholder() const { return placeholder_.get(); }
  void set_placeholder(Text* t);

  bool is_focused() const { return focused_; }
  // Focuses the field as a tap would; false when it does not take input.
  bool activate();
  // Typing: appends what the content type allows; nothing unless focused.
  void type(std::string_view characters);
  void backspace();
  // Ends the edit: unfocuses and raises on_end_edit with the text.
  void deactivate();

  Event<const std::string&>& on_value_changed() { return on_value_changed_; }
  Event<const std::string&>& on_end_edit() { return on_end_edit_; }

  void on_ui_pointer_click(const PointerEventData&) override { activate(); }

 private:
  std::string filtered(std::string_view in, std::size_t at) const;
  void refresh_labels();
  std::string text_;
  InputContentType content_type_ = InputContentType::Standard;
  int character_limit_ = 0;
  bool focused_ = false;
  Ref<Text> text_component_;
  Ref<Text> placeholder_;
  Event<const std::string&> on_value_changed_;
  Event<const std::string&> on_end_edit_;
};

}  // namespace engine
