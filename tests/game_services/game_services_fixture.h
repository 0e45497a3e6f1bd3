#pragma once
// A small scene for the game services: an engine on the virtual clock, temporary data folders,
// the engine log captured, and every static state of the registry and its services fresh.
// Without a native layer the service layer stays silent; tests raise its events by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/native/native_bridge.h"
#include "engine/storage/files.h"
#include "engine/storage/paths.h"
#include "engine/storage/prefs.h"
#include "engine/support/dates.h"
#include "engine/support/log.h"
#include "game_services/Coupons.h"
#include "game_services/EventsToggle.h"
#include "game_services/core/Main.h"
#include "game_services/core/support/GameServiceEnumerator.h"
#include "publisher_bridge/QVPAnalytics.h"
#include "publisher_bridge/QVPCore.h"
#include "stand_ins/native/native_service_layer.h"
#include "tests/support/temp_folder.h"

namespace game_services_test {

class GameServicesScene : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::log::set_stderr_enabled(false);
    engine::Paths::set_persistent_data_path(data_.path() / "data");
    engine::Paths::set_streaming_assets_path(data_.path() / "assets");
    engine::ensure_directory(data_.path() / "data");
    engine::ensure_directory(data_.path() / "assets");
    engine::Prefs::reset_for_tests();
    engine::Resources::clear();
    Wexmoor::QVPlugins::reset_service_layer();
    reset_services();
    engine_ = std::make_unique<engine::Engine>();
    log_ = std::make_unique<engine::LogCapture>();
  }

  void TearDown() override {
    engine_.reset();
    engine::native::NativeBridge::install(nullptr);
    layer_.reset();
    Wexmoor::QVPlugins::reset_service_layer();
    reset_services();
    engine::CalendarClock::set_override(std::nullopt);
    engine::Prefs::reset_for_tests();
    log_.reset();
    engine::log::set_stderr_enabled(true);
  }

  static void reset_services() {
    Quillfen::GameServices::Core::Main::ResetForTests();
    Quillfen::GameServices::Core::Support::GameServiceEnumerator::ResetForTests();
    Quillfen::GameServices::Coupons::ResetForTests();
    Quillfen::GameServices::EventsToggle::ResetForTests();
  }

  // The phone path, on the stand-in native layer with these settings.
  stand_ins::NativeServiceLayer& phone(stand_ins::NativeSettings settings = {}) {
    layer_ = stand_ins::NativeServiceLayer::create(std::move(settings));
    engine::native::NativeBridge::install(layer_);
    return *layer_;
  }

  // The parameters of the analytics events of this name sent to the native layer.
  std::vector<engine::OrderedJson> analytics_events(const std::string& name) const {
    std::vector<engine::OrderedJson> out;
    for (auto& c : layer_->journal().calls("logEvent")) {
      const auto& args = c["args"];
      if (args.size() == 5 && args[1] == name) out.push_back(engine::OrderedJson::parse(args[2].get<std::string>()));
    }
    return out;
  }

  // Runs the frames of `seconds` of the (virtual) real clock.
  void run_seconds(double seconds) { engine_->run_seconds(seconds); }

  // Writes a file in the persistent-data folder and gives its full path.
  std::string data_file(const std::string& name, const std::string& text) {
    const auto path = engine::Paths::persistent_data_path() / name;
    engine::write_all_text(path, text);
    return path.string();
  }

  int count(const std::string& text) const {
    int n = 0;
    for (const auto& t : log_->texts()) n += t == text;
    return n;
  }

  test_support::TempFolder data_;
  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<engine::LogCapture> log_;
  std::shared_ptr<stand_ins::NativeServiceLayer> layer_;
};

}  // namespace game_services_test
