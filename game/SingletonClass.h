#pragma once
// The shared game state of the main scene: progress counters over the stored record, coins,
// knife and key state, the mystery box, the per-bar cutting counters, the level-kind flags and
// the go-to requests between the level-end controller and the knife controller, the sound and
// vibration switches, the fixed feature switches and the knife tuning values.
//
// Every game component reaches it through the static `SingletonClass::instance` (a handle: it
// reads as null before the main scene has made it and after its object is gone).
//
// Conventions for users of this class:
// - Fields keep the game's own names and are public; they are the working copies that other
//   components read and change, and each writer stores its own change (StoragePrefs).
// - Properties over stored keys are static getter/setter pairs named after the property:
//   `level_no()` reads the stored key with its default at every call (nothing is cached) and
//   `set_level_no(v)` stores it. Being static they answer with or without the shared object,
//   so `SingletonClass::level_no()` and `SingletonClass::instance->level_no()` are the same.
// - Scene values ("set with the scene") are filled by the scene builder before the object is
//   activated; creation runs when the component awakes and reads them then.
// - Stored values that serve as an index or a count are checked when they are read here:
//   an edited or damaged record never reaches outside an array.
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/physics/physics.h"
#include "engine/render/particle_system.h"
#include "engine/ui/graphic.h"

// Game components the shared state is handed with the scene.
class WindowManager;
class GameManager;
class TouchHandler;

class SingletonClass : public engine::Component {
 public:
  // Knife numbers run from 1 to 27: regular 1-9, special 10-18, second store family 19-27.
  static constexpr int KnifeNumberCount = 27;
  // Keys held: 0 to 3.
  static constexpr int MaxKeys = 3;

  // The one live shared state; set at its first creation, its object survives scene loads.
  static engine::Ref<SingletonClass> instance;
  // Set by the bubble spawner while it lives: the blade then turns coins of bonus levels into
  // cut events instead of paying them.
  static bool isBubblesFeatureActive;

  // ---- fields, in the game's declaration order ------------------------------------------
  bool layerDone = false;
  float layer1_childCount = 0;
  float layer2_childCount = 0;
  float layer3_childCount = 0;
  float layer4_childCount = 0;
  float layer5_childCount = 0;
  float layer6_childCount = 0;
  float layer7_childCount = 0;  // never written; part of the sum behind addValue
  float addValue = 0;           // progress step per cut piece
  int total_cut_count = 0;
  int layer_cut_count = 0;
  int layer_count = 0;          // current layer (or peel strip), 0 for the first
  int curr_childCount = 0;      // a layer is done when layer_cut_count reaches this minus 3
  bool isLevelDone = false;
  bool goToNextLevel = false;   // request: spawn the next regular bar
  engine::Ref<engine::Object> currentSoap;
  std::vector<std::string> remark_string;  // scene: localization keys of the praise words
  engine::Ref<engine::Text> remark_txt;    // scene
  bool IS_CARD_OPEN = false;
  bool IS_CHEST_OPEN = false;
  int SELECTED_KNIFE = 1;                  // knife number, 1 to KnifeNumberCount
  float MYSTERY_BOX_PROGRESS = 0;          // levels completed toward the mystery box
  int MYSTERY_BOX_LIMIT = 5;               // 5 or 10
  std::vector<int> unlocked_knifes;        // regular knives owned (1 to 9)
  std::vector<int> unlocked_knifesNewStoreKnife;
  std::vector<int> unlocked_specialKnifes;
  int total_knifes = 9;
  int current_knife = 0;                   // not used
  bool isFirstKnife = false;
  bool isFirstRareKnife = false;
  bool IS_MYSTRYBOX = false;
  int CURRENCY = 0;
  int KNIFE_COST = 0;
  int KNIFE_COSTNewStoreKnife = 0;
  int NEXT_KEY_NUMBER = 0;                 // soap number of the next bar with a key
  int KEY_INTERVAL = 0;                    // levels left before the next key number is drawn
  int KEYS_COLLECTED = 0;                  // 0 to MaxKeys
  int IS_KEY_PRESENT = 0;
  bool IS_SOUND_OFF = false;
  bool IS_VIBRATION_OFF = false;
  bool shouldHaveGlitterLevel = false;
  bool isGlitterLevel = false;
  bool goToGlitterLevel = false;
  std::vector<int> glitterLevels;
  std::string QVP_GROUP_NO;
  std::string AB_TEST_GROUPA;              // scene: the developer group picker's four groups
  std::string AB_TEST_GROUPB;
  std::string AB_TEST_GROUPC;
  std::string AB_TEST_GROUPD;
  std::vector<engine::Ref<engine::Object>> UI_KEYS;  // scene: the three key holders
  bool goToBonusLevel = false;
  bool isBonusLevel = false;
  bool goToPeelingLevel = false;
  bool isPeelingLevel = false;
  bool goToMatch3Level = false;            // nothing sets it
  bool isMatch3Level = false;
  std::vector<int> match3Levels;           // built, never consulted
  int peelingMode = 0;                     // 1 while a peeling bar is in play
  bool SoapCompleted = false;
  engine::Ref<engine::ParticleSystem> particleCollider;  // scene: glitter effect, children 0-3
  engine::Ref<engine::AudioSource> peelingAudio;         // scene
  engine::Ref<engine::Text> txt_currency;                // scene: the coin counter
  engine::Ref<engine::Object> canvasTutorial;            // scene: tutorial objects
  engine::Ref<engine::Object> canvasMain;
  engine::Ref<engine::Object> knife_main;
  engine::Ref<engine::Object> knife_tutorial;
  engine::Ref<engine::Object> backgrnd_tutorial;
  bool goToSoapEditor = false;             // request: continue with the soap editor's bar
  bool isSoapEditMode = false;
  int SOAP_EDITOR_COUNTER = 0;
  engine::Ref<WindowManager> windowManager;  // scene
  engine::Ref<GameManager> gameManager;      // scene: the level-end controller
  float slicingValue = 0;                  // fixed 0.00367: progress step per peeled segment
  bool soapEditorAds = false;              // fixed true
  bool cleaning = false;                   // fixed true
  bool SmoothKnife = false;                // scene
  bool autoNextLevel = false;              // scene
  bool firstRV = false;                    // scene
  bool store = false;                      // fixed true
  bool differentKnifePhysics = false;      // fixed true
  bool AutoCut = false;                    // fixed false
  bool showSoapEditorAds = false;          // the soap-editor offer is due at this level's end
  bool knifeResistance = false;            // scene
  bool bounce = false;                     // scene: not read
  float knifeResistanceValue = 0;
  engine::Ref<engine::Object> flatKnife_obj;  // scene: not read
  engine::Ref<engine::Object> AutoCutPanle;   // scene: hidden at creation
  std::vector<engine::Ref<engine::BoxCollider>> cleanCollider;   // scene: kept
  std::vector<engine::Ref<engine::BoxCollider>> deafultCollider;  // scene: destroyed at creation
  engine::Ref<TouchHandler> touchHandler;  // scene: the knife controller
  float KnifeSpeed = 0;
  float bounceValue = 0;
  std::vector<int> knifeType;              // scene: physics type per knife number minus 1
  float tapToCutSpeed = 0;
  float idletapToCutSpeed = 0;             // fixed 8.5
  engine::Ref<engine::Text> coinsClaim;    // scene
  engine::Ref<engine::Text> getGoin;       // scene
  std::string levelName;                   // current optional level, for analytics

  // What creation and ChangeKnife touch on the controllers handed over with the scene. The
  // scene builder copies these from the level-end controller (its knife panel with the
  // knife-store component on it, the soap-maker button, the soap-maker offer panel and the
  // results group "ThingsToHide") and from the knife controller (the parent of the knife
  // models, child N - 1 being knife N). Held here so that this class needs no other layout.
  struct ControllerObjects {
    engine::Ref<engine::Object> knifePanel;
    engine::Ref<engine::Component> knifeStore;
    engine::Ref<engine::Object> soapEditorBtn;
    engine::Ref<engine::Object> soapEditPanle;
    engine::Ref<engine::Object> thingsToHide;
    engine::Ref<engine::Object> knife_model;
  };
  ControllerObjects controllerObjects;

  SingletonClass();

  // Creation: reads the stored progress, fixes the switches, draws the first key level, sets
  // the soap-editor offer schedule and the frame rate. A second copy destroys its object.
  void awake() override;

  // ---- properties over stored keys ------------------------------------------------------
  static int soap_number();
  static void set_soap_number(int value);
  static int level_no();
  static void set_level_no(int value);
  static int level_noOverall();
  static void set_level_noOverall(int value);
  static int level_noSoapMaker();
  static void set_level_noSoapMaker(int value);
  static int level_noGlitterLevel();
  static void set_level_noGlitterLevel(int value);
  static int level_noGlitterLevelStarted();
  static void set_level_noGlitterLevelStarted(int value);
  static int LAST_MISSIONID_LEVEL();
  static void set_LAST_MISSIONID_LEVEL(int value);

  // ---- operations -----------------------------------------------------------------------
  // Adds `val` coins, shows the balance in txt_currency and stores it under "currency".
  void UpdateCurrency(int val);
  // The same without storing.
  void UpdateCurrencyText(int val);
  // Shows knife model SELECTED_KNIFE and takes its speed and bounce from knifeType.
  void ChangeKnife();

  bool IsGlitterDesigned();
  bool IsGlitterSimple();
  bool IsGlitterSFX();
  void SetGlitterLevels();
  void SetMatch3Levels();
  // Whether the level to come is a glitter level; sets the glitter flags and effect children.
  bool IsGlitter();
  bool IsMatch3();

  // Play or pause peelingAudio unless the sound is off (scene events call them by name).
  void Audioplay();
  void AudioPause();
  // Shows a random praise word of remark_string (localized) in remark_txt; on a peeling bar it
  // also stops the glitter effect. Scene events call it by name.
  void Remark();
  // The level-end controller's NextLevel, for scene controls.
  void NextLevel();

  // A custom analytics event: "location", "adReady" for "rvImpression" and "rvClicked" only,
  // then "lastMissionID" (the last reported mission, plus one when asked).
  void SendAnalyticsEvent(std::string_view eventName, std::string_view locationName, bool shouldIncrementLastMissionId);
  // An optional-level analytics event: "lastMissionID", "optionalLevelID", "optionalLevelName".
  void SendOptionalMissionEvent(std::string_view _eventName, std::string_view _levelName);

 private:
  void CreationSequence();
  void SetSoapEditorSchedule();
  void DrawFirstKey();
  void ReadKnives();
};
