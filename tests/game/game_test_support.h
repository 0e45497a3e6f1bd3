#pragma once
#include "engine/support/random.h"
// A small stand-in for the main scene: one run of the game on the virtual clock, with the
// session state writing real record files in a temporary folder (as the start-up scene starts
// it), the stand-in native service layer behind the native bridge, and the objects the shared
// game state is handed with the scene.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/native/native_bridge.h"
#include "engine/physics/physics.h"
#include "engine/render/particle_system.h"
#include "engine/storage/paths.h"
#include "engine/storage/prefs.h"
#include "engine/support/log.h"
#include "engine/ui/graphic.h"
#include "game/SingletonClass.h"
#include "publisher_bridge/QVPCore.h"
#include "publisher_bridge/QVPManager.h"
#include "publisher_bridge/RemoteConfigHelper.h"
#include "session_state/profiles.h"
#include "session_state/session_state_plugin.h"
#include "session_state/sinks.h"
#include "stand_ins/native/native_service_layer.h"
#include "tests/support/temp_folder.h"

namespace game_test {

// Stands in for the knife store component of the knife panel.
class KnifeStoreStandIn : public engine::Component {};

// The objects of the main scene the shared game state touches.
struct MainSceneParts {
  engine::Ref<engine::Object> root;  // the shared state's object
  engine::Ref<SingletonClass> shared;
  engine::Ref<engine::Object> autoCutPanel;
  engine::Ref<engine::Object> knifePanel;
  engine::Ref<KnifeStoreStandIn> knifeStore;
  engine::Ref<engine::Object> soapEditorBtn, soapEditPanle, thingsToHide;
  engine::Ref<engine::Object> knifeModels;
  std::vector<engine::Ref<engine::Object>> keyHolders;
  std::vector<engine::Ref<engine::BoxCollider>> cleanColliders, defaultColliders;
  engine::Ref<engine::Text> coins;
  engine::Ref<engine::ParticleSystem> glitterEffect;
  engine::Ref<engine::AudioSource> peelingAudio;
};

struct MainSceneOptions {
  bool knifeResistance = true;
  // Physics type per knife number minus 1; by default 0, 1, 2, 3 repeating.
  std::vector<int> knifeType;
  bool with_facade = true;  // a QVPManager in the scene, as in the main scene
};

class GameScene : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Random::seed(12345);  // every run of a test draws the same numbers
    engine::log::set_stderr_enabled(false);
    start();
  }

  void TearDown() override {
    end();
    engine::Prefs::reset_for_tests();
    engine::Paths::set_persistent_data_path({});
    engine::log::set_stderr_enabled(true);
  }

  // One run of the game; the record folder stays the same across runs.
  void start(stand_ins::NativeSettings settings = {}) {
    namespace SS = Quillfen::GameServices::SessionState;
    engine::Paths::set_persistent_data_path(folder_.path());
    engine::Paths::set_streaming_assets_path(std::filesystem::path(FROTHWICK_SOURCE_DIR) / "content" / "assets");
    engine::Prefs::reset_for_tests();
    // A returning player: the first-run tutorial stays closed unless a test clears this
    // (show_tutorial_on_first_run).
    if (!tutorial_on_first_run_) engine::Prefs::set_int("is_tutorialDone", 1);
    engine::Resources::clear();
    Wexmoor::QVPlugins::reset_service_layer();
    QVPAnalyticsNamespace::QVPAnalyticsCore::Reset();
    RemoteConfigHelper::Reset();
    SS::SessionStatePlugin::ResetForTests();
    SS::register_session_state_content();
    SingletonClass::isBubblesFeatureActive = false;
    engine_ = std::make_unique<engine::Engine>();
    layer_ = stand_ins::NativeServiceLayer::create(std::move(settings));
    engine::native::NativeBridge::install(layer_);
    SS::SessionStateConfig config;
    config.ProfileTemplate = SS::ProfileDefs::Production;
    config.DataSerializer = std::make_shared<JsonDataSerializer>();
    SS::SessionStatePlugin::Init(&config, nullptr, "");
    log_ = std::make_unique<engine::LogCapture>();
  }

  // The end of the process: every object goes, the record manager saves once more.
  void end() {
    if (!engine_) return;
    engine_->shutdown();
    engine_.reset();
    engine::native::NativeBridge::install(nullptr);
    layer_.reset();
    Wexmoor::QVPlugins::reset_service_layer();
    Quillfen::GameServices::SessionState::SessionStatePlugin::ResetForTests();
    log_.reset();
  }

  void restart(stand_ins::NativeSettings settings = {}) {
    end();
    start(std::move(settings));
  }

  // Builds the objects the shared state is handed, then activates its object: it awakes with
  // every scene value in place, as it does when the main scene is built.
  MainSceneParts create_main_scene(const MainSceneOptions& options = {}) {
    MainSceneParts p;
    engine::Engine& e = *engine_;
    if (options.with_facade) e.create_object("QVPManager")->add_component<QVPManager>();

    p.autoCutPanel = e.create_object("AutoCutPanle");
    engine::Object* panel = e.create_object("knifePanel");
    p.knifePanel = panel;
    p.knifeStore = panel->add_component<KnifeStoreStandIn>();
    for (const char* name : {"Pages", "btn_unlock", "LastChild"}) panel->create_child(name);
    panel->child(2)->set_active(false);
    p.soapEditorBtn = e.create_object("soapEditorBtn");
    p.soapEditPanle = e.create_object("soapEditPanle");
    p.thingsToHide = e.create_object("ThingsToHide");
    p.thingsToHide->set_active(false);
    engine::Object* models = e.create_object("knife_model");
    p.knifeModels = models;
    for (int n = 1; n <= SingletonClass::KnifeNumberCount; ++n)
      models->create_child("Knife" + std::to_string(n))->set_active(false);
    for (int i = 0; i < 3; ++i) {
      engine::Object* holder = e.create_object("Key" + std::to_string(i + 1));
      holder->set_active(false);
      p.keyHolders.push_back(holder);
    }
    for (int i = 0; i < 2; ++i) {
      p.cleanColliders.push_back(e.create_object("cleanCollider")->add_component<engine::BoxCollider>());
      p.defaultColliders.push_back(e.create_object("deafultCollider")->add_component<engine::BoxCollider>());
    }
    p.coins = e.create_object("txt_currency")->add_component<engine::Text>();
    engine::Object* effect = e.create_object("particleCollider");
    p.glitterEffect = effect->add_component<engine::ParticleSystem>();
    for (int i = 0; i < 4; ++i) effect->create_child("Glitter" + std::to_string(i));
    p.peelingAudio = e.create_object("peelingAudio")->add_component<engine::AudioSource>();

    engine::Object* root = e.create_object("SingletonClass");
    root->set_active(false);
    p.root = root;
    SingletonClass* s = root->add_component<SingletonClass>();
    p.shared = s;
    s->AutoCutPanle = p.autoCutPanel;
    s->controllerObjects = {p.knifePanel, engine::Ref<engine::Component>(p.knifeStore.get()), p.soapEditorBtn,
                            p.soapEditPanle, p.thingsToHide, p.knifeModels};
    s->UI_KEYS = p.keyHolders;
    s->cleanCollider = p.cleanColliders;
    s->deafultCollider = p.defaultColliders;
    s->txt_currency = p.coins;
    s->particleCollider = p.glitterEffect;
    s->peelingAudio = p.peelingAudio;
    s->knifeResistance = options.knifeResistance;
    s->knifeType = options.knifeType;
    if (s->knifeType.empty())
      for (int n = 0; n < SingletonClass::KnifeNumberCount; ++n) s->knifeType.push_back(n % 4);
    root->set_active(true);
    return p;
  }

  // The runs that follow start as a first run would: the tutorial is shown.
  void show_tutorial_on_first_run() {
    tutorial_on_first_run_ = true;
    engine::Prefs::delete_key("is_tutorialDone");
  }

  engine::Engine& engine() { return *engine_; }
  stand_ins::NativeServiceLayer& layer() { return *layer_; }
  engine::LogCapture& log() { return *log_; }

 private:
  bool tutorial_on_first_run_ = false;
  test_support::TempFolder folder_;
  std::unique_ptr<engine::Engine> engine_;
  std::shared_ptr<stand_ins::NativeServiceLayer> layer_;
  std::unique_ptr<engine::LogCapture> log_;
};

}  // namespace game_test
