#pragma once
// A finger that follows a script: a queue of frames built from gestures (touch down, move
// over some frames, lift, press a key). Each frame of the engine takes the next queued frame;
// once the queue is empty the finger stays as it was left (down or up) and keys stay held.
#include <deque>
#include <vector>

#include <glm/glm.hpp>

#include "engine/input/input.h"

namespace engine {

class Camera;

class ScriptedFinger : public InputDriver {
 public:
  // One frame with the finger touching at the point.
  ScriptedFinger& down(glm::vec2 at);
  // Held frames along a straight line, reaching the point on the last one (at least one frame).
  ScriptedFinger& move_to(glm::vec2 to, int frames);
  // Frames held where the finger is.
  ScriptedFinger& hold(int frames = 1);
  // One frame with the finger lifted.
  ScriptedFinger& up();
  // Frames with no change.
  ScriptedFinger& wait(int frames = 1);
  // Down, then up on the next frame.
  ScriptedFinger& tap(glm::vec2 at);
  // A tap in the middle of an interface element's screen rectangle.
  ScriptedFinger& tap_on(const Object& ui_element);
  // Down at one point, along a line to another, up.
  ScriptedFinger& drag(glm::vec2 from, glm::vec2 to, int frames);
  // The way a player cuts: down at the start, a stroke toward negative x by the distance (in
  // pixels) over some frames, back to the start over as many, then up.
  ScriptedFinger& cut_stroke(glm::vec2 start, float distance, int frames_each_way);

  ScriptedFinger& key_down(Key key);
  ScriptedFinger& key_up(Key key);
  // Down for one frame, released on the next.
  ScriptedFinger& press_key(Key key);
  // The back key, pressed once.
  ScriptedFinger& press_back() { return press_key(Key::Escape); }

  bool idle() const { return queue_.empty(); }
  int pending_frames() const { return static_cast<int>(queue_.size()); }
  void clear();
  // The state of the last frame polled.
  bool is_down() const { return state_.down; }
  glm::vec2 position() const { return state_.position; }

  // The screen point of a world point through a camera, for aiming the finger.
  static glm::vec2 screen_point(const Camera& camera, glm::vec3 world);

  void poll(InputSnapshot& out) override;

 private:
  struct Frame {
    bool down = false;
    glm::vec2 position{0.0f};
    std::vector<Key> keys;
  };
  Frame& push();
  Frame planned_;  // state after the last queued frame
  Frame state_;    // state of the last polled frame
  std::deque<Frame> queue_;
};

}  // namespace engine
