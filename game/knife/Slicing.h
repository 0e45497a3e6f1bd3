#pragma once
// The blade of the knife "KNIFE2" (its first child). Every frame it works out the direction
// in which it moves and cuts only while it moves toward negative x. Its trigger frees the
// pieces of the current layers, counts them, fills the progress bars and decides when a layer
// is done; it also collects keys and coins, touches peel segments, plays the cutting sounds
// and short vibration pulses, and shows a praise word when a layer is done.
//
// Trigger contacts reach the blade from its own collider and from the colliders of its two
// sweeper objects (children of the blade, moved by the blade's kinematic body).
//
// Also here: `Key`, the pickup component of keys and coins, and `PrizeCollection`, the icon
// that flies from a picked-up key or coin to its place on the heads-up display.
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/audio/audio_source.h"
#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/ui/graphic.h"
#include "game/GameEvents.h"

class TouchHandler;

class Slicing : public engine::Component {
 public:
  // Raised when the last layer's step has been taken.
  static inline engine::Event<>& OnLevelCompleted = game_events::slicing::OnLevelCompleted;
  // Raised with each cut piece outside bonus levels, and with each coin taken on a bonus level
  // while the bubble feature is active.
  static inline engine::Event<engine::Object*>& OnCut = game_events::slicing::OnCut;
  // Raised with each peel segment touched while cutting.
  static inline engine::Event<engine::Object*>& OnPeel = game_events::slicing::OnPeel;

  // The praise words (localization keys) the blade shows when a layer is done.
  static const std::vector<std::string>& praise_keys();
  // Seconds between the last layer's target and its layer and level steps.
  static constexpr float kLastLayerDelay = 0.75f;
  // Length of one vibration pulse of the cutting blade.
  static constexpr float kVibrationSeconds = 0.075f;

  // ---- fields, in the game's declaration order ("scene" = set with the scene) -----------
  glm::vec3 _prevPos{0.0f};
  glm::vec3 _pos{0.0f};
  bool is_slicing = false;
  engine::Ref<engine::Object> parent;  // scene: the knife (with TouchHandler)
  glm::vec3 force{0.0f};               // velocity given to the last cut piece
  float yForce = 0;
  engine::Ref<engine::Image> img_progressBar_old;  // scene
  engine::Ref<engine::Image> img_progressBar_new;  // scene
  engine::Ref<engine::Text> txt_progress;          // scene: not used
  bool isVibrating = false;
  bool isSweeping = false;  // not used
  bool isCutting = false;   // not used
  std::vector<engine::Ref<engine::AudioSource>> audioSource;  // scene: the first five are used
  engine::Ref<engine::AudioSource> key_collect;               // scene
  engine::Ref<engine::AudioSource> coin_collect;              // scene
  engine::Ref<engine::AudioSource> sweep;                     // scene: not used
  engine::Ref<engine::AudioSource> glitteringAudio;           // scene
  engine::Ref<engine::Object> kinfe_model;                    // scene: turns between cutting and rest
  engine::Ref<engine::Object> sweeper_keeper;                 // scene: the resting collider object
  engine::Ref<engine::Object> sweeper_striker;                // scene: the cutting collider object
  std::vector<engine::Ref<engine::Object>> img_key;           // scene: the three key icons
  engine::Ref<engine::Object> coin_img;                       // scene: target of flying coins
  std::vector<std::string> remark_string;
  engine::Ref<engine::Text> remark_txt;  // scene
  glm::quat targetRot{1.0f, 0.0f, 0.0f, 0.0f};
  int tempCutCount = 0;  // not used

  Slicing();

  void start() override;
  void update() override;
  void on_trigger_enter(engine::Collider& other) override;

  // (_pos - _prevPos) normalised; zero when the blade moved 1e-5 or less.
  glm::vec3 MoveDirection() const;

  // Show or hide key icon 0 to 2; other indexes are refused with a warning.
  void ActivateKey(int index);
  void DeActivateKey(int index);

  void Remark();
  void Audioplay();
  void AudioPause();
  void VibrateStart();
  void VibrateStop();
  void ResetResistance();
  // The layer step: the next layer of the current bar (run by name after the last layer).
  void ChangeLevel();
  // The level step after the last layer: raises OnLevelCompleted, sets isLevelDone.
  void AutoCutKnifeResetPos();

  // Rest and cutting rotations of the knife model (Euler degrees).
  static constexpr glm::vec3 kRestEuler{0.0f, 90.0f, -17.0f};
  static constexpr glm::vec3 kCuttingEuler{0.0f, 90.0f, 0.0f};

 private:
  engine::Routine Vibrate();
  TouchHandler* touch_handler() const;
  void set_model_rotation(glm::vec3 euler, bool smooth);
  void add_progress(float amount);
  void cut_piece(engine::Object& piece);
  void collect_key(engine::Object& pickup);
  void collect_coin(engine::Object& pickup);
};

// The blade of the scene's knife "KNIFE2", or null.
Slicing* find_blade();
