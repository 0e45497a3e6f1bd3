#pragma once
// Shared pieces of the session-state tests: a record shaped like the game's, recording sinks, and
// a fixture that points the persistent-data folder at a temporary folder.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "engine/core/resources.h"
#include "engine/storage/files.h"
#include "engine/storage/paths.h"
#include "engine/storage/prefs.h"
#include "engine/support/format.h"
#include "session_state/session_state_plugin.h"
#include "session_state/sinks.h"

namespace session_state_test {

namespace fs = std::filesystem;
using namespace Quillfen::GameServices::SessionState;
using namespace Quillfen::GameServices::SessionState::Internal;

// The shape of the game's record: a version and three maps, written in this member order.
struct TestRecord {
  int version = 0;
  std::map<std::string, int> intDatas;
  std::map<std::string, float> floatDatas;
  std::map<std::string, std::string> stringDatas;
  friend bool operator==(const TestRecord&, const TestRecord&) = default;
};

inline void to_json(engine::OrderedJson& j, const TestRecord& r) {
  j = engine::OrderedJson::object();
  j["version"] = r.version;
  j["intDatas"] = engine::OrderedJson::object();
  for (const auto& [k, v] : r.intDatas) j["intDatas"][k] = v;
  j["floatDatas"] = engine::OrderedJson::object();
  for (const auto& [k, v] : r.floatDatas) j["floatDatas"][k] = engine::float_to_shortest_double(v);
  j["stringDatas"] = engine::OrderedJson::object();
  for (const auto& [k, v] : r.stringDatas) j["stringDatas"][k] = v;
}

inline void from_json(const engine::OrderedJson& j, TestRecord& r) {
  r = TestRecord{};
  r.version = j.at("version").get<int>();
  for (const auto& [k, v] : j.at("intDatas").items()) r.intDatas[k] = v.get<int>();
  for (const auto& [k, v] : j.at("floatDatas").items()) r.floatDatas[k] = v.get<float>();
  for (const auto& [k, v] : j.at("stringDatas").items()) r.stringDatas[k] = v.get<std::string>();
}

inline TestRecord RecordAtLevel(int level) {
  TestRecord r;
  r.version = 1;
  r.intDatas["level_no"] = level;
  r.intDatas["CURRENCY"] = 100 + level;
  r.floatDatas["volume"] = 0.1f;
  r.stringDatas["selected_knife"] = "knife_" + std::to_string(level);
  return r;
}

// The game's save comparison: "level_no", a missing key counting as 0.
inline int CompareLevel(const TestRecord& local, const TestRecord& cloud) {
  auto level = [](const TestRecord& r) {
    auto it = r.intDatas.find("level_no");
    return it == r.intDatas.end() ? 0 : it->second;
  };
  const int a = level(local), b = level(cloud);
  return a < b ? -1 : (a > b ? 1 : 0);
}

struct SentEvent {
  std::string name;
  std::optional<engine::BoxedMap> data;
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    if (data)
      for (const auto& [k, v] : *data) out.push_back(k);
    return out;
  }
  const engine::Boxed& at(const std::string& key) const {
    static const engine::Boxed none;
    const engine::Boxed* v = data ? data->find(key) : nullptr;
    return v ? *v : none;
  }
};

class RecordingReporter : public IEventReporter {
 public:
  void SendEvent(const std::string& eventName, const std::optional<engine::BoxedMap>& eventData) override {
    events.push_back({eventName, eventData});
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.name);
    return out;
  }
  std::vector<SentEvent> events;
};

class RecordingLogger : public ILogger {
 public:
  void Log(LogLevel level, const std::string& message) override { lines.emplace_back(level, message); }
  bool IsLogged(LogLevel level) const override { return !unlogged.contains(level); }
  std::vector<std::string> texts(LogLevel level) const {
    std::vector<std::string> out;
    for (const auto& [l, t] : lines)
      if (l == level) out.push_back(t);
    return out;
  }
  bool contains(LogLevel level, const std::string& text) const {
    for (const auto& [l, t] : lines)
      if (l == level && t == text) return true;
    return false;
  }
  std::vector<std::pair<LogLevel, std::string>> lines;
  // Levels this logger says it does not take (it still records a line it is handed).
  std::set<LogLevel> unlogged;
};

class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "frothwick-ss-" + std::string(info ? info->name() : "test") + "-" +
                       std::to_string(::getpid()) + "-" + std::to_string(counter++);
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = fs::temp_directory_path() / name;
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

class SessionStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Paths::set_persistent_data_path(folder_.path());
    engine::Prefs::reset_for_tests();
    SessionStatePlugin::ResetForTests();
    register_session_state_content();
  }
  void TearDown() override {
    SessionStatePlugin::ResetForTests();
    engine::Prefs::reset_for_tests();
    engine::Paths::set_persistent_data_path({});
  }

  // Starts the package as the game does (the production profile, the game's serializer).
  void Start(std::string profile = ProfileDefs::Production) {
    config_.ProfileTemplate = std::move(profile);
    config_.EventReporter = reporter;
    config_.DataSerializer = std::make_shared<JsonDataSerializer>();
    config_.Logger = logger;
    SessionStatePlugin::Init(&config_, nullptr, "{}");
  }
  // A new process after a clean stop (the engine writes the stored preferences when it stops):
  // nothing in memory, the stored preferences read back from disk.
  void Restart() {
    engine::Prefs::flush_on_shutdown();
    RestartAfterKill();
  }
  // A new process after the last one was killed: what it held only in memory is lost.
  void RestartAfterKill() {
    SessionStatePlugin::ResetForTests();
    engine::Prefs::reset_for_tests();
    reporter->events.clear();
    logger->lines.clear();
    Start(config_.ProfileTemplate);
  }
  static void UseBackupCount(int count) {
    auto profile = std::make_shared<TemplateProfile>();
    profile->maxBackupCount = count;
    SessionStatePlugin::SwitchProfile(profile);
  }

  bool SaveLevel(int level) {
    TestRecord r = RecordAtLevel(level);
    return SessionStatePlugin::Save<TestRecord>(TriggerDefs::OnCriticalProgress, r, &CompareLevel);
  }
  // The level of the record a fresh load gives, or -1 for none.
  static int LoadedLevel() {
    auto info = SessionStatePlugin::Load<TestRecord>();
    if (!info || !info->Data()) return -1;
    return info->Data()->intDatas.at("level_no");
  }

  fs::path StorageDir() const { return folder_.path() / "session_state"; }
  fs::path SlotPath(int slot) const { return StorageDir() / ("storage_data." + std::to_string(slot)); }
  static int StoredIndex() { return engine::Prefs::get_int("session_state_data_index", -1); }

  TempFolder folder_;
  SessionStateConfig config_;
  std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
  std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
};

inline std::vector<std::uint8_t> ReadBytes(const fs::path& p) { return engine::read_all_bytes(p).value_or(std::vector<std::uint8_t>{}); }
inline void WriteBytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(p.parent_path());
  ASSERT_TRUE(engine::write_all_bytes(p, bytes).ok);
}

}  // namespace session_state_test
