#pragma once
// The package's sample: a small value payload, a logger with its own tag, and a driver that
// saves, loads and clears through the facade the way a host would.
#include <memory>
#include <optional>
#include <string>

#include "engine/async/task.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "session_state/session_state_plugin.h"

namespace Quillfen::GameServices::SessionState::Sample {

struct DataSample {
  std::string playerName;
  int level = 0;
  int xp = 0;

  std::string ToString() const;
  friend bool operator==(const DataSample&, const DataSample&) = default;
};
void to_json(engine::OrderedJson& j, const DataSample& value);
void from_json(const engine::OrderedJson& j, DataSample& value);

class LoggerSample : public ILogger {
 public:
  static constexpr const char* LOG_TAG = "[Sample]";
  void Log(LogLevel level, const std::string& message) override;
};

class SessionStateSample {
 public:
  DataSample data;
  std::string triggerKey = TriggerDefs::OnPlayerLevelUp;
  bool smartMode = false;
  bool devMode = false;
  bool enableCloud = false;

  // Starts the session state with the sample's configuration (once). With cloud on it signs the
  // player in first and turns cloud save on. When the host has started the session state
  // already (a running game), only the sample's cloud profile is added to it.
  engine::Task<void> Initialize(std::shared_ptr<IEventReporter> eventReporter = nullptr);
  void Save();
  void Load();
  void Clear();
  // "Override From Cloud": fetches the stored record; the fetched handler takes it into `data`.
  engine::Task<void> CloudGetAsync();
  static int CompareData(const DataSample& data1, const DataSample& data2);
  // The fetch the ready handler started, if it did.
  const std::optional<engine::Task<void>>& ReadyFetch() const { return _readyFetch; }

 private:
  void SwitchProfileIfNeeded();
  void ResultLine(const char* operation, bool succeeded) const;
  void OnFirstFetch();
  void OnReadyToFetch();
  void OnFetched();

  engine::Subscription _firstFetch;
  engine::Subscription _readyToFetch;
  engine::Subscription _fetched;
  std::optional<engine::Task<void>> _readyFetch;

  bool _initialized = false;
  bool _inDevMode = false;
};

// The developer scene "SessionStateSample": the sample with cloud on in a running game. It signs
// in with the platform account of the configuration section "sessionStateSample"
// ({"platformUserId": "...", "serverCode": "..."}), turns cloud save on, signals that a fetch
// can start (the sample takes a fetched record that is ahead), then levels the record up once
// and saves it, which uploads it.
inline constexpr const char* kSessionStateSampleScene = "SessionStateSample";

class SessionStateSampleScene : public engine::Component {
 public:
  SessionStateSample sample;
  void start() override;

 private:
  engine::Task<void> Run();
};

void register_session_state_sample_scene();

}  // namespace Quillfen::GameServices::SessionState::Sample

template <>
struct Quillfen::GameServices::SessionState::PayloadTraits<Quillfen::GameServices::SessionState::Sample::DataSample> {
  static constexpr bool is_value_type = true;
};
