#pragma once
// A scroll view that shows one page at a time. Pages are objects built from a template under the
// view's content object, kept in the view's own order (inserting at an index shifts the pages
// after it); removing a page destroys its object at the end of the frame but takes it out of the
// view at once, so the page count and the indices are right immediately.
#include <string_view>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"

namespace engine {

class PagedScrollView : public Component {
 public:
  // The parent of the page objects; the view's own object when none is set.
  Object* content() const;
  void set_content(Object* content) { content_ = content; }

  // Builds a page from the template `template_name` and puts it at `index` (clamped to 0..count).
  // Null, with nothing added, when there is no such template.
  Object* add_page(std::string_view template_name, int index);
  // Takes the page at `index` out of the view and destroys it; false when there is none.
  bool remove_page(int index);
  void remove_all_pages();
  int page_count() const { return static_cast<int>(pages_.size()); }
  // The page at `index`, or null outside the pages (or when its object is gone).
  Object* page(int index) const;

  // The page shown: 0 for an empty view, else within the pages.
  int current_page() const { return current_; }
  // Pages to `index` (clamped) and raises on_page_changed when the shown page changes.
  void go_to_page(int index);
  void next_page() { go_to_page(current_ + 1); }
  void previous_page() { go_to_page(current_ - 1); }
  Event<int>& on_page_changed() { return on_page_changed_; }

 private:
  void clamp_current();
  Ref<Object> content_;
  std::vector<Ref<Object>> pages_;
  int current_ = 0;
  Event<int> on_page_changed_;
};

}  // namespace engine
