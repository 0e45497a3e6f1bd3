/*
 * Builds small interfaces out of canvases and elements with known screen rectangles, then checks
 * what lies under a point and how controls answer. Pointer tests script a gesture on the finger,
 * which is installed as the input driver, and then run enough frames for the event system to see
 * its press, moves and release. Other tests call the controls directly, to check their limits and
 * change reports without a pointer. Objects belong to the engine of the fixture, and elements
 * created later under the same parent lie on top of earlier ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/input/scripted_finger.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

using namespace engine;

namespace {

class UiTest : public ::testing::Test {
 protected:
  // Screen and input driver are reached through static calls, so each test sets them up afresh
  // with a finger of its own that has no gestures waiting.
  void SetUp() override {
    Screen::reset();
    engine.time().target_frame_rate = 50;
    events = engine.create_object("EventSystem")->add_component<EventSystem>();
    finger = std::make_shared<ScriptedFinger>();
    Input::set_driver(finger);
  }
  Canvas* canvas(const std::string& name, int sort_order = 0) {
    auto* c = engine.create_object(name)->add_component<Canvas>();
    c->set_sort_order(sort_order);
    return c;
  }
  // The component is added first, then the object's rectangle is placed in screen coordinates, so
  // callers need not work out offsets from the parent.
  template <class T = Image>
  T* element(Object* parent, const std::string& name, Rect r) {
    Object* o = parent->create_child(name);
    T* g = o->add_component<T>();
    RectTransform::of(*o).set_screen_rect(r);
    return g;
  }
  // A dash stands for no hit, so a failed check prints names instead of a null pointer.
  std::string hit_name(glm::vec2 p) {
    Graphic* g = events->hit_test(p);
    return g ? g->object().name() : "-";
  }
  Engine engine;
  EventSystem* events = nullptr;
  std::shared_ptr<ScriptedFinger> finger;
};

TEST_F(UiTest, RectTransformPlacesTheRectangleAroundThePivot) {
  Object* o = engine.create_object("panel");
  auto& rt = RectTransform::of(*o);
  rt.set_size({200, 100});
  o->transform().set_position({540, 960, 0});
  // The pivot starts in the middle: 540 - 100 is 440 and 960 - 50 is 910.
  EXPECT_EQ(rt.screen_rect(), (Rect{440, 910, 200, 100}));
  rt.set_pivot({0, 1});
  // With the pivot at the left end of x and the far end of y, the rectangle starts at x 540 and
  // ends at y 960, so its y begins at 860.
  EXPECT_EQ(rt.screen_rect(), (Rect{540, 860, 200, 100}));
  o->transform().set_local_scale({2, 0.5f, 1});
  // Scaling keeps the pivot point in place: the height of 50 still ends at 960, which puts the
  // lower y at 910.
  EXPECT_EQ(rt.screen_rect(), (Rect{540, 910, 400, 50}));
  // The rectangle comes out as asked even though a scale and an off-centre pivot are still set.
  rt.set_screen_rect({10, 20, 30, 40});
  EXPECT_EQ(rt.screen_rect(), (Rect{10, 20, 30, 40}));
  EXPECT_TRUE(rt.contains({10, 20}));
  EXPECT_FALSE(rt.contains({40, 20})) << "the far edge is outside";
  // Asking twice for the same object gives the same rectangle component, not a second one.
  EXPECT_EQ(&RectTransform::of(*o), &rt);
}

TEST_F(UiTest, HitTestFindsTheTopmostRaycastTarget) {
  Canvas* back = canvas("back", 0);
  Canvas* front = canvas("front", 5);
  Object* b = &back->object();
  Object* f = &front->object();
  element(b, "background", {0, 0, 1080, 1920});
  element(b, "panel", {100, 100, 400, 400});
  element(b, "panel_child_hidden", {100, 100, 400, 400})->object().set_active(false);
  element(b, "label", {100, 100, 400, 400})->set_raycast_target(false);
  element(f, "popup", {300, 300, 400, 400});
  Image* nested_image = element(f, "nested", {900, 900, 100, 100});
  // Although this element sits inside the front canvas, its own canvas with order -1 decides its
  // depth, so the background at order 0 covers it.
  nested_image->object().add_component<Canvas>()->set_sort_order(-1);  // draws below "back"

  EXPECT_EQ(hit_name({50, 50}), "background");
  EXPECT_EQ(hit_name({150, 150}), "panel") << "later in the hierarchy draws on top; hidden and non-target skipped";
  EXPECT_EQ(hit_name({350, 350}), "popup") << "a higher sort order wins over hierarchy";
  EXPECT_EQ(hit_name({950, 950}), "background") << "a nested canvas sorts on its own";

  std::vector<std::string> names;
  // The full list runs from top to bottom and spans canvases; the hidden panel and the label that
  // takes no raycasts are left out.
  for (Graphic* g : events->raycast_all({350, 350})) names.push_back(g->object().name());
  EXPECT_EQ(names, (std::vector<std::string>{"popup", "panel", "background"}));

  // The same sort order: the canvas enabled later is on top; disabling a canvas hides it.
  front->set_sort_order(0);
  EXPECT_EQ(hit_name({350, 350}), "popup");
  front->set_enabled(false);
  EXPECT_EQ(hit_name({350, 350}), "panel");
  // The group takes everything under the back canvas out of hit tests. The front canvas is already
  // disabled, so nothing is left to hit.
  b->add_component<CanvasGroup>()->set_blocks_raycasts(false);
  EXPECT_EQ(hit_name({350, 350}), "-");
  EXPECT_EQ(hit_name({-5, 10}), "-") << "off the screen";
}

TEST_F(UiTest, ButtonClickedByAPointerPressAndReleaseOnIt) {
  Object* c = &canvas("Canvas")->object();
  auto* button = element<Button>(c, "btn_next", {100, 100, 200, 100});
  // Hit tests look for graphics, so the image is what gives the button an area that the pointer
  // can meet. It shares the object's rectangle.
  button->object().add_component<Image>();
  element<Text>(&button->object(), "label", {120, 120, 50, 50})->set_text("Next");
  int clicks = 0;
  auto id = button->on_click().add([&] { ++clicks; });

  finger->tap_on(button->object());
  // Two frames cover the press and the release of a tap.
  engine.run_frames(2);
  EXPECT_EQ(clicks, 1);

  finger->tap({130, 130});  // on its label: the press goes to the button above it
  engine.run_frames(2);
  EXPECT_EQ(clicks, 2);

  finger->drag({150, 150}, {600, 600}, 3);  // released elsewhere: no click
  // A drag in three moves needs five frames: press, three moves, release.
  engine.run_frames(5);
  EXPECT_EQ(clicks, 2);

  finger->drag({600, 600}, {150, 150}, 3);  // pressed elsewhere: no click
  engine.run_frames(5);
  EXPECT_EQ(clicks, 2);

  button->set_interactable(false);
  finger->tap({150, 150});
  engine.run_frames(2);
  EXPECT_EQ(clicks, 2);
  // A refused click returns false and calls no handler. The same call is used below to show the
  // state of a canvas group above the button.
  EXPECT_FALSE(button->click());

  button->set_interactable(true);
  c->add_component<CanvasGroup>()->set_interactable(false);
  EXPECT_FALSE(button->click()) << "a canvas group above can switch interaction off";
  c->get_component<CanvasGroup>()->set_interactable(true);
  EXPECT_TRUE(button->click());
  EXPECT_EQ(clicks, 3);

  button->on_click().remove(id);
  // The return value tells whether the button accepted the click, not whether anyone listened: it
  // is still true after the handler is gone.
  EXPECT_TRUE(button->click());
  EXPECT_EQ(clicks, 3);
}

// Hears the pointer as an interface element does.
class TapCounter : public Component, public PointerHandler {
 public:
  void on_ui_pointer_down(const PointerEventData&) override { ++downs; }
  void on_ui_pointer_click(const PointerEventData&) override { ++clicks; }
  int downs = 0;
  int clicks = 0;
};

// A handler that a click adds to the clicked element has not started yet: that click does not
// reach it; the next tap, after its start(), does.
TEST_F(UiTest, PointerEventsReachStartedHandlersOnly) {
  Object* c = &canvas("Canvas")->object();
  auto* box = element<Button>(c, "mystery_box", {100, 100, 200, 200});
  box->object().add_component<Image>();
  TapCounter* counter = nullptr;
  box->on_click().add([&] {
    // Adding it once keeps the counts below tied to a single handler; without the check, the
    // second tap would add another.
    if (!counter) counter = box->object().add_component<TapCounter>();
  });

  finger->tap_on(box->object());
  engine.run_frames(2);
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->clicks, 0) << "the click that made it reached it before its start()";
  EXPECT_TRUE(counter->started());

  finger->tap_on(box->object());
  engine.run_frames(2);
  // One press and one click both come from the second tap, so nothing from the first was kept and
  // delivered late.
  EXPECT_EQ(counter->downs, 1);
  EXPECT_EQ(counter->clicks, 1);
}

TEST_F(UiTest, ButtonUnderAPopupIsNotClicked) {
  Object* c = &canvas("Canvas")->object();
  auto* under = element<Button>(c, "under", {0, 0, 500, 500});
  under->object().add_component<Image>();
  // The blocker is a sibling of the button, not its child. A press on a label inside a button goes
  // up to that button, but this one has no button above it to go to.
  element(c, "blocker", {0, 0, 500, 500});  // an image over it
  int clicks = 0;
  under->on_click().add([&] { ++clicks; });
  finger->tap({100, 100});
  engine.run_frames(2);
  EXPECT_EQ(clicks, 0);
}

TEST_F(UiTest, PointerOverInterfaceWhileTheFingerIsDown) {
  Object* c = &canvas("Canvas")->object();
  element(c, "hud", {0, 1700, 1080, 220});
  // The strip covers y from 1700 to 1920. The first frame presses inside it at 1800, the second
  // moves out to y 100, and the third lifts the finger.
  finger->down({500, 1800}).move_to({500, 100}, 1).up();
  engine.step();
  EXPECT_TRUE(events->is_pointer_over_game_object());
  engine.step();
  EXPECT_FALSE(events->is_pointer_over_game_object());
  engine.step();
  EXPECT_FALSE(events->is_pointer_over_game_object()) << "no pointer once the finger lifted";
}

TEST_F(UiTest, ToggleFlipsAndReportsChangesOnly) {
  Object* c = &canvas("Canvas")->object();
  auto* toggle = element<Toggle>(c, "vibration", {0, 0, 100, 100});
  toggle->object().add_component<Image>();
  std::vector<bool> seen;
  toggle->on_value_changed().add([&](bool on) { seen.push_back(on); });

  finger->tap({50, 50});
  engine.run_frames(2);
  EXPECT_TRUE(toggle->is_on());
  toggle->set_is_on(true);  // unchanged: no report
  toggle->set_is_on_without_notify(false);
  // After the silent switch to off, this click turns the toggle on again and reports it. Together
  // with the tap that makes two reports of true and none of false.
  EXPECT_TRUE(toggle->click());
  EXPECT_EQ(seen, (std::vector<bool>{true, true}));
  toggle->object().set_active(false);
  EXPECT_FALSE(toggle->click()) << "a hidden toggle takes no input";
}

TEST_F(UiTest, DropdownKeepsItsValueWithinTheOptions) {
  Object* c = &canvas("Canvas")->object();
  auto* dropdown = element<Dropdown>(c, "language", {0, 0, 300, 80});
  auto* caption = element<Text>(&dropdown->object(), "Label", {0, 0, 300, 80});
  dropdown->set_caption_text(caption);
  std::vector<int> seen;
  dropdown->on_value_changed().add([&](int v) { seen.push_back(v); });

  // The first options make value 0 the choice and fill the caption without raising an event.
  dropdown->add_options({"English", "Chinese"});
  EXPECT_EQ(caption->text(), "English");
  dropdown->set_value(1);
  EXPECT_EQ(caption->text(), "Chinese");
  dropdown->set_value(7);  // clamped to the last option: unchanged
  // Clamped to 0, which differs from the current 1, so this is the second and last event recorded.
  dropdown->set_value(-3);
  EXPECT_EQ(dropdown->value(), 0);
  EXPECT_EQ(seen, (std::vector<int>{1, 0}));

  EXPECT_TRUE(dropdown->click());
  EXPECT_TRUE(dropdown->is_expanded());
  EXPECT_TRUE(dropdown->choose(1));
  EXPECT_FALSE(dropdown->is_expanded());
  // Choosing closed the list, so a further choice is refused; index 2 is also past the two
  // options. The value stays at 1.
  EXPECT_FALSE(dropdown->choose(2));
  EXPECT_EQ(dropdown->value(), 1);
  // With no options left the value returns to 0 and the caption is emptied, so no old text stays
  // on show.
  dropdown->clear_options();
  EXPECT_EQ(dropdown->value(), 0);
  EXPECT_EQ(caption->text(), "");
}

TEST_F(UiTest, ImageFillAndSpriteAreWhatIsShown) {
  Object* c = &canvas("Canvas")->object();
  Image* front = element(c, "front", {0, 0, 100, 20});
  front->set_type(ImageType::Filled);
  front->set_fill_amount(0.6f);
  EXPECT_FLOAT_EQ(front->fill_amount(), 0.6f);
  // Fill is kept between 0 and 1, so amounts that overshoot by rounding or subtraction end at full
  // or empty.
  front->set_fill_amount(1.01f);
  EXPECT_FLOAT_EQ(front->fill_amount(), 1.0f);
  front->set_fill_amount(-0.5f);
  EXPECT_FLOAT_EQ(front->fill_amount(), 0.0f);
  EXPECT_EQ(front->sprite_name(), "");
  front->set_sprite(Sprite::named("haptics_on"));
  EXPECT_EQ(front->sprite_name(), "haptics_on");
  front->set_color(colors::red);
  EXPECT_EQ(front->color(), colors::red);
  EXPECT_TRUE(front->is_drawn());
  // Being drawn depends on the canvas above as well as on the image, which is itself unchanged
  // here.
  c->get_component<Canvas>()->set_enabled(false);
  EXPECT_FALSE(front->is_drawn());

  // World text sits on an object without a canvas and still takes its text.
  auto* praise = engine.create_object("remark")->add_component<WorldText>();
  praise->set_text("amazing");
  EXPECT_EQ(praise->text(), "amazing");
}

}  // namespace
