/*
 * Checks how cameras map points, how renderers learn whether a camera sees them, and how materials
 * and particle systems behave. Most tests build a small scene in a fresh engine, advance it by
 * frames and compare the results with values worked out by hand. The visibility tests rest on one
 * pass per step that goes through the renderers in creation order and runs callbacks while it is
 * still going, so much of what they check is state changed in the middle of that pass. The
 * screen's size and safe area are static and shared by the tests, so they are reset around each
 * fixture test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_system.h"
#include "engine/render/renderer.h"
#include "engine/render/screen.h"

using namespace engine;

namespace {

void expect_near(glm::vec3 a, glm::vec3 b, float tolerance, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// A new fixture, and with it a new engine, is built for each test, but Screen is static. It is
// reset before the test in case something else changed it, and again afterwards so that a size or
// safe area set here does not leak out.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Screen::reset();
    // At 50 frames a second one frame is 0.02 s, which is what lets the particle test count 50
    // frames as one second.
    engine.time().target_frame_rate = 50;
  }
  void TearDown() override { Screen::reset(); }
  Camera* make_camera(const std::string& name, glm::vec3 position, glm::vec3 euler = glm::vec3(0.0f)) {
    Object* o = engine.create_object(name);
    o->transform().set_position(position);
    o->transform().set_euler_angles(euler);
    return o->add_component<Camera>();
  }
  Engine engine;
};

TEST_F(RenderTest, PerspectiveCameraMapsViewEdgesToScreenEdges) {
  Camera* cam = make_camera("cam", glm::vec3(0.0f));
  ASSERT_EQ(cam->pixel_width(), 1080);
  ASSERT_EQ(cam->pixel_height(), 1920);
  // This assumes a new camera has a vertical field of view of 60 degrees, so half of it is 30. At
  // depth 10 the view reaches 5.77 up and, on a 1080 by 1920 screen, 3.25 sideways.
  const float half_h = 10.0f * std::tan(glm::radians(30.0f));
  const float half_w = half_h * (1080.0f / 1920.0f);
  expect_near(cam->world_to_screen_point({0, 0, 10}), {540, 960, 10}, 1e-3f, "centre");
  expect_near(cam->world_to_screen_point({0, half_h, 10}), {540, 1920, 10}, 1e-2f, "top edge");
  expect_near(cam->world_to_screen_point({-half_w, -half_h, 10}), {0, 0, 10}, 1e-2f, "bottom-left corner");
  // Points behind the camera have a negative depth.
  EXPECT_LT(cam->world_to_screen_point({0, 0, -4}).z, 0.0f);
}

TEST_F(RenderTest, OrthographicCameraMapsHalfSizeToScreenEdge) {
  Camera* cam = make_camera("cam", glm::vec3(2, 0, -5));
  cam->set_orthographic(true);
  cam->set_orthographic_size(5);
  // The orthographic size is half the view's height, so y 5 lands on the top row, 1920. Depth is
  // measured from the camera: 3 - (-5) = 8.
  expect_near(cam->world_to_screen_point({2, 5, 3}), {540, 1920, 8}, 1e-3f, "top edge");
  // Half the width is 5 * 0.5625 = 2.8125. The camera stands at x 2, so the left edge of its view
  // is at world x -0.8125.
  expect_near(cam->world_to_screen_point({2 - 5 * 1080.0f / 1920.0f, 0, 0}), {0, 960, 5}, 1e-3f, "left edge");
  // Depth does not change where a point lands.
  EXPECT_NEAR(cam->world_to_screen_point({3, 1, 100}).x, cam->world_to_screen_point({3, 1, 1}).x, 1e-3f);
}

// The viewport is given in fractions of the screen: {0, 0.5, 1, 0.5} is its upper half.
struct CameraCase {
  const char* name;
  bool orthographic;
  glm::vec3 position;
  glm::vec3 euler;
  Rect viewport;
};

// Takes points through world to screen and back for cameras that are moved, turned or confined to
// part of the screen. The three routes to the same mapping, which are the point conversions, the
// rays and the matrices, must agree, because a change to one of them alone would make picking and
// drawing drift apart.
TEST_F(RenderTest, ScreenPointsAndRaysRoundTripForMovedAndTurnedCameras) {
  const CameraCase cases[] = {
      {"perspective at origin", false, {0, 0, 0}, {0, 0, 0}, {0, 0, 1, 1}},
      {"perspective turned", false, {1, 8, -12}, {30, -20, 5}, {0, 0, 1, 1}},
      {"perspective in part of the screen", false, {0, 2, -3}, {10, 0, 0}, {0.25f, 0.1f, 0.5f, 0.6f}},
      {"orthographic", true, {0, 0, -10}, {0, 0, 0}, {0, 0, 1, 1}},
      {"orthographic turned", true, {-3, 5, -6}, {45, 15, 0}, {0, 0.5f, 1, 0.5f}},
  };
  const glm::vec3 points[] = {{0, 0, 5}, {1.5f, -2, 9}, {-3, 4, 20}, {0.2f, 0.3f, 1}};
  for (const CameraCase& c : cases) {
    Camera* cam = make_camera(c.name, c.position, c.euler);
    cam->set_orthographic(c.orthographic);
    cam->set_rect(c.viewport);
    for (glm::vec3 local : points) {
      // A point in front of the camera, in world space.
      glm::vec3 world = cam->transform().transform_point(local);
      glm::vec3 screen = cam->world_to_screen_point(world);
      // The cameras are not scaled, so a point's z in camera space is its distance along the view
      // direction, and that is what the screen point carries as z. The way back needs this depth
      // to pick one point on the ray.
      EXPECT_NEAR(screen.z, local.z, 1e-3f) << c.name;
      expect_near(cam->screen_to_world_point(screen), world, 2e-3f, std::string(c.name) + " round trip");

      // The ray through the screen point starts on the near plane and passes through the point.
      Ray ray = cam->screen_point_to_ray(glm::vec2(screen));
      EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);
      // Projecting onto the forward direction measures depth rather than straight distance. A ray
      // towards the side of a perspective view starts further than the near distance from the
      // camera, yet still on the near plane.
      EXPECT_NEAR(glm::dot(ray.origin - c.position, cam->transform().forward()), cam->near_clip_plane(), 1e-3f) << c.name;
      glm::vec3 to_point = world - ray.origin;
      // Taking away the part of the vector that runs along the ray leaves the part square to it,
      // whose length is the distance from the point to the line. This relies on the direction
      // having length one, as checked above.
      glm::vec3 off_line = to_point - ray.direction * glm::dot(to_point, ray.direction);
      EXPECT_LT(glm::length(off_line), 2e-3f) << c.name;
      if (c.orthographic) expect_near(ray.direction, cam->transform().forward(), 1e-5f, "orthographic rays are parallel");

      // The matrices a renderer would use agree with the screen mapping.
      glm::vec4 clip = cam->projection_matrix() * cam->world_to_camera_matrix() * glm::vec4(world, 1.0f);
      glm::vec3 viewport = cam->world_to_viewport_point(world);
      // Dividing by w gives -1 to 1 across the view, which is moved to 0 to 1: -1 becomes 0, 0
      // becomes 0.5. These fractions are of the camera's own rectangle, so the viewport in the
      // case plays no part here.
      EXPECT_NEAR((clip.x / clip.w + 1) * 0.5f, viewport.x, 1e-4f) << c.name;
      EXPECT_NEAR((clip.y / clip.w + 1) * 0.5f, viewport.y, 1e-4f) << c.name;
    }
  }
}

TEST_F(RenderTest, CameraAspectFollowsScreenSize) {
  Camera* cam = make_camera("cam", glm::vec3(0.0f));
  // The size changes after the camera was made, so an aspect worked out once at creation would
  // fail here.
  Screen::set_size(1920, 1080);
  EXPECT_NEAR(cam->aspect(), 1920.0f / 1080.0f, 1e-6f);
  expect_near(cam->world_to_screen_point({0, 0, 3}), {960, 540, 3}, 1e-3f, "centre of a landscape screen");
}

TEST_F(RenderTest, MainCameraIsTheFirstEnabledOneTaggedMainCamera) {
  EXPECT_EQ(Camera::main(), nullptr);
  // This untagged camera is made first, so a lookup that ignored the tag would return it instead.
  Camera* other = make_camera("other", glm::vec3(0.0f));
  Camera* first = make_camera("first", glm::vec3(0.0f));
  Camera* second = make_camera("second", glm::vec3(0.0f));
  first->object().set_tag("MainCamera");
  second->object().set_tag("MainCamera");
  EXPECT_EQ(Camera::main(), first);
  first->set_enabled(false);
  EXPECT_EQ(Camera::main(), second);
  // A camera drops out when its object is inactive as well as when the component itself is
  // disabled. With both tagged cameras out, the untagged one does not step in.
  second->object().set_active(false);
  EXPECT_EQ(Camera::main(), nullptr);
  first->set_enabled(true);
  EXPECT_EQ(Camera::main(), first);
  EXPECT_NE(other, nullptr);
}

TEST_F(RenderTest, SafeAreaStaysWithinTheScreen) {
  EXPECT_EQ(Screen::safe_area(), (Rect{0, 0, 1080, 1920}));
  Screen::set_safe_area({0, 60, 1080, 1780});
  EXPECT_EQ(Screen::safe_area(), (Rect{0, 60, 1080, 1780}));
  // The area is cut to the screen. Its left edge moves from -20 to 0 and its width drops to 1080,
  // while from y 100 only 1820 of the 5000 rows remain below 1920.
  Screen::set_safe_area({-20, 100, 2000, 5000});
  EXPECT_EQ(Screen::safe_area(), (Rect{0, 100, 1080, 1820}));
  // A new size drops the area that was set and goes back to the full screen. Cutting the old area
  // to fit would have given {0, 100, 720, 1180}.
  Screen::set_size(720, 1280);
  EXPECT_EQ(Screen::safe_area(), (Rect{0, 0, 720, 1280}));
}

struct VisibilityCase {
  const char* name;
  glm::vec3 position;
  glm::vec3 scale;
  int layer;
  bool visible;
};

TEST_F(RenderTest, RendererIsVisibleWhenItsBoundsTouchAnEnabledCamerasView) {
  Camera* cam = make_camera("cam", glm::vec3(0.0f));
  // Every bit but bit 5 is set, so the camera leaves out layer 5 and no other.
  cam->set_culling_mask(~(1u << 5));
  // At depth 10 the view ends at x 3.25, so the side cases are centred at 4.25. A box of width 1
  // starts at 3.75 and is out, while one of width 2.2 starts at 3.15 and reaches in.
  const float edge_x = 10.0f * std::tan(glm::radians(30.0f)) * (1080.0f / 1920.0f);
  const VisibilityCase cases[] = {
      {"in front", {0, 0, 10}, {1, 1, 1}, 0, true},
      {"behind", {0, 0, -10}, {1, 1, 1}, 0, false},
      {"beyond the far plane", {0, 0, 1100}, {1, 1, 1}, 0, false},
      {"nearer than the near plane", {0, 0, 0.1f}, {0.1f, 0.1f, 0.1f}, 0, false},
      {"just outside the side", {edge_x + 1.0f, 0, 10}, {1, 1, 1}, 0, false},
      {"reaching in from the side", {edge_x + 1.0f, 0, 10}, {2.2f, 1, 1}, 0, true},
      {"on a layer the camera leaves out", {0, 0, 10}, {1, 1, 1}, 5, false},
  };
  for (const VisibilityCase& c : cases) {
    Object* o = engine.create_object(c.name);
    o->transform().set_position(c.position);
    o->transform().set_local_scale(c.scale);
    o->set_layer(c.layer);
    auto* r = o->add_component<MeshRenderer>();
    // The answer is worked out on the spot from the cameras and the bounds, so no frame has to run
    // between placing the object and asking.
    EXPECT_EQ(r->visible_to_any_camera(), c.visible) << c.name;
  }
  Object* o = engine.create_object("disabled");
  o->transform().set_position({0, 0, 10});
  auto* r = o->add_component<MeshRenderer>();
  r->set_enabled(false);
  EXPECT_FALSE(r->visible_to_any_camera());
  r->set_enabled(true);
  cam->set_enabled(false);
  EXPECT_FALSE(r->visible_to_any_camera()) << "no enabled camera";
}

// Destroys its object once no camera sees it, as freed pieces do.
class DestroyWhenUnseen : public Component {
 public:
  int visible_calls = 0;
  int invisible_calls = 0;
  void on_became_visible() override { ++visible_calls; }
  void on_became_invisible() override {
    ++invisible_calls;
    // The object is destroyed from inside its own callback, so the visibility pass must cope with
    // a renderer going away while it is being handled.
    engine::destroy(&object());
  }
};

TEST_F(RenderTest, ObjectLeavingEveryViewGetsOneCallbackAndCanDestroyItself) {
  Camera* near_cam = make_camera("near", glm::vec3(0.0f));
  Camera* far_cam = make_camera("far", glm::vec3(0, 0, -50));
  Object* piece = engine.create_object("piece");
  piece->transform().set_position({0, 0, 10});
  auto* r = piece->add_component<MeshRenderer>();
  auto* watcher = piece->add_component<DestroyWhenUnseen>();
  Ref<Object> alive(piece);

  // Unlike visible_to_any_camera(), is_visible() reports what the last pass found, so it stays
  // false until a step has run even though the piece is in view.
  EXPECT_FALSE(r->is_visible()) << "nothing is rendered before the first frame";
  engine.step();
  EXPECT_TRUE(r->is_visible());
  EXPECT_EQ(watcher->visible_calls, 1);

  // Out of the near camera's view but still in the far one's: still visible.
  near_cam->transform().set_euler_angles({0, 180, 0});
  engine.step();
  EXPECT_TRUE(r->is_visible());
  EXPECT_EQ(watcher->invisible_calls, 0);

  // Falling below both views.
  piece->transform().set_position({0, -200, 10});
  engine.step();
  // Only the reference may be asked now. The renderer and the watcher went with the object, so
  // their pointers must not be used after this step.
  EXPECT_FALSE(alive.alive());
  EXPECT_NE(far_cam, nullptr);
}

namespace {
// Does the given thing when its renderer comes into view.
class ActWhenSeen : public Component {
 public:
  // The function runs later, inside engine.step(), so whatever it captures by reference has to
  // live until then.
  explicit ActWhenSeen(std::function<void()> act) : act_(std::move(act)) {}
  void on_became_visible() override { act_(); }

 private:
  std::function<void()> act_;
};
}  // namespace

// The second object stands at x 1, in view until the first one's callback turns the camera round.
// View matrices worked out once at the start of the pass would still count it as visible.
TEST_F(RenderTest, ACameraMovedByAVisibilityCallbackCountsForTheRenderersAfterIt) {
  Camera* cam = make_camera("cam", glm::vec3(0.0f));
  Object* first = engine.create_object("first");
  first->transform().set_position({0, 0, 10});
  first->add_component<MeshRenderer>();
  first->add_component<ActWhenSeen>([cam] { cam->transform().set_euler_angles({0, 180, 0}); });
  Object* second = engine.create_object("second");
  second->transform().set_position({1, 0, 10});
  auto* r = second->add_component<MeshRenderer>();
  engine.step();
  EXPECT_FALSE(r->is_visible()) << "the camera looked away before the second renderer was checked";
}

// Lifting the root changes the world position of objects the pass has not reached yet, both under
// the same parent and under another one. A world matrix kept from earlier in the pass would leave
// them visible.
TEST_F(RenderTest, AParentMovedByAVisibilityCallbackCountsForItsOtherChildren) {
  make_camera("cam", glm::vec3(0.0f));
  Object* root = engine.create_object("root");
  Object* left = root->create_child("left");
  Object* right = root->create_child("right");
  Object* first = left->create_child("first");
  Object* second = left->create_child("second");
  Object* third = right->create_child("third");
  for (Object* o : {first, second, third}) o->transform().set_local_position({0, 0, 10});
  first->add_component<MeshRenderer>();
  first->add_component<ActWhenSeen>([root] { root->transform().set_local_position({0, 500, 0}); });
  auto* r2 = second->add_component<MeshRenderer>();
  auto* r3 = third->add_component<MeshRenderer>();
  engine.step();
  EXPECT_FALSE(r2->is_visible()) << "a sibling under the lifted parents";
  EXPECT_FALSE(r3->is_visible()) << "a cousin under the lifted root";
  // The root must come back before another step runs. The first renderer then counts as visible in
  // both passes and its callback does not fire again. With a step in between it would go out of
  // view, come back, and lift the root once more.
  root->transform().set_local_position({0, 0, 0});
  engine.step();
  EXPECT_TRUE(r2->is_visible());
  EXPECT_TRUE(r3->is_visible());
}

// The callback adds to the list of renderers while the pass is walking it. The walk must survive
// the list growing, still reach the renderers that were there, and stop before the new one.
TEST_F(RenderTest, ARendererMadeByAVisibilityCallbackWaitsForTheNextPass) {
  make_camera("cam", glm::vec3(0.0f));
  auto seen_object = [&](const std::string& name, float x) {
    Object* o = engine.create_object(name);
    o->transform().set_position({x, 0, 10});
    return o;
  };
  Object* first = seen_object("first", 0);
  first->add_component<MeshRenderer>();
  MeshRenderer* made = nullptr;
  first->add_component<ActWhenSeen>([&] {
    // At x 2 and depth 10 the new renderer is well in view, so the only reason for it not to be
    // visible yet is that the pass left it out.
    if (!made) made = seen_object("made", 2)->add_component<MeshRenderer>();
  });
  auto* last = seen_object("last", -1)->add_component<MeshRenderer>();
  engine.step();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(last->is_visible()) << "the renderers after the callback are still checked";
  EXPECT_FALSE(made->is_visible()) << "a renderer made during the pass waits for the next one";
  engine.step();
  EXPECT_TRUE(made->is_visible());
}

// A pass that skips work when nothing has moved must still notice a renderer that was hidden and
// returns to the same place. Nothing is moved here, so coming back is the only change there is to
// notice.
TEST_F(RenderTest, HiddenRenderersAreSeenAgainOnceTheyOrTheirParentsComeBack) {
  make_camera("cam", glm::vec3(0.0f));
  Object* parent = engine.create_object("parent");
  Object* child = parent->create_child("child");
  child->transform().set_local_position({0, 0, 10});
  auto* r = child->add_component<MeshRenderer>();
  // Each way of hiding the renderer for a few quiet frames, then of showing it again.
  const std::pair<const char*, std::function<void(bool)>> ways[] = {
      {"its object", [&](bool shown) { child->set_active(shown); }},
      {"a parent", [&](bool shown) { parent->set_active(shown); }},
      {"the renderer", [&](bool shown) { r->set_enabled(shown); }},
  };
  engine.step();
  ASSERT_TRUE(r->is_visible());
  for (const auto& [what, show] : ways) {
    show(false);
    // Several frames without a change give any remembered result time to settle before the
    // renderer is shown again.
    engine.run_frames(3);
    EXPECT_FALSE(r->is_visible()) << what;
    show(true);
    engine.step();
    EXPECT_TRUE(r->is_visible()) << what;
  }
  // A renderer made after quiet frames is looked at in the next pass.
  engine.run_frames(3);
  Object* late = engine.create_object("late");
  late->transform().set_position({0, 0, 10});
  auto* lr = late->add_component<MeshRenderer>();
  engine.step();
  EXPECT_TRUE(lr->is_visible());
}

TEST_F(RenderTest, VisibilityFollowsParentsReparentingBoundsLayersAndCameraMasks) {
  Camera* cam = make_camera("cam", glm::vec3(0.0f));
  Object* holder = engine.create_object("holder");
  Object* away = engine.create_object("away");
  away->transform().set_position({0, 500, 10});
  Object* piece = holder->create_child("piece");
  piece->transform().set_local_position({0, 0, 10});
  auto* r = piece->add_component<MeshRenderer>();
  // The steps build on one another: each change is applied to the scene the previous step left
  // behind, so their order matters.
  struct Step {
    const char* what;
    std::function<void()> change;
    bool visible;
  };
  const std::vector<Step> steps = {
      {"seen", [] {}, true},
      {"parent moved away", [&] { holder->transform().set_local_position({0, 300, 0}); }, false},
      {"parent back", [&] { holder->transform().set_local_position({0, 0, 0}); }, true},
      {"parent scaled up", [&] { holder->transform().set_local_scale({1, 1, 200}); }, false},
      {"parent scale back", [&] { holder->transform().set_local_scale({1, 1, 1}); }, true},
      {"moved under a far parent", [&] { piece->set_parent(away, false); }, false},
      {"back under the holder", [&] { piece->set_parent(holder, false); }, true},
      {"bounds moved off", [&] { r->set_local_bounds(Bounds(glm::vec3(0, 400, 0), glm::vec3(1.0f))); }, false},
      {"bounds back", [&] { r->set_local_bounds(Bounds(glm::vec3(0.0f), glm::vec3(1.0f))); }, true},
      {"layer hidden by the mask", [&] { cam->set_culling_mask(~(1u << 5)); piece->set_layer(5); }, false},
      {"mask shows it again", [&] { cam->set_culling_mask(0xffffffffu); }, true},
      {"camera turned", [&] { cam->transform().set_euler_angles({0, 180, 0}); }, false},
  };
  // Both answers are checked after each change. The first comes from the pass and may rest on
  // remembered matrices, the second is worked out from the scene as it stands. If only the first
  // fails, a change did not reach what was remembered.
  for (const Step& step : steps) {
    step.change();
    engine.step();
    EXPECT_EQ(r->is_visible(), step.visible) << step.what;
    EXPECT_EQ(r->visible_to_any_camera(), step.visible) << step.what << ", worked out afresh";
  }
}

// The straightforward forms: every corner through the full matrix product.
TEST(RenderMath, BoxesAndViewsMatchTheCornerByCornerProductsExactly) {
  // A fixed seed gives the same numbers on each run, so the round named in a failure can be
  // repeated. Unsigned arithmetic wraps on overflow, which the generator relies on.
  unsigned seed = 11;
  auto next = [&seed](float lo, float hi) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat quickly, so 16 bits from higher up are used. The
    // first draw gives 34190, and 34190 / 65535 = 0.522, so next(-20, 20) returns about 0.87. Both
    // ends of the range can occur.
    return lo + (hi - lo) * static_cast<float>((seed >> 8) & 0xffff) / 65535.0f;
  };
  Engine engine;
  Object* parent = engine.create_object("parent");
  Object* child = parent->create_child("child");
  Object* leaf = child->create_child("leaf");
  const glm::mat4 projection = glm::perspective(glm::radians(60.0f), 0.5625f, 0.3f, 1000.0f);
  for (int round = 0; round < 200; ++round) {
    glm::mat4 expected_world(1.0f);
    for (Object* o : {parent, child, leaf}) {
      Transform& t = o->transform();
      t.set_local_position({next(-20, 20), next(-20, 20), next(-20, 20)});
      t.set_local_rotation(glm::quat(next(-1, 1), next(-1, 1), next(-1, 1), next(-1, 1)));
      // The scale stays at 0.1 or more because the world matrix is inverted further down, and a
      // scale of zero would leave it without an inverse.
      t.set_local_scale({next(0.1f, 3), next(0.1f, 3), next(0.1f, 3)});
    }
    for (Object* o = leaf; o; o = o->parent()) {
      const Transform& t = o->transform();
      // The values are read back from the transform rather than kept from the draws, so the
      // comparison holds whatever order the quaternion's arguments were drawn in.
      glm::mat4 local = glm::scale(glm::translate(glm::mat4(1.0f), t.local_position()) * glm::mat4_cast(t.local_rotation()),
                                   t.local_scale());
      // The product is built from the leaf upwards as parent * (child * leaf). Floating point
      // products depend on how they are grouped, and the comparison below is exact, so grouping
      // them the other way could fail in the last digits.
      expected_world = o == leaf ? local : local * expected_world;
    }
    const glm::mat4 world = leaf->transform().local_to_world();
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) ASSERT_EQ(world[c][r], expected_world[c][r]) << "round " << round;

    const Bounds box(glm::vec3(next(-5, 5), next(-5, 5), next(-5, 5)), glm::vec3(next(0, 4), next(0, 4), next(0, 4)));
    // Starting from the opposite extremes lets the first corner replace both. It has to be
    // lowest(), since min() for floats is the smallest positive value and would be wrong for boxes
    // on the negative side.
    glm::vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (const glm::vec3& corner : box.corners()) {
      const glm::vec3 w(world * glm::vec4(corner, 1.0f));
      lo = glm::min(lo, w);
      hi = glm::max(hi, w);
    }
    const Bounds moved = box.transformed(world);
    ASSERT_EQ(moved.center, (lo + hi) * 0.5f) << "round " << round;
    ASSERT_EQ(moved.extents, (hi - lo) * 0.5f) << "round " << round;

    // The leaf's matrix doubles as a camera pose here, which gives views from random places and
    // angles, with scaling as well.
    const glm::mat4 view_projection = projection * glm::inverse(world);
    const Bounds seen(glm::vec3(next(-50, 50), next(-50, 50), next(-50, 50)), glm::vec3(next(0, 10), next(0, 10), next(0, 10)));
    bool inside = true;
    for (int axis = 0; axis < 3 && inside; ++axis) {
      // The box is out when its eight corners lie beyond the same side of the view. A corner
      // exactly on the side counts as in. With x 0 and w -2 neither flag is cleared, so a box
      // wholly behind the camera is out. A box that passes different corners by different sides
      // still counts as in view.
      bool all_low = true, all_high = true;
      for (const glm::vec3& corner : seen.corners()) {
        const glm::vec4 clip = view_projection * glm::vec4(corner, 1.0f);
        if (clip[axis] >= -clip.w) all_low = false;
        if (clip[axis] <= clip.w) all_high = false;
      }
      inside = !all_low && !all_high;
    }
    ASSERT_EQ(Camera::in_view(view_projection, seen), inside) << "round " << round;
  }
}

TEST_F(RenderTest, MaterialInstanceIsACopyAndSharedMaterialIsShared) {
  auto soap = std::make_shared<Material>("Soap", "Standard");
  soap->set_color("_Color", colors::red);
  soap->set_float("_Shininess", 0.4f);
  soap->set_color("_SpecColor", colors::gray);

  Object* a = engine.create_object("a");
  Object* b = engine.create_object("b");
  auto* ra = a->add_component<MeshRenderer>();
  auto* rb = b->add_component<MeshRenderer>();
  ra->set_shared_material(soap);
  rb->set_shared_material(soap);

  // A change to the shared material shows on both.
  rb->shared_material()->set_float("_Shininess", 0.7f);
  EXPECT_FLOAT_EQ(ra->shared_material()->get_float("_Shininess"), 0.7f);

  // The instance is a copy: changing it leaves the shared one alone.
  std::shared_ptr<Material> own = ra->material();
  // The first call to material() copies the shared material and puts the copy in this renderer's
  // place for it. That is why shared_material() on the same renderer reads blue further down while
  // the other renderer keeps red.
  EXPECT_EQ(own->name(), "Soap (Instance)");
  EXPECT_EQ(ra->material(), own) << "one instance per renderer";
  own->set_color(colors::blue);
  EXPECT_EQ(soap->color(), colors::red);
  EXPECT_EQ(rb->shared_material()->color(), colors::red);
  EXPECT_EQ(ra->shared_material()->color(), colors::blue);
  // The copy was taken after the shared value went from 0.4 to 0.7, so it carries 0.7.
  EXPECT_FLOAT_EQ(own->get_float("_Shininess"), 0.7f);

  Material copy(*soap);
  copy.set_color("_SpecColor", colors::white);
  EXPECT_EQ(soap->get_color("_SpecColor"), colors::gray);

  // Properties that are not there read as zero / transparent black / no texture.
  EXPECT_FALSE(copy.has_property("_MainTex"));
  EXPECT_EQ(copy.main_texture(), nullptr);
  EXPECT_EQ(copy.get_color("_EmissionColor"), colors::clear);
  EXPECT_EQ(copy.get_float("_Color"), 0.0f) << "a colour is no float";
  auto tex = std::make_shared<Texture>();
  tex->name = "bubbles";
  copy.set_main_texture(tex);
  EXPECT_EQ(copy.main_texture()->name, "bubbles");
}

TEST_F(RenderTest, ParticleSystemPlaysOnActivationAndRunsOut) {
  Object* confetti = engine.create_object("Confetti");
  Object* effect = confetti->create_child("effect");
  // The object is inactive while its systems are added and set up. Playing starts on activation,
  // so the duration, lifetime and loop are in place before the first frame.
  effect->set_active(false);
  auto* ps = effect->add_component<ParticleSystem>();
  auto* sparks = effect->create_child("sparks")->add_component<ParticleSystem>();
  ps->set_duration(1.0f);
  ps->set_start_lifetime(0.5f);
  sparks->set_loop(true);
  EXPECT_FALSE(ps->is_playing());

  effect->set_active(true);
  EXPECT_TRUE(ps->is_playing());
  EXPECT_TRUE(sparks->is_playing());
  engine.run_frames(50);  // 1 s: no longer emitting, particles still alive
  EXPECT_TRUE(ps->is_playing());
  EXPECT_FALSE(ps->is_emitting());
  // Emission ends at 1 s and a particle born at the very end lives another 0.5 s, so the system is
  // finished at 1.5 s, which is 75 frames.
  engine.run_frames(25);
  EXPECT_FALSE(ps->is_playing());
  EXPECT_TRUE(sparks->is_playing()) << "a looping system plays until stopped";

  ps->play();
  // The first play was the one started by activation, the second is the call above.
  EXPECT_EQ(ps->play_count(), 2);
  ps->emit(12);
  EXPECT_EQ(ps->emitted_count(), 12);
  ps->stop();  // with its children
  EXPECT_TRUE(ps->is_stopped());
  EXPECT_TRUE(sparks->is_stopped());
  ps->set_start_color(MinMaxGradient(colors::red, colors::yellow));
  EXPECT_TRUE(ps->start_color().two_colors);
  ps->set_trigger_collider(0, confetti);
  EXPECT_EQ(ps->trigger_collider(0), confetti);
  // A slot that was not filled reads as null, even past the last one set.
  EXPECT_EQ(ps->trigger_collider(3), nullptr);
}

}  // namespace

// Renderers deleted in batches leave the list of every renderer in creation order, including
// one deleted after the places before it were closed up.
TEST_F(RenderTest, TheRendererListKeepsCreationOrderWhileRenderersComeAndGo) {
  make_camera("cam", glm::vec3(0.0f));
  std::vector<Object*> objects;
  std::vector<Renderer*> made;
  // Objects are added in number order, so objects[i] and made[i] both belong to "r" followed by i,
  // and the calls below rely on that.
  auto add = [&](int i) {
    Object* o = engine.create_object("r" + std::to_string(i));
    o->transform().set_position({0, 0, 10});
    objects.push_back(o);
    made.push_back(o->add_component<MeshRenderer>());
  };
  // Pointers of deleted renderers stay in made but are only compared, and names are read from the
  // renderers still listed.
  auto listed = [&] {
    std::vector<std::string> names;
    for (Renderer* r : Renderer::all_renderers())
      if (std::find(made.begin(), made.end(), r) != made.end()) names.push_back(r->object().name());
    return names;
  };
  for (int i = 0; i < 6; ++i) add(i);
  engine.step();
  engine.destroy(objects[1]);
  engine.destroy(objects[3]);
  engine.step();
  EXPECT_EQ(listed(), (std::vector<std::string>{"r0", "r2", "r4", "r5"}));
  add(6);
  // After r1 and r3 went, r4 moved from place 4 to place 2. Place 4 now holds r6, so removing by
  // the old place would take out the wrong renderer.
  engine.destroy(objects[4]);
  engine.step();
  EXPECT_EQ(listed(), (std::vector<std::string>{"r0", "r2", "r5", "r6"}));
  EXPECT_TRUE(made[6]->is_visible()) << "a renderer made after the deletions is rendered";
  // This batch takes the first and the last of the list together, the two ends where closing up is
  // easiest to get wrong.
  engine.destroy(objects[0]);
  engine.destroy(objects[6]);
  engine.step();
  EXPECT_EQ(listed(), (std::vector<std::string>{"r2", "r5"}));
}
