/*
 * Plays scripted finger and key actions through the engine and checks what input state, pointer
 * callbacks, interface, audio and device calls report. The fixture creates a camera, fixes the
 * rate at 50 frames a second and installs a ScriptedFinger as the input driver. A test queues
 * actions on the finger, and each engine step plays one frame of them. Pointer callbacks are noted
 * with their frame number, so the compared strings show both order and timing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/device/device.h"
#include "engine/input/input.h"
#include "engine/input/scripted_finger.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"

using namespace engine;

namespace {

std::vector<std::string>* journal = nullptr;
void note(const std::string& s) {
  if (journal) journal->push_back(s);
}

// Notes the pointer callbacks it gets, with the frame they came in.
class PointerRecorder : public Component {
 public:
  void on_pointer_down() override { record("down"); }
  void on_pointer_drag() override { record("drag"); }
  void on_pointer_up() override { record("up"); }
  // The frame count has already gone up when callbacks run, so the first step gives knife.down@1
  // and not @0.
  void record(const char* what) { note(name() + "." + what + "@" + std::to_string(Engine::get().time().frame_count)); }
};

// Boxes the test places by hand stand for colliders.
class BoxRaycaster : public PointerRaycaster {
 public:
  struct Box {
    Object* object;
    glm::vec3 center;
    glm::vec3 half;
  };
  std::vector<Box> boxes;
  // Slab test: on each axis it finds the stretch of the ray between the two faces and narrows t0
  // to t1 to the part shared with the other axes. An empty stretch is a miss, otherwise t0 is the
  // entry point. A ray from the origin along +z meets a box at z = 10 with half size 0.5 from 9.5
  // to 10.5, so the distance is 9.5.
  std::optional<PointerHit> raycast(const Ray& ray, float max_distance, std::uint32_t mask) override {
    std::optional<PointerHit> best;
    for (auto& b : boxes) {
      if (!((mask >> b.object->layer()) & 1u)) continue;
      // Starting with 0 to max_distance leaves out boxes behind the origin or beyond reach, and
      // gives distance 0 when the ray starts inside a box.
      float t0 = 0, t1 = max_distance;
      bool miss = false;
      for (int i = 0; i < 3 && !miss; ++i) {
        float o = ray.origin[i], d = ray.direction[i], lo = b.center[i] - b.half[i], hi = b.center[i] + b.half[i];
        // The ray runs parallel to these two faces, so dividing by d is avoided; it can hit only
        // if its origin lies between them.
        if (std::abs(d) < 1e-8f) {
          miss = o < lo || o > hi;
          continue;
        }
        float a = (lo - o) / d, c = (hi - o) / d;
        if (a > c) std::swap(a, c);
        t0 = std::max(t0, a);
        t1 = std::min(t1, c);
        miss = t0 > t1;
      }
      // The nearest box wins whatever the list order; on a tie the earlier entry stays.
      if (!miss && (!best || t0 < best->distance)) best = PointerHit{b.object, ray.get_point(t0), t0};
    }
    return best;
  }
};

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    journal = &lines;
    Screen::reset();
    engine.time().target_frame_rate = 50;
    Object* cam = engine.create_object("Main Camera");
    cam->set_tag("MainCamera");
    camera = cam->add_component<Camera>();
    finger = std::make_shared<ScriptedFinger>();
    Input::set_driver(finger);
  }
  void TearDown() override { journal = nullptr; }
  // An object with a recorder in front of the camera.
  Object* target(const std::string& name, glm::vec3 at) {
    Object* o = engine.create_object(name);
    o->transform().set_position(at);
    o->add_component<PointerRecorder>();
    return o;
  }
  glm::vec2 screen(glm::vec3 world) const { return ScriptedFinger::screen_point(*camera, world); }

  std::vector<std::string> lines;
  Engine engine;
  Camera* camera = nullptr;
  std::shared_ptr<ScriptedFinger> finger;
};

TEST_F(InputTest, PointerStateHasOneDownAndOneUpFramePerTouch) {
  // Takes five frames: one for the press, three for the move at 60 / 3 = 20 pixels each, and one
  // for the release. The release frame still reports a touch, in phase Ended at the last position.
  finger->down({100, 200}).move_to({160, 200}, 3).up();
  struct Frame {
    bool down, held, up;
    float x;
    TouchPhase phase;
  };
  const Frame expected[] = {
      {true, true, false, 100, TouchPhase::Began},   {false, true, false, 120, TouchPhase::Moved},
      {false, true, false, 140, TouchPhase::Moved},  {false, true, false, 160, TouchPhase::Moved},
      {false, false, true, 160, TouchPhase::Ended},
  };
  for (const Frame& f : expected) {
    engine.step();
    EXPECT_EQ(Input::get_mouse_button_down(0), f.down);
    EXPECT_EQ(Input::get_mouse_button(0), f.held);
    EXPECT_EQ(Input::get_mouse_button_up(0), f.up);
    EXPECT_FLOAT_EQ(Input::mouse_position().x, f.x);
    ASSERT_EQ(Input::touch_count(), 1);
    EXPECT_EQ(Input::get_touch(0).phase, f.phase);
  }
  engine.step();
  EXPECT_FALSE(Input::get_mouse_button_up(0)) << "the release shows in one frame only";
  EXPECT_EQ(Input::touch_count(), 0);
  EXPECT_FLOAT_EQ(Input::mouse_position().y, 200) << "the position stays where the finger lifted";
  EXPECT_FALSE(Input::get_mouse_button(1));
  EXPECT_EQ(Input::get_touch(5).finger_id, 0) << "a bad index reads as a default touch";
}

TEST_F(InputTest, BackKeyGoesDownOnceWhileHeld) {
  // The script is four frames long: one press, two held, one release. The fifth step has no action
  // left, and in the release frame the key no longer counts as held.
  finger->key_down(Key::Escape).hold(2).key_up(Key::Escape);
  std::vector<std::string> seen;
  for (int i = 0; i < 5; ++i) {
    engine.step();
    seen.push_back(std::string(Input::back_key_down() ? "D" : "-") + (Input::get_key(Key::Escape) ? "H" : "-") +
                   (Input::get_key_up(Key::Escape) ? "U" : "-"));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"DH-", "-H-", "-H-", "--U", "---"}));
  finger->press_back();
  engine.step();
  EXPECT_TRUE(Input::back_key_down());
  EXPECT_FALSE(Input::get_key_down(Key::Return));
  engine.step();
  EXPECT_FALSE(Input::back_key_down());
  EXPECT_TRUE(Input::get_key_up(Key::Escape));
}

TEST_F(InputTest, NoDriverMeansNoInput) {
  Input::set_driver(nullptr);
  engine.step();
  EXPECT_FALSE(Input::get_mouse_button(0));
  EXPECT_FALSE(Input::any_key());
}

TEST_F(InputTest, PressOnColliderDragsEveryHeldFrameAndReleasesWherever) {
  auto boxes = std::make_shared<BoxRaycaster>();
  Input::set_pointer_raycaster(boxes);
  Object* knife = target("knife", {0, 0, 10});
  boxes->boxes.push_back({knife, {0, 0, 10}, {0.5f, 0.5f, 0.5f}});

  // Pressed on the knife, dragged far off it, released there: the knife gets all of it.
  finger->down(screen({0, 0, 10})).move_to(screen({3, 3, 10}), 2).up();
  engine.run_frames(5);
  EXPECT_EQ(lines, (std::vector<std::string>{"knife.down@1", "knife.drag@2", "knife.drag@3", "knife.up@4"}));

  // Pressed beside it: nothing, even when the drag crosses the knife.
  lines.clear();
  // Who gets the drag is settled at the press, not by what the pointer crosses afterwards.
  finger->down(screen({3, 0, 10})).move_to(screen({0, 0, 10}), 2).up();
  engine.run_frames(5);
  EXPECT_TRUE(lines.empty());
}

TEST_F(InputTest, PointerRaysSkipTheIgnoreRaycastLayerAndInactiveObjects) {
  auto boxes = std::make_shared<BoxRaycaster>();
  Input::set_pointer_raycaster(boxes);
  Object* front = target("front", {0, 0, 5});
  Object* back = target("back", {0, 0, 10});
  // The front box is nearer on the same line of sight and would take the press if its layer were
  // not skipped.
  front->set_layer(Input::kIgnoreRaycastLayer);
  boxes->boxes.push_back({front, {0, 0, 5}, {0.5f, 0.5f, 0.5f}});
  boxes->boxes.push_back({back, {0, 0, 10}, {0.5f, 0.5f, 0.5f}});
  finger->tap(screen({0, 0, 10}));
  engine.run_frames(2);
  EXPECT_EQ(lines, (std::vector<std::string>{"back.down@1", "back.up@2"}));

  // A disabled component still hears it, as with any message by name.
  lines.clear();
  back->get_component<PointerRecorder>()->set_enabled(false);
  finger->tap(screen({0, 0, 10}));
  engine.run_frames(2);
  EXPECT_EQ(lines, (std::vector<std::string>{"back.down@3", "back.up@4"}));

  // An object hidden while held gets no release.
  lines.clear();
  finger->down(screen({0, 0, 10})).hold(1).up();
  engine.step();
  // The press was delivered in the step before. The raycaster still lists the object's box, but
  // neither the held frame nor the release reaches it.
  back->set_active(false);
  engine.run_frames(2);
  EXPECT_EQ(lines, (std::vector<std::string>{"back.down@5"}));
}

TEST_F(InputTest, ScriptedCutStrokeReachesAPhysicsCollider) {
  Object* knife = target("KNIFE2", {0, 0, 10});
  knife->add_component<BoxCollider>();
  const glm::vec2 start = screen({0, 0, 10});
  finger->cut_stroke(start, 200, 4);
  EXPECT_EQ(finger->pending_frames(), 1 + 4 + 4 + 1);

  std::vector<float> xs;
  while (!finger->idle()) {
    engine.step();
    // Index 0 is the press, 1 to 4 the way out and 5 to 8 the way back, so the stroke turns at
    // xs[4] and is back at xs[8].
    xs.push_back(Input::mouse_position().x);
  }
  // Toward negative x and back to the start.
  EXPECT_FLOAT_EQ(xs[4], start.x - 200);
  EXPECT_FLOAT_EQ(xs[8], start.x);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "KNIFE2.down@1");
  EXPECT_EQ(lines.back(), "KNIFE2.up@10");
  EXPECT_EQ(lines.size(), 10u) << "one down, eight drags, one up";
}

TEST_F(InputTest, InterfaceGetsThePressBeforeTheColliderBehindIt) {
  auto boxes = std::make_shared<BoxRaycaster>();
  Input::set_pointer_raycaster(boxes);
  Object* knife = target("knife", {0, 0, 10});
  boxes->boxes.push_back({knife, {0, 0, 10}, {0.5f, 0.5f, 0.5f}});
  engine.create_object("EventSystem")->add_component<EventSystem>();
  Object* canvas = engine.create_object("Canvas");
  canvas->add_component<Canvas>();
  Object* button_object = canvas->create_child("button");
  auto* image = button_object->add_component<Image>();
  auto* button = button_object->add_component<Button>();
  const glm::vec2 at = screen({0, 0, 10});
  // A 100 by 100 rectangle centred on the point where the knife appears, so one tap hits both.
  RectTransform::of(*button_object).set_screen_rect({at.x - 50, at.y - 50, 100, 100});
  button->on_click().add([] { note("button.click@" + std::to_string(Engine::get().time().frame_count)); });

  finger->tap(at);
  // By default both get the tap. On release the button's click comes before the knife's up, within
  // the same frame.
  engine.run_frames(2);
  // The game's own check decides whether a press over the interface moves the knife.
  EXPECT_EQ(lines, (std::vector<std::string>{"knife.down@1", "button.click@2", "knife.up@2"}));
  EXPECT_NE(image, nullptr);

  lines.clear();
  // With blocking on, the knife gets neither press nor release. The click falls in frame 4, the
  // second frame of this second tap.
  Input::set_ui_blocks_colliders(true);
  finger->tap(at);
  engine.run_frames(2);
  EXPECT_EQ(lines, (std::vector<std::string>{"button.click@4"}));
}

TEST_F(InputTest, ANewTouchLiftsTheFingerFirst) {
  // The second press has no release before it, so one is inserted and the script takes three
  // frames: down, up, down.
  finger->down({10, 10}).down({20, 20});
  engine.step();
  EXPECT_TRUE(Input::get_mouse_button_down(0));
  engine.step();
  EXPECT_TRUE(Input::get_mouse_button_up(0));
  engine.step();
  EXPECT_TRUE(Input::get_mouse_button_down(0));
  EXPECT_FLOAT_EQ(Input::mouse_position().x, 20);
  engine.step();
  EXPECT_TRUE(Input::get_mouse_button(0)) << "an empty script leaves the finger where it was";
}

TEST_F(InputTest, AudioSourceStopsAtTheEndOfAKnownClipUnlessItLoops) {
  auto* sound = engine.create_object("key_collect")->add_component<AudioSource>();
  sound->set_clip("key_collect");
  sound->set_clip_length(0.1f);
  sound->play();
  EXPECT_TRUE(sound->is_playing());
  // A clip of 0.1 s lasts five frames. Three are played here, ten pass in the pause, and two more
  // reach the end, so the source stops by itself.
  engine.run_frames(3);
  sound->pause();
  EXPECT_FALSE(sound->is_playing());
  engine.run_frames(10);  // paused time does not count
  sound->unpause();
  EXPECT_TRUE(sound->is_playing());
  engine.run_frames(2);
  EXPECT_FALSE(sound->is_playing());
  EXPECT_EQ(sound->play_count(), 1);

  sound->set_loop(true);
  sound->play();
  // 20 frames are 0.4 s, four times the clip's length, yet the looping source plays on until stop.
  engine.run_frames(20);
  EXPECT_TRUE(sound->is_playing());
  sound->stop();
  EXPECT_FALSE(sound->is_playing());
  sound->set_volume(3);
  EXPECT_FLOAT_EQ(sound->volume(), 1.0f);
}

TEST_F(InputTest, DeviceKeepsWhatTheGameAskedOf) {
  // Device state is static and can carry over from one test to another, so it is reset here and
  // again at the end.
  Device::reset();
  EXPECT_EQ(Device::system_language(), SystemLanguage::English);
  Device::set_system_language(SystemLanguage::ChineseSimplified);
  EXPECT_STREQ(system_language_name(Device::system_language()), "ChineseSimplified");

  engine.step();
  Haptics::light();
  Haptics::medium();
  ASSERT_EQ(Haptics::played().size(), 2u);
  EXPECT_EQ(Haptics::played()[0].pulse, HapticPulse::Light);
  EXPECT_EQ(Haptics::played()[1].frame, 1);
  EXPECT_EQ(Haptics::count(HapticPulse::Medium), 1);

  Device::open_url("https://example.org/terms");
  Device::set_clipboard("User 42");
  EXPECT_EQ(Device::opened_urls(), (std::vector<std::string>{"https://example.org/terms"}));
  EXPECT_EQ(Device::clipboard(), "User 42");

  EXPECT_FALSE(engine.quit_requested());
  Device::quit();
  EXPECT_TRUE(Device::quit_requested());
  EXPECT_TRUE(engine.quit_requested());
  Device::reset();
  EXPECT_TRUE(Haptics::played().empty());
  EXPECT_FALSE(Device::quit_requested());
}

// A long run keeps a bounded record of its pulses while the totals stay exact.
TEST_F(InputTest, HapticsRecordStaysBoundedOverALongRun) {
  Device::reset();
  // Even numbers play Heavy and odd ones Light, 2500 of each. The last, 4999, is Light, which
  // makes Light the entry just before the final Medium.
  for (int i = 0; i < 5000; ++i) Haptics::play(i % 2 ? HapticPulse::Light : HapticPulse::Heavy);
  Haptics::medium();
  const auto& played = Haptics::played();
  // After 5001 pulses the record must hold at least 256 entries and at most 512, with the newest
  // still at the back. The totals cannot be taken from its size, as they include the dropped
  // pulses.
  EXPECT_GE(played.size(), 256u);
  EXPECT_LE(played.size(), 512u);
  EXPECT_EQ(played.back().pulse, HapticPulse::Medium);
  EXPECT_EQ(played[played.size() - 2].pulse, HapticPulse::Light);
  EXPECT_EQ(Haptics::count(HapticPulse::Light), 2500);
  EXPECT_EQ(Haptics::count(HapticPulse::Heavy), 2500);
  EXPECT_EQ(Haptics::count(HapticPulse::Medium), 1);
  // Resets the totals along with the record.
  Haptics::clear();
  EXPECT_TRUE(Haptics::played().empty());
  EXPECT_EQ(Haptics::count(HapticPulse::Light), 0);
}

}  // namespace
