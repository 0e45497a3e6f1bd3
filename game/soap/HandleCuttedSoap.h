#pragma once
// The soap bar: the component of every bar template. It prepares the bar for cutting, moves it
// from one layer to the next when a layer is done, turns a finished peeling bar and starts the
// level end after the sixth layer.
//
// A bar has six layers stacked from the top; the children of each layer object are its pieces
// (the first layer has one more child, its top gloss, which is no piece), and each layer has a
// plane marking its top surface, at whose height the knife rides. Peeling bars use the same
// component with the list of their peel strips (`slice_layer`) instead of layers.
//
// The bar asks the scene for the knife "KNIFE2" (with its knife controller and, on its first
// child, the blade) and the confetti "Confetti" (child 0 is the effect). A missing one is a
// warning, and every step that needs it is skipped.
//
// The level end runs once per bar: a second start of the level-end routine (another layer or
// strip reported done, a repeated call) is dropped, and of the ways a level ends (the
// continue after the post-level interstitial, a skip of the level) only the first opens the
// results or an end panel, so the counters advance and the skip reward pays once. A new bar
// (or a bar prepared again) may end once more.
#include <functional>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/anim/animator.h"
#include "engine/async/routine.h"
#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/render/material.h"
#include "game/GameEvents.h"

class GameManager;
class WindowManager;
class TouchHandler;
class Slicing;

class HandleCuttedSoap : public engine::Component {
 public:
  // Raised by the level-end routine.
  static inline engine::Event<>& OnLevelCompleted = game_events::cutted_soap::OnLevelCompleted;

  // ---- fields, in the game's declaration order ("template" = set with the bar template,
  // "found" = looked up when the bar is prepared) ------------------------------------------
  engine::Ref<engine::Object> obj_layer1, obj_layer2, obj_layer3, obj_layer4, obj_layer5, obj_layer6;  // template
  std::vector<engine::Ref<engine::Object>> obj_layers;  // the six layers; soap-editor bars only
  engine::Ref<engine::Object> plane1, plane2, plane3, plane4, plane5, plane6;  // template
  engine::Ref<engine::Object> knife;     // found: "KNIFE2"
  engine::Ref<engine::Object> confetti;  // found: "Confetti"
  glm::vec3 startPos{0.0f};              // recorded, not read
  engine::Ref<engine::Animator> smiley_anim;  // template: boolean parameter "smiley"
  engine::Ref<engine::Object> gameOver_panel;  // found with the level-end controller
  engine::Ref<engine::Object> priceMachine;    // found with the level-end controller
  engine::Ref<engine::Object> MiniGameRoot;    // found with the level-end controller
  engine::Ref<engine::Component> MiniGameSlider;  // template: not read
  engine::Ref<GameManager> gameManager;        // found
  engine::Ref<WindowManager> windowManager;    // found
  std::shared_ptr<engine::Material> finalSoapColor;  // template: peeling bars
  engine::Ref<engine::Object> soapBody;              // template: peeling bars
  float target_rotx = 0;  // template
  float rotx = 0;
  float time = 0;
  float rot_speed = 0.6f;
  bool finish = false;
  bool autoClose = false;
  std::vector<engine::Ref<engine::Object>> slice_layer;  // template: peel strips in order

  static inline engine::Event<engine::Object*>& OnLayersSet = game_events::cutted_soap::OnLayersSet;
  static inline engine::Event<engine::Object*>& OnLayerChange = game_events::cutted_soap::OnLayerChange;
  static inline engine::Event<>& LevelStarted = game_events::cutted_soap::LevelStarted;
  static bool _isFirstMissionReportInSession;

  // Replaces the continue after the post-level interstitial when set (tests that stop at the
  // interstitial); unset, the level end goes on with ContinueLevelEnd.
  static std::function<void(HandleCuttedSoap&)> LevelEndContinue;

  // Coins a skipped bonus level pays.
  static constexpr int kSkipBonusCoins = 60;
  // The results bar fills by this step every kFillStepSeconds.
  static constexpr float kFillStep = 0.01f;
  static constexpr float kFillStepSeconds = 0.05f;
  // The box offer's skip link shows this long after a full box is shown.
  static constexpr float kSkipLinkDelay = 2.0f;

  // Knife height above the plane of layers 2 to 6.
  static constexpr float kLayerKnifeLift = 0.2f;
  static constexpr int kLayers = 6;
  static constexpr int kKnifeLayer = 9;

  HandleCuttedSoap();

  void awake() override;
  void start() override;
  void update() override;

  // Bar preparation.
  void MyStart();
  // The layer just finished is `layer_count` (counting from 1): moves the bar on to the next
  // layer, or, after the sixth, starts the level end.
  void ChangeLayer();
  // A peeling bar's last strip is done: the finishing turn, the final colour, the confetti and
  // the level end.
  void ChangeLevels();
  // Clears SoapCompleted and starts the level-end routine "ChangeLevel_LevelComplete".
  void CallChangeLevel();
  // The level-end routine (started by name): the completion report, OnLevelCompleted, a 3 s
  // wait and the post-level interstitial, whose end continues with ContinueLevelEnd.
  engine::Routine ChangeLevel_LevelComplete();
  // After the interstitial: the end panel of the level kind, the level-end controller's
  // match-3 ending or the results routine "ChangeLevel".
  void ContinueLevelEnd();
  // The results routine of a regular level (started by name): advances and stores the
  // counters, draws the next key level, opens the key chest with three keys, sets up the
  // results panel and fills its mystery-box bar.
  engine::Routine ChangeLevel();
  // On a bonus level pays kSkipBonusCoins and opens the bonus end panel at once; otherwise
  // starts the results routine. No wait, no interstitial.
  void SkipLevel();
  // A soap number drawn uniformly from soap_number, soap_number + 1 and soap_number + 2;
  // stores "is_key_present" = 1.
  int GetNextKeyNUmber();
  // Shows the skip link (child 2) of the results panel's box offer (child 1).
  void Delay();
  // End panels of the special level kinds.
  void EndSoapEditLevel();
  void EndBonusLevel();
  void EndPeelingevel();
  void EndGlitterLevel();

  // Whether this bar's level end has opened the results or an end panel.
  bool level_ended() const { return levelEnded_; }

  // Layer k (1 to 6) and its plane; null outside 1 to 6.
  engine::Object* layer(int k) const;
  engine::Object* plane(int k) const;
  bool is_peeling_bar() const { return !slice_layer.empty(); }

  // The object whose animator is the face; taken as `smiley_anim` when the bar awakes (a
  // template's face is built after the bar's own components).
  void set_face(engine::Object* face) { face_ = face; }

  // Resets the static state that lives for one process (tests start a new one).
  static void ResetForTests();

 private:
  TouchHandler* touch_handler() const;
  Slicing* blade() const;
  void find_scene_objects();
  void switch_knife_colliders(bool on);
  void put_knife_at(float y);
  void show_confetti();
  void hide_confetti();
  // Hides the knife panel and the settings panel and takes them off the window stack when
  // they are open there.
  void CloseSidePanels();
  // Marks the level as ended; false (with an info line) when it already was.
  bool TakeLevelEnd(const char* by);
  engine::Ref<engine::Object> face_;
  bool levelEndStarted_ = false;
  bool levelEnded_ = false;
};

// The number of pieces of a layer object (its child count); 0 for none.
int soap_layer_child_count(const engine::Object* layer);
