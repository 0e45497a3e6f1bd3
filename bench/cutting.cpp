// What cutting a bar costs: one frame of the main scene while the finger drives the knife
// across a bar (physics, trigger callbacks, the blade, the bar and the knife controller), for
// bars of growing size, and the cost of putting a bar on the table.
//
// Goal: one cutting frame of the largest bar ("Soap119", 360 pieces) in at most 0.5 ms, 3 % of
// a 60-frames-a-second budget.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/input/input.h"
#include "engine/input/scripted_finger.h"
#include "engine/native/native_bridge.h"
#include "engine/render/camera.h"
#include "engine/storage/paths.h"
#include "engine/storage/prefs.h"
#include "engine/support/log.h"
#include "engine/support/random.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/SingletonClass.h"
#include "game/bundles/AssetBundleManager.h"
#include "game/knife/TouchHandler.h"
#include "game/soap/HandleCuttedSoap.h"
#include "publisher_bridge/QVPCore.h"
#include "publisher_bridge/QVPManager.h"
#include "publisher_bridge/RemoteConfigHelper.h"
#include "scenes/main_scene.h"
#include "session_state/profiles.h"
#include "session_state/session_state_plugin.h"
#include "session_state/sinks.h"
#include "stand_ins/native/native_service_layer.h"

namespace {

namespace SS = Quillfen::GameServices::SessionState;

// One run of the game in the main scene, its record in a temporary folder, on the virtual clock.
class Table {
 public:
  explicit Table(int soap_number) {
    engine::log::set_stderr_enabled(false);
    folder_ = std::filesystem::temp_directory_path() / ("frothwick-bench-cutting-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    engine::Paths::set_persistent_data_path(folder_);
    engine::Prefs::reset_for_tests();
    engine::Resources::clear();
    Wexmoor::QVPlugins::reset_service_layer();
    QVPAnalyticsNamespace::QVPAnalyticsCore::Reset();
    RemoteConfigHelper::Reset();
    SS::SessionStatePlugin::ResetForTests();
    SS::register_session_state_content();
    engine_ = std::make_unique<engine::Engine>();
    layer_ = stand_ins::NativeServiceLayer::create({});
    engine::native::NativeBridge::install(layer_);
    SS::SessionStateConfig config;
    config.ProfileTemplate = SS::ProfileDefs::Production;
    config.DataSerializer = std::make_shared<JsonDataSerializer>();
    SS::SessionStatePlugin::Init(&config, nullptr, "");

    Game::StoragePrefs::SetInt("soap_no", soap_number);
    Game::StoragePrefs::SetInt("is_tut", 1);
    engine::Random::seed(3);
    main_scene::register_main_scene();
    engine_->load_scene(main_scene::kSceneName);
    finger_ = std::make_shared<engine::ScriptedFinger>();
    engine::Input::set_driver(finger_);
    shared_ = SingletonClass::instance.get();
    knife_ = engine_->find("KNIFE2");
    handler_ = knife_->get_component<TouchHandler>();
    engine_->run_frames(30);
  }
  ~Table() {
    engine::Input::set_driver(nullptr);
    AssetBundleManager::Reset();
    engine_->shutdown();
    engine_.reset();
    engine::native::NativeBridge::install(nullptr);
    layer_.reset();
    Wexmoor::QVPlugins::reset_service_layer();
    SS::SessionStatePlugin::ResetForTests();
    HandleCuttedSoap::ResetForTests();
    engine::Prefs::reset_for_tests();
    engine::Paths::set_persistent_data_path({});
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  engine::Engine& engine() { return *engine_; }
  SingletonClass& shared() { return *shared_; }
  int pieces() const {
    engine::Object* bar = shared_->currentSoap.get();
    if (!bar) return 0;
    int n = 0;
    for (int k = 1; k <= 6; ++k)
      if (engine::Object* l = bar->find_child("layer" + std::to_string(k))) n += l->child_count();
    return n;
  }
  bool bar_done() const { return shared_->isLevelDone || !shared_->currentSoap; }

  // Queues one cutting pass across the bar: press on the knife's handle, over the positive-x
  // end, across toward negative x, lift (the bar then moves on when its layer is done).
  void queue_pass() {
    const engine::Camera& cam = *engine::Camera::main();
    const glm::vec2 press = engine::ScriptedFinger::screen_point(cam, knife_->transform().transform_point(main_scene::kHandleCenter));
    const glm::vec3 r = handler_->targetpos;
    const float depth = cam.world_to_screen_point(r).z;
    const glm::vec3 offset = r - cam.screen_to_world_point({press.x, press.y, depth});
    auto to = [&](float x) {
      const glm::vec3 c = cam.transform().position(), f = cam.transform().forward();
      glm::vec3 w{x / 2 - offset.x, 0.0f, -offset.z};
      w.y = c.y + (depth - f.x * (w.x - c.x) - f.z * (w.z - c.z)) / f.y;
      return glm::vec2(cam.world_to_screen_point(w));
    };
    finger_->down(press).move_to(to(2.4f), 20).move_to(to(-2.2f), 60).hold(5).up().wait(5);
  }
  bool finger_idle() const { return finger_->idle(); }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<engine::Engine> engine_;
  std::shared_ptr<stand_ins::NativeServiceLayer> layer_;
  std::shared_ptr<engine::ScriptedFinger> finger_;
  SingletonClass* shared_ = nullptr;
  engine::Object* knife_ = nullptr;
  TouchHandler* handler_ = nullptr;
};

// One frame while the finger cuts the bar of soap number range(0), from its first layer to its
// last; a finished bar is replaced by a fresh one outside the measured time.
void BM_CuttingFrame(benchmark::State& state) {
  const int soap = static_cast<int>(state.range(0));
  auto table = std::make_unique<Table>(soap);
  const int pieces = table->pieces();
  std::int64_t frames = 0, bars = 0, cuts = 0;
  for (auto _ : state) {
    if (table->bar_done()) {
      ++bars;
      cuts += table->shared().total_cut_count;
      table.reset();
      table = std::make_unique<Table>(soap);
    }
    if (table->finger_idle()) table->queue_pass();
    const auto t0 = std::chrono::steady_clock::now();
    table->engine().step();
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    ++frames;
  }
  state.counters["pieces"] = pieces;
  cuts += table->shared().total_cut_count;
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["bars_finished"] = static_cast<double>(bars);
  state.counters["pieces_cut"] = static_cast<double>(cuts);
}
BENCHMARK(BM_CuttingFrame)->Arg(1)->Arg(40)->Arg(80)->Arg(119)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Putting a bar on the table: loading its bundle and building it (the spawner's work).
void BM_SpawnBar(benchmark::State& state) {
  const int soap = static_cast<int>(state.range(0));
  Table table(soap);
  int pieces = 0;
  for (auto _ : state) {
    auto t = AssetBundleManager::LoadAsset("Soap" + std::to_string(soap));
    if (!t) {
      state.SkipWithError("no bar bundle");
      break;
    }
    engine::Object* bar = t->instantiate(glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
    benchmark::DoNotOptimize(bar);
    pieces = 0;
    for (int k = 1; bar && k <= 6; ++k)
      if (engine::Object* l = bar->find_child("layer" + std::to_string(k))) pieces += l->child_count();
    table.engine().step();  // the previous copy goes at the end of the frame
  }
  state.counters["pieces"] = pieces;
}
BENCHMARK(BM_SpawnBar)->Arg(1)->Arg(119)->Unit(benchmark::kMillisecond);

}  // namespace
