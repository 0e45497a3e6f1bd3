#pragma once
// The package's sample: a small value payload, a logger with its own tag, and a driver that
// saves, loads and clears through the facade the way a host would.
#include <memory>
#include <string>

#include "engine/async/task.h"
#include "engine/core/event.h"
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

  // Starts the session state with the sample's configuration (once).
  void Initialize(std::shared_ptr<IEventReporter> eventReporter = nullptr);
  void Save();
  void Load();
  void Clear();
  // "Override From Cloud": fetches the stored record; the fetched handler takes it into `data`.
  engine::Task<void> CloudGetAsync();
  static int CompareData(const DataSample& data1, const DataSample& data2);

 private:
  void SwitchProfileIfNeeded();
  void ResultLine(const char* operation, bool succeeded) const;
  void OnFirstFetch();
  void OnReadyToFetch();
  void OnFetched();

  engine::Subscription _firstFetch;
  engine::Subscription _readyToFetch;
  engine::Subscription _fetched;

  bool _initialized = false;
  bool _inDevMode = false;
};

}  // namespace Quillfen::GameServices::SessionState::Sample

template <>
struct Quillfen::GameServices::SessionState::PayloadTraits<Quillfen::GameServices::SessionState::Sample::DataSample> {
  static constexpr bool is_value_type = true;
};
