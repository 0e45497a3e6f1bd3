// What cutting a bar costs: one frame of the main scene while the finger drives the knife
// across a bar (physics, trigger callbacks, the blade, the bar and the knife controller), for
// the smallest and the largest bar and each knife physics type the scene hands out (knife 1 is
// type 2, knife 2 type 0 (heavy: pieces fall back onto the table), knife 3 type 3), and the cost
// of putting a bar on the table.
//
// Each cutting run reports the distribution of its frames: the median, p90 and p99 of the frames
// in which a piece was cut ("cut_*") and the p99 of all frames ("all_p99"), in microseconds, and
// each against the anchor measured in the same run: one step of a bare physics world with 360
// boxes resting on a floor ("anchor_us", none of the engine's code).
//
// Goals on "Soap119": cut_median <= 250 us and all_p99 <= 500 us for every knife type; putting
// the bar on the table <= 1.5 ms. "dynamic_mean" and "awake_mean" are the simulated pieces, and
// those of them awake, in an average frame.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/bundle.h"
#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/input/input.h"
#include "engine/input/scripted_finger.h"
#include "engine/native/native_bridge.h"
#include "engine/physics/physics_world.h"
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
#include "scenes/knife_grab.h"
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
  explicit Table(int soap_number, int knife = 1) {
    engine::log::set_stderr_enabled(false);
    folder_ = std::filesystem::temp_directory_path() / ("frothwick-bench-cutting-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    engine::Paths::set_persistent_data_path(folder_);
    engine::Prefs::reset_for_tests();
    engine::Prefs::set_int("is_tutorialDone", 1);  // a returning player: no first-run tutorial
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
    Game::StoragePrefs::SetInt("selected_knife", knife);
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
    const main_scene::KnifeGrab g = main_scene::KnifeGrab::of(*knife_, *handler_, cam);
    finger_->down(g.press).move_to(g.finger_for(cam, 2.4f, 0.0f), 20).hold(10);
    finger_->move_to(g.finger_for(cam, -3.0f, 0.0f), 60).hold(10).up().wait(10);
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

// The anchor: a bare physics world, 360 boxes resting on a floor, one 1/50 s step; the median of
// `steps` steps in microseconds.
double bare_world_step_us(int steps) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity(btVector3(0, -9.81f, 0));
  btBoxShape floor_shape(btVector3(20, 0.5f, 20)), box_shape(btVector3(0.05f, 0.05f, 0.05f));
  btRigidBody floor(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &floor_shape));
  floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
  world.addRigidBody(&floor);
  std::vector<std::unique_ptr<btRigidBody>> boxes;
  btVector3 inertia;
  box_shape.calculateLocalInertia(0.1f, inertia);
  for (int i = 0; i < 360; ++i) {
    boxes.push_back(std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0.1f, nullptr, &box_shape, inertia)));
    boxes.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0.3f * (i % 20), 0.06f, 0.3f * (i / 20))));
    boxes.back()->setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(boxes.back().get());
  }
  std::vector<double> us;
  for (int i = 0; i < steps; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    world.stepSimulation(0.02f, 0, 0.02f);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  for (auto& b : boxes) world.removeRigidBody(b.get());
  world.removeRigidBody(&floor);
  std::sort(us.begin(), us.end());
  return us[us.size() / 2];
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

// One frame while the finger cuts the bar of soap number range(0) with knife number range(1),
// from its first layer to its last; a finished bar is replaced by a fresh one outside the
// measured time.
void BM_CuttingFrame(benchmark::State& state) {
  const int soap = static_cast<int>(state.range(0));
  const int knife = static_cast<int>(state.range(1));
  const double anchor = bare_world_step_us(200);
  auto table = std::make_unique<Table>(soap, knife);
  const int pieces = table->pieces();
  std::int64_t frames = 0, bars = 0, cuts = 0;
  std::vector<double> all_us, cut_us;
  double dynamic_sum = 0, awake_sum = 0;
  for (auto _ : state) {
    if (table->bar_done()) {
      ++bars;
      cuts += table->shared().total_cut_count;
      table.reset();
      table = std::make_unique<Table>(soap, knife);
    }
    if (table->finger_idle()) table->queue_pass();
    const int before = table->shared().total_cut_count;
    const auto t0 = std::chrono::steady_clock::now();
    table->engine().step();
    const auto t1 = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(seconds);
    all_us.push_back(seconds * 1e6);
    if (table->shared().total_cut_count != before) cut_us.push_back(seconds * 1e6);
    if (const engine::PhysicsWorld* w = engine::PhysicsWorld::find()) {
      dynamic_sum += static_cast<double>(w->dynamic_body_count());
      awake_sum += static_cast<double>(w->awake_body_count());
    }
    ++frames;
  }
  state.counters["pieces"] = pieces;
  cuts += table->shared().total_cut_count;
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["dynamic_mean"] = frames ? dynamic_sum / static_cast<double>(frames) : 0;
  state.counters["awake_mean"] = frames ? awake_sum / static_cast<double>(frames) : 0;
  state.counters["bars_finished"] = static_cast<double>(bars);
  state.counters["pieces_cut"] = static_cast<double>(cuts);
  state.counters["cut_median"] = quantile(cut_us, 0.5);
  state.counters["cut_p90"] = quantile(cut_us, 0.9);
  state.counters["cut_p99"] = quantile(cut_us, 0.99);
  state.counters["all_p99"] = quantile(all_us, 0.99);
  state.counters["anchor_us"] = anchor;
  state.counters["cut_median_x"] = quantile(cut_us, 0.5) / anchor;
  state.counters["cut_p90_x"] = quantile(cut_us, 0.9) / anchor;
  state.counters["cut_p99_x"] = quantile(cut_us, 0.99) / anchor;
  state.counters["all_p99_x"] = quantile(all_us, 0.99) / anchor;
  state.SetLabel("knife " + std::to_string(knife));
}
BENCHMARK(BM_CuttingFrame)
    ->Args({1, 1})
    ->Args({119, 1})
    ->Args({119, 2})
    ->Args({119, 3})
    ->Iterations(3000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The anchor of a bar spawn, none of the engine's code: the bar's bundle text parsed by the JSON
// library, and one box body per piece made and added to a bare physics world; the median of
// `runs` runs in microseconds.
double bare_spawn_us(const std::string& text, int pieces, int runs) {
  std::vector<double> us;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    nlohmann::json doc = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(doc);
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (int i = 0; i < pieces; ++i) {
      shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.176f, 0.144f, 0.134f)));
      bodies.push_back(std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, shapes.back().get())));
      bodies.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0.36f * (i % 19), 0.3f * (i / 19 % 6), 0.28f * (i / 114))));
      bodies.back()->setCollisionFlags(bodies.back()->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
      world.addRigidBody(bodies.back().get());
    }
    for (auto& b : bodies) world.removeRigidBody(b.get());
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(us.begin(), us.end());
  return us[us.size() / 2];
}

// The median of `runs` spawns of the bar from fresh copies of its bundle file (each one a path
// not loaded before), in microseconds; each copy is taken away again before the next.
double uncached_spawn_us(Table& table, const std::string& text, int runs) {
  const auto folder = std::filesystem::temp_directory_path() / ("frothwick-bench-spawn-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::vector<double> us;
  for (int r = 0; r < runs; ++r) {
    const auto path = folder / ("bar" + std::to_string(r));
    std::ofstream(path, std::ios::binary) << text;
    const auto t0 = std::chrono::steady_clock::now();
    auto bundle = engine::AssetBundle::load(path);
    engine::Object* bar = bundle ? bundle->instantiate(bundle->asset_names().front()) : nullptr;
    benchmark::DoNotOptimize(bar);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    if (bundle) bundle->unload(true);
    table.engine().step();
  }
  std::filesystem::remove_all(folder);
  std::sort(us.begin(), us.end());
  return us[us.size() / 2];
}

// Putting a bar on the table: loading its bundle and building it (the spawner's work), then the
// frame that follows (the previous copy goes at the end of it, the new one starts). Reports the
// two parts ("spawn_us", "frame_us") and the whole ("total_us", the iteration time) against the
// anchor ("anchor_us", "total_x"). The bundle's parse is kept between loads of an unchanged
// file; "uncached_spawn_us" is the spawn of a bar whose bundle file was never loaded before.
void BM_SpawnBar(benchmark::State& state) {
  const int soap = static_cast<int>(state.range(0));
  Table table(soap);
  std::string text;
  {
    std::ifstream in(engine::Paths::streaming_assets_path() / "AssetBundles" / ("soap" + std::to_string(soap)), std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  int pieces = 0;
  std::vector<double> spawn_us, frame_us, total_us;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto t = AssetBundleManager::LoadAsset("Soap" + std::to_string(soap));
    if (!t) {
      state.SkipWithError("no bar bundle");
      break;
    }
    engine::Object* bar = t->instantiate(glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
    benchmark::DoNotOptimize(bar);
    const auto t1 = std::chrono::steady_clock::now();
    table.engine().step();
    const auto t2 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    spawn_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    frame_us.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    total_us.push_back(std::chrono::duration<double, std::micro>(t2 - t0).count());
    pieces = 0;
    for (int k = 1; bar && k <= 6; ++k)
      if (engine::Object* l = bar->find_child("layer" + std::to_string(k))) pieces += l->child_count();
  }
  const double anchor = bare_spawn_us(text, pieces, 50);
  state.counters["pieces"] = pieces;
  state.counters["spawn_us"] = quantile(spawn_us, 0.5);
  state.counters["uncached_spawn_us"] = uncached_spawn_us(table, text, 10);
  state.counters["frame_us"] = quantile(frame_us, 0.5);
  state.counters["total_us"] = quantile(total_us, 0.5);
  state.counters["anchor_us"] = anchor;
  state.counters["total_x"] = quantile(total_us, 0.5) / anchor;
}
BENCHMARK(BM_SpawnBar)->Arg(1)->Arg(119)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
