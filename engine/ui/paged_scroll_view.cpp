/*
 * Keeps an ordered list of page objects and the index of the one shown. Adding, removing and
 * paging clamp that index after their change, and removal and paging raise the event if the index
 * then differs.
 */
#include "engine/ui/paged_scroll_view.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/resources.h"

namespace engine {

Object* PagedScrollView::content() const {
  if (Object* c = content_.get()) return c;
  return &object();
}

Object* PagedScrollView::add_page(std::string_view template_name, int index) {
  if (!Resources::has_template(template_name)) return nullptr;
  Object* built = Resources::instantiate(template_name, content());
  if (!built) return nullptr;
  // An index past the end appends: 9 in a view of two pages becomes 2.
  const int at = std::clamp(index, 0, page_count());
  pages_.insert(pages_.begin() + at, Ref<Object>(built));
  clamp_current();
  return built;
}

bool PagedScrollView::remove_page(int index) {
  if (index < 0 || index >= page_count()) return false;
  // The handle is copied because the erase below drops the list's own entry.
  Ref<Object> gone = pages_[static_cast<std::size_t>(index)];
  pages_.erase(pages_.begin() + index);
  if (Object* o = gone.get()) {
    // Hidden at once, since the object itself lives on until the end of the frame.
    o->set_active(false);
    Engine::get().destroy(o);
  }
  // With three pages and the last one shown, removing any page lowers the index from 2 to 1 and
  // raises the event with 1.
  const int before = current_;
  clamp_current();
  if (current_ != before) on_page_changed_.raise(current_);
  return true;
}

void PagedScrollView::remove_all_pages() {
  while (page_count() > 0) remove_page(page_count() - 1);
}

Object* PagedScrollView::page(int index) const {
  if (index < 0 || index >= page_count()) return nullptr;
  return pages_[static_cast<std::size_t>(index)].get();
}

void PagedScrollView::go_to_page(int index) {
  const int before = current_;
  current_ = index;
  clamp_current();
  if (current_ != before) on_page_changed_.raise(current_);
}

void PagedScrollView::clamp_current() { current_ = pages_.empty() ? 0 : std::clamp(current_, 0, page_count() - 1); }

}  // namespace engine
