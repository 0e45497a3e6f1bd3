#pragma once
// Input: the state of the finger (pointer and touches) and of the keys in this frame, read
// from a driver in the input step of each frame. The driver is a scripted finger in tests and
// the autoplay, or a window later. After reading the driver, the input step sends pointer
// events to the interface (through the event system) and then to the collider under the
// pointer (through a camera ray): on_pointer_down when pressed on it, on_pointer_drag every
// later frame while held, on_pointer_up when released, wherever the finger then is. Like a
// message by name, every component of the (active) object hears them, enabled or not.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/handle.h"
#include "engine/input/installed_system.h"
#include "engine/render/ray.h"

namespace engine {

class Object;

enum class Key {
  None,
  Escape,  // the phone's back key
  Return,
  Space,
  Backspace,
  Tab,
  LeftArrow,
  RightArrow,
  UpArrow,
  DownArrow,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  Count
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int finger_id = 0;
  glm::vec2 position{0.0f};
  glm::vec2 delta_position{0.0f};
  TouchPhase phase = TouchPhase::Began;
};

// What a driver reports for one frame: the fingers on the screen now (the first one is the
// pointer) and the keys held now.
struct InputSnapshot {
  struct Finger {
    int id = 0;
    glm::vec2 position{0.0f};
  };
  std::vector<Finger> fingers;
  std::vector<Key> keys;
};

class InputDriver {
 public:
  virtual ~InputDriver() = default;
  // Fills in this frame's state; called once at the start of every frame.
  virtual void poll(InputSnapshot& out) = 0;
};

// The collider a ray hits first, as the physics layer finds it.
struct PointerHit {
  Object* object = nullptr;  // the object whose collider was hit: it gets the pointer callbacks
  glm::vec3 point{0.0f};
  float distance = 0;
};

// How pointer events find colliders: the physics layer implements it.
class PointerRaycaster {
 public:
  virtual ~PointerRaycaster() = default;
  virtual std::optional<PointerHit> raycast(const Ray& ray, float max_distance, std::uint32_t layer_mask) = 0;
};

class Input {
 public:
  // The layer that pointer ray casts leave out.
  static constexpr int kIgnoreRaycastLayer = 2;

  // Sets the driver of the running engine (installing the input step on first use).
  static void set_driver(std::shared_ptr<InputDriver> driver);
  static InputDriver* driver();
  // How pointer rays find colliders; the physics world unless set.
  static void set_pointer_raycaster(std::shared_ptr<PointerRaycaster> raycaster);
  static PointerRaycaster* pointer_raycaster();
  // When set, a press that lands on an interface element does not reach the collider behind
  // it. Off by default: game code that cares asks the event system itself.
  static void set_ui_blocks_colliders(bool blocks);
  static bool ui_blocks_colliders();

  // The pointer (mouse button 0 is the first finger).
  static bool get_mouse_button(int button);
  static bool get_mouse_button_down(int button);
  static bool get_mouse_button_up(int button);
  // Last known pointer position in pixels (z is 0); stays where the finger lifted.
  static glm::vec3 mouse_position();
  static bool pointer_present();

  static int touch_count();
  // Touch i of this frame; a default touch for a bad index.
  static Touch get_touch(int index);

  static bool get_key(Key key);
  static bool get_key_down(Key key);
  static bool get_key_up(Key key);
  static bool any_key();
  static bool any_key_down();
  // The hardware back key went down in this frame.
  static bool back_key_down() { return get_key_down(Key::Escape); }

  // The object that the pointer pressed on and that gets drag and release callbacks.
  static Object* pointer_target();
};

// The input step of the frame: reads the driver, then sends the pointer events.
class InputSystem : public InstalledSystem {
 public:
  void on_input() override;

 protected:
  void on_engine_shutdown() override;

 private:
  friend class Input;
  void read_driver();
  void dispatch_to_colliders();
  Object* collider_under_pointer() const;

  std::shared_ptr<InputDriver> driver_;
  std::shared_ptr<PointerRaycaster> raycaster_;
  bool ui_blocks_colliders_ = false;
  // This frame's state.
  std::vector<Touch> touches_;
  glm::vec2 pointer_position_{0.0f};
  bool pointer_held_ = false;
  bool pointer_down_ = false;
  bool pointer_up_ = false;
  std::vector<bool> keys_held_ = std::vector<bool>(static_cast<std::size_t>(Key::Count), false);
  std::vector<bool> keys_down_ = std::vector<bool>(static_cast<std::size_t>(Key::Count), false);
  std::vector<bool> keys_up_ = std::vector<bool>(static_cast<std::size_t>(Key::Count), false);
  Ref<Object> pointer_target_;
  std::vector<InputSnapshot::Finger> previous_fingers_;
};

}  // namespace engine
