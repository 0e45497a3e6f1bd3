#pragma once
// A small scene for the service layer: an engine on the virtual clock, the stand-in native layer
// behind the native bridge (or none, for the desktop path), temporary data folders, and the
// engine log captured.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/native/native_bridge.h"
#include "engine/storage/paths.h"
#include "engine/storage/prefs.h"
#include "engine/support/dates.h"
#include "engine/support/log.h"
#include "publisher_bridge/QVPCore.h"
#include "publisher_bridge/QVPManager.h"
#include "publisher_bridge/RemoteConfigHelper.h"
#include "stand_ins/native/native_service_layer.h"

namespace bridge_test {

inline std::filesystem::path fresh_temp_dir(const std::string& tag) {
  static std::atomic<int> counter{0};
  auto dir = std::filesystem::temp_directory_path() /
             ("frothwick-bridge-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

class BridgeScene : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::log::set_stderr_enabled(false);
    data_dir_ = fresh_temp_dir("data");
    engine::Paths::set_persistent_data_path(data_dir_);
    engine::Paths::set_streaming_assets_path(std::filesystem::path(FROTHWICK_SOURCE_DIR) / "content" / "assets");
    engine::Paths::set_temporary_cache_path(data_dir_ / "cache");
    engine::Prefs::reset_for_tests();
    engine::Resources::clear();
    Wexmoor::QVPlugins::reset_service_layer();
    QVPAnalyticsNamespace::QVPAnalyticsCore::Reset();
    RemoteConfigHelper::Reset();
    QVPManager::SetEventLookup(nullptr);
    engine_ = std::make_unique<engine::Engine>();
    log_ = std::make_unique<engine::LogCapture>();
  }

  void TearDown() override {
    engine_.reset();
    engine::native::NativeBridge::install(nullptr);
    layer_.reset();
    Wexmoor::QVPlugins::reset_service_layer();
    QVPManager::SetEventLookup(nullptr);
    engine::CalendarClock::set_override(std::nullopt);
    engine::Prefs::reset_for_tests();
    log_.reset();
    std::error_code ec;
    std::filesystem::remove_all(data_dir_, ec);
    engine::log::set_stderr_enabled(true);
  }

  // The phone path, on the stand-in layer with these settings.
  stand_ins::NativeServiceLayer& phone(stand_ins::NativeSettings settings = {}) {
    layer_ = stand_ins::NativeServiceLayer::create(std::move(settings));
    engine::native::NativeBridge::install(layer_);
    return *layer_;
  }

  void frames(int n) { engine_->run_frames(n); }

  // Log lines that start with the prefix, in order.
  std::vector<std::string> lines_starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& t : log_->texts())
      if (t.rfind(prefix, 0) == 0) out.push_back(t);
    return out;
  }
  int count_line(const std::string& text) const {
    int n = 0;
    for (const auto& t : log_->texts()) n += t == text;
    return n;
  }

  // Names of the messages the native side sent, in order.
  std::vector<std::string> sent_messages() const {
    std::vector<std::string> out;
    for (const auto& m : layer_->journal().messages()) out.push_back(m["method"].get<std::string>());
    return out;
  }

  std::filesystem::path data_dir_;
  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<engine::LogCapture> log_;
  std::shared_ptr<stand_ins::NativeServiceLayer> layer_;
};

}  // namespace bridge_test
