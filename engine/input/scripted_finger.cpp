/*
 * Builds a queue of whole input frames from chained gestures and plays one back per poll. Gestures
 * edit planned_, the state at the end of the script, and push copies of it; poll moves the front
 * frame into state_, which is what the input step sees. Longer gestures are chains of down,
 * move_to and up.
 */
#include "engine/input/scripted_finger.h"

#include <algorithm>

#include "engine/render/camera.h"
#include "engine/ui/rect_transform.h"

namespace engine {

ScriptedFinger::Frame& ScriptedFinger::push() {
  queue_.push_back(planned_);
  return queue_.back();
}

ScriptedFinger& ScriptedFinger::down(glm::vec2 at) {
  if (planned_.down) up();  // a new touch needs a lifted finger first
  planned_.down = true;
  planned_.position = at;
  push();
  return *this;
}

// From (0, 0) to (10, 0) in 4 frames queues x = 2.5, 5, 7.5 and 10. A count below one is taken as
// one.
ScriptedFinger& ScriptedFinger::move_to(glm::vec2 to, int frames) {
  frames = std::max(1, frames);
  const glm::vec2 from = planned_.position;
  for (int i = 1; i <= frames; ++i) {
    planned_.position = from + (to - from) * (static_cast<float>(i) / static_cast<float>(frames));
    push();
  }
  // Sets the exact end point, so rounding in the last step does not carry into the next gesture.
  planned_.position = to;
  return *this;
}

ScriptedFinger& ScriptedFinger::hold(int frames) {
  for (int i = 0; i < frames; ++i) push();
  return *this;
}

ScriptedFinger& ScriptedFinger::up() {
  planned_.down = false;
  push();
  return *this;
}

ScriptedFinger& ScriptedFinger::wait(int frames) { return hold(frames); }

ScriptedFinger& ScriptedFinger::tap(glm::vec2 at) { return down(at).up(); }

// An object without a RectTransform is tapped at the x and y of its transform position, taken as
// pixels.
ScriptedFinger& ScriptedFinger::tap_on(const Object& ui_element) {
  const RectTransform* r = ui_element.get_component<RectTransform>();
  return tap(r ? r->screen_rect().center() : glm::vec2(ui_element.transform().position()));
}

ScriptedFinger& ScriptedFinger::drag(glm::vec2 from, glm::vec2 to, int frames) { return down(from).move_to(to, frames).up(); }

ScriptedFinger& ScriptedFinger::cut_stroke(glm::vec2 start, float distance, int frames_each_way) {
  return down(start).move_to(start - glm::vec2(distance, 0.0f), frames_each_way).move_to(start, frames_each_way).up();
}

ScriptedFinger& ScriptedFinger::key_down(Key key) {
  if (std::find(planned_.keys.begin(), planned_.keys.end(), key) == planned_.keys.end()) planned_.keys.push_back(key);
  push();
  return *this;
}

ScriptedFinger& ScriptedFinger::key_up(Key key) {
  std::erase(planned_.keys, key);
  push();
  return *this;
}

ScriptedFinger& ScriptedFinger::press_key(Key key) { return key_down(key).key_up(key); }

// Planning resumes from the last polled state, since the dropped frames were never seen.
void ScriptedFinger::clear() {
  queue_.clear();
  planned_ = state_;
}

glm::vec2 ScriptedFinger::screen_point(const Camera& camera, glm::vec3 world) {
  return glm::vec2(camera.world_to_screen_point(world));
}

// The finger's id is always 0, so held frames in a row read as one continuing touch.
void ScriptedFinger::poll(InputSnapshot& out) {
  if (!queue_.empty()) {
    state_ = queue_.front();
    queue_.pop_front();
  }
  if (state_.down) out.fingers.push_back({0, state_.position});
  out.keys = state_.keys;
}

}  // namespace engine
