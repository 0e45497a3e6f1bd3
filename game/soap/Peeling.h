#pragma once
// Peeling bars: eight peel strips instead of six layers. Each strip (`Peeling`) is a chain of
// segments (`Bone`) under an object named "Bone", from the root to the free tip; the blade
// touches them from the tip toward the root, the strip bends away from the bar as its peeled
// share grows, and when the segment next to the root is reached the strip comes off, falls and
// disappears. After the eighth strip the bar is finished and the level end runs.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/audio/audio_source.h"
#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/physics/physics.h"
#include "game/GameEvents.h"
#include "game/soap/Bone.h"

class HandleCuttedSoap;
class TouchHandler;
class Bone;

class Peeling : public engine::Component {
 public:
  // Raised every physics step with the strip's peeled fraction (0 to 1).
  static inline engine::Event<float>& OnPeeled = game_events::peeling::OnPeeled;

  // ---- fields, in the game's declaration order ("template" = set with the bar template) ---
  std::vector<engine::Ref<engine::Object>> bone_list;  // template: the tip; completed at start
  float speed = 1;                                     // template
  glm::vec3 boxCollider_Center{0.0f};                  // template
  glm::vec3 boxCollider_Size{1.0f};                    // template
  float Random = 0;                                    // template: largest bend (degrees)
  float collider_value = 0;                            // template: peeled amount per segment
  float fluid_speed = 1, fluid_range = 0;              // template
  int fluid_type = 0;                                  // template
  float percent = 0;
  float target_percent = 0;
  float total_percent = 0;
  bool finish = false;
  bool layer_done = false;  // stays false
  float target_rotx = 0, target_roty = 0, target_rotz = 0;  // template
  float rotx = 0, roty = 0, rotz = 0;
  int inverse = 1;   // template
  int soap_dir = 1;  // template
  float knife_pos = 0;  // not read
  engine::Ref<engine::Object> Plane;  // template: the strip's height plane
  engine::Ref<engine::Object> Soap;   // the bar (the strip's grandparent)
  engine::Ref<engine::Object> knife;  // "KNIFE2"
  float time = 0;
  float rot_speed = 1;  // template
  engine::Ref<HandleCuttedSoap> handleCuttedSoap;     // template
  engine::Ref<engine::AudioSource> peelingAudio;      // template (else the shared state's)
  std::vector<std::string> remark_string;
  float last_hitpoint = 0;  // not read

  // Every strip has at least this many segments; segments past index 33 do not bend.
  static constexpr int kMinSegments = 30;
  static constexpr int kBendingSegments = 34;
  static constexpr int kBoneLayer = 11;
  // How far the shown peel may trail the peeled amount before the sound and effect pause.
  static constexpr float kSoundLead = 0.03f;
  // Seconds after coming off until a strip is destroyed.
  static constexpr float kDestroyDelay = 5.0f;

  Peeling();

  void start() override;
  void update() override;
  void fixed_update() override;

  void DestroyObj();
  void SetKnifePos();
  void Xrotation();
  void Zrotation();
  void Remark();
  void Audioplay();
  void AudioPause();
  void FadeInSound();

  // The bend of segment i (from the tip, 0-based) for the strip's `percent`, in degrees with
  // the sign of `inverse`; 0 for segments that do not bend.
  float bend_of(int i) const;
  // k(i) of the bend table: how many segments' worth of peel segment i waits for.
  static float bend_offset(int i);
  int segment_count() const { return static_cast<int>(bone_list.size()); }

 private:
  void configure_segment(engine::Object& segment);
  void bend(bool about_x);
  TouchHandler* touch_handler() const;
  engine::AudioSource* audio() const;
};
