// The paging scroll view (pages from a template at an index, removal by index, the shown page)
// and the input field (focus, typing filtered by content type and limit, end of edit).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/paged_scroll_view.h"

using namespace engine;

namespace {

class PagesInputTest : public ::testing::Test {
 protected:
  // Templates are registered through static calls, so they are cleared before and after each test
  // and none carries over into the next. Pages are made by looking up the name "Page" and calling
  // this function with the parent to attach to.
  void SetUp() override {
    Resources::clear();
    Resources::add_template("Page", [](Object* parent) { return create_object("Page", parent); });
  }
  void TearDown() override { Resources::clear(); }
  Engine engine;
};

TEST_F(PagesInputTest, PagesGoInAtTheirIndexAndLeaveAtOnce) {
  auto* view = engine.create_object("View")->add_component<PagedScrollView>();
  Object* content = view->object().create_child("Content");
  view->set_content(content);
  std::vector<int> changes;
  view->on_page_changed().add([&](int p) { changes.push_back(p); });
  Object* a = view->add_page("Page", 0);
  Object* c = view->add_page("Page", 5);  // clamped to the end
  // Inserting at 1 pushes the page that was clamped to that place on to index 2.
  Object* b = view->add_page("Page", 1);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->parent(), content);
  EXPECT_EQ(view->page_count(), 3);
  EXPECT_EQ(view->page(0), a);
  EXPECT_EQ(view->page(1), b);
  EXPECT_EQ(view->page(2), c);
  // An unknown template gives null and leaves the pages as they were.
  EXPECT_EQ(view->add_page("NoSuchTemplate", 0), nullptr);
  EXPECT_EQ(view->page_count(), 3);

  // With three pages, 7 is clamped to 2, and the event carries the clamped index.
  view->go_to_page(7);
  EXPECT_EQ(view->current_page(), 2);
  view->go_to_page(2);  // no change, no event
  EXPECT_EQ(changes, std::vector<int>{2});
  // The removed page was both the shown one and the last one, so the view falls back to the new
  // last page, index 1, and reports that change.
  EXPECT_TRUE(view->remove_page(2));
  EXPECT_EQ(view->page_count(), 2) << "out of the view at once";
  EXPECT_EQ(view->current_page(), 1);
  EXPECT_EQ(changes, (std::vector<int>{2, 1}));
  EXPECT_FALSE(view->remove_page(2));
  EXPECT_EQ(view->page(2), nullptr);
  view->remove_all_pages();
  EXPECT_EQ(view->page_count(), 0);
  // Without pages the index rests at 0, and stepping back does not take it below that.
  EXPECT_EQ(view->current_page(), 0);
  view->previous_page();
  EXPECT_EQ(view->current_page(), 0);
  // Removal takes the pages out of the view at once, but the children are counted after a frame
  // has given the objects time to be destroyed.
  engine.run_frames(1);
  EXPECT_EQ(content->child_count(), 0) << "the page objects are destroyed";
}

TEST_F(PagesInputTest, AnInputFieldTakesTypingOnlyWhileFocusedAndFiltersIt) {
  Object* o = engine.create_object("Input");
  o->add_component<Image>();
  auto* field = o->add_component<InputField>();
  auto* label = o->create_child("Text")->add_component<Text>();
  Object* placeholder = o->create_child("Placeholder");
  field->set_text_component(label);
  field->set_placeholder(placeholder->add_component<Text>());
  // The placeholder shows while the text is empty and is hidden once something is typed.
  EXPECT_TRUE(placeholder->active_self());
  std::vector<std::string> changes, ends;
  field->on_value_changed().add([&](const std::string& t) { changes.push_back(t); });
  field->on_end_edit().add([&](const std::string& t) { ends.push_back(t); });

  field->type("12");
  EXPECT_EQ(field->text(), "") << "not focused";
  field->set_content_type(InputContentType::IntegerNumber);
  field->set_character_limit(4);
  ASSERT_TRUE(field->activate());
  // The minus sign is accepted as the first character, then the letter and the dot are dropped,
  // and the limit of four is reached at "-123", so "456" is lost. The whole call raises one change
  // event, not one for each character.
  field->type("-1a2.3456");
  EXPECT_EQ(field->text(), "-123");
  EXPECT_EQ(label->text(), "-123");
  EXPECT_FALSE(placeholder->active_self());
  field->backspace();
  EXPECT_EQ(field->text(), "-12");
  field->deactivate();
  // A second deactivate finds the field already unfocused and raises no further end-of-edit event.
  field->deactivate();
  EXPECT_EQ(ends, std::vector<std::string>{"-12"});
  EXPECT_EQ(changes, (std::vector<std::string>{"-123", "-12"}));
  // Text set by code needs no focus but passes through the same filter, so the x is dropped.
  field->set_text("7x");
  EXPECT_EQ(field->text(), "7");
  field->set_interactable(false);
  EXPECT_FALSE(field->activate());
}

}  // namespace
