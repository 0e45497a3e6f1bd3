#pragma once
// The knife controller on the scene object "KNIFE2": moves the knife with the finger (pointer
// callbacks on the knife's collider), returns it home when the finger lifts, advances the bar
// to its next layer when a layer is done, and spawns the soap bars: the first one when the
// scene starts, then, every frame, the bar of the kind the level-end controller asks for
// through the go-to requests of the shared state.
//
// Bars come from asset bundles under the streaming assets ("AssetBundles/<name in lower
// case>"), through the static loader AssetBundleManager (game/bundles/); AssetBundlesManager
// re-binds the shaders of loaded bars.
//
// The level-end controller's objects the knife controller shows and hides are read from the
// level-end controller when the scene hands one over, else from `gameManagerObjects`.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/audio/audio_source.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/physics/physics.h"
#include "engine/render/material.h"
#include "engine/render/ray.h"
#include "engine/ui/graphic.h"

class GameManager;

class TouchHandler : public engine::Component {
 public:
  // Largest soap number of the regular bars.
  static constexpr int kLastSoapNumber = 119;
  // Regular knives per family.
  static constexpr int kRegularKnives = 9;
  // Squared distance under which the knife stands at its home point.
  static constexpr float kAtHomeSquared = 9.99999944e-11f;
  // Template of the small bar that stands in for a bar whose bundle is missing (the scene
  // registers it).
  static constexpr const char* kPlaceholderBar = "SoapPlaceholder";

  // The level-end controller's objects that the knife controller reads, set with the scene.
  struct GameManagerObjects {
    engine::Ref<engine::Object> glitterBonusPanelSimple;
    engine::Ref<engine::Object> soapEditorBtn;
    engine::Ref<engine::Object> soapEditPanle;
    engine::Ref<engine::Object> thingsToHide;
  };

  // ---- fields, in the game's declaration order ("scene" = set with the scene) -----------
  float deltaZ = 0, deltaY = 0;  // not read
  bool goToStartPos = false;     // not read
  glm::vec3 startPos{0.0f};
  engine::Ref<engine::Text> txt_layer;  // not read
  engine::Ref<engine::Text> txt_level;  // scene: the level caption
  engine::Ref<engine::Object> NativeCampaigne, gObj;  // not read
  glm::vec4 objPlane{0.0f};       // not read
  glm::vec3 mouseOffset{0.0f};    // not read
  engine::Ref<engine::Object> defaultObj;  // not read
  std::vector<engine::Ref<engine::Object>> soap;  // not read
  engine::Ref<engine::Object> background;  // scene: the table, its material changes per bar
  std::vector<std::shared_ptr<engine::Material>> mats;  // scene: six background materials
  int backgrnd_mat_counter = 0;
  engine::Ref<engine::Object> tutorial_panel, tutorial_txt;  // scene
  bool isTutorial = false;
  glm::vec3 diff{0.0f};  // not read
  std::shared_ptr<engine::Material> mat_gold;  // scene: background of bonus bars
  engine::Ref<engine::AudioSource> audioSource;  // scene
  glm::vec3 screenPoint{0.0f};
  glm::vec3 offset{0.0f};
  engine::Ref<engine::Object> knife_model;  // scene: child N - 1 is knife model N
  engine::Ref<engine::Object> btn_moreApps, btn_moreAppsLeftHand;        // scene
  engine::Ref<engine::Object> btn_selectKnife, btn_selectKnifeLeftHand;  // scene: child 2 is the badge
  engine::Ref<engine::Object> btn_skipLevel;                             // scene
  engine::Ref<engine::Object> btn_openSoapEditor;                        // scene
  bool hideUI_btns = false;
  engine::Ref<GameManager> gameManager;  // scene: the level-end controller
  bool wasLoadedInStart = false;
  engine::Ref<engine::Object> col1, col2;  // scene: col2 is the blade
  engine::Ref<engine::Object> spawned_key;
  glm::vec2 touchPoint_ScreenPosition{0.0f};
  bool isNativeCampaignTouch = false;
  glm::vec3 layerPos{0.0f};
  glm::vec3 targetpos{0.0f};
  bool lerp = false;
  bool onDown = false, onUp = false;
  float posY = 0, holdToCut_x = 0;
  bool change_layer = true;
  glm::vec3 temptargetpos{0.0f};
  engine::Ref<engine::Object> icon_giftBox, btn_setting, keysUi, progressPanel;  // scene
  bool wasIconGiftBoxActiveSelf = false;
  std::string levelName;

  GameManagerObjects gameManagerObjects;

  TouchHandler();

  void start() override;
  void update() override;
  void on_pointer_down() override;
  void on_pointer_drag() override;
  void on_pointer_up() override;

  // The bar moves to its next layer.
  void LayerDone();
  void ResetPos();
  void CheckButtons();
  bool IsBubbleTouched() const;
  // Hold-to-cut flags (that mode is off).
  void OnPointerDown();
  void OnPointerUp();
  void OnColliderEnter(engine::Collider& col);
  engine::Ray GenerateMouseRay() const;
  bool IsPointerOverUIObject() const;
  void OpenGlitterLevel();
  void SetGlitterLevel();
  void GlitterSet();

  // The bar template names of the level kinds.
  static std::string RegularBarName(int soap_number);
  static std::string BonusBarName(int n);
  static std::string PeelingBarName(int n);
  static std::string GlitterBarName(int n);

 private:
  // Spawns a bar at the origin and makes it the current bar; the debug line (when given)
  // precedes the native-campaign request. Null when the bar could not be loaded.
  engine::Object* SpawnBar(const std::string& name, const char* debugLine);
  void PrepareTableForNewBar();
  void ShowLevelObjects();
  void HandButtons();
  void KnifeStoreBadge();
  void LeftHandMirror(engine::Object& bar);
  void PlaceKey(engine::Object& bar);
  void SetBackground(const std::shared_ptr<engine::Material>& material);
  void SpawnRegularFromSpawner();
  void SpawnPeelingFromSpawner();
  void SpawnBonusFromSpawner();
  void GoHome();
  bool GlitterPanelActive() const;
  // The level-end controller's objects, from the controller when there is one.
  GameManagerObjects LevelEndObjects() const;
  bool PointerOverUi() const;
  // A soap number outside 1 to 119 goes back to 1 (stored).
  static int CheckedSoapNumber();
};
