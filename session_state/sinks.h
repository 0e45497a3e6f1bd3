#pragma once
// The default log sink, analytics sink and serializer that the manager installs when the
// configuration leaves a slot unset, and the game's own JSON serializer.
#include <string>

#include "session_state/interfaces.h"

namespace Quillfen::GameServices::SessionState::Internal {

// Errors as "[SessionState] [Error] ...", warnings as "[SessionState] [Warning] ...", every other
// level (Debug included) as an info line "[SessionState] [<level>] ...".
class DefaultLogger : public ILogger {
 public:
  void Log(LogLevel level, const std::string& message) override;
  // Every level goes to the engine log: logged while the engine log has an output.
  bool IsLogged(LogLevel level) const override;
};

// Writes each event as one info line; sends nothing anywhere.
class DefaultEventReporter : public IEventReporter {
 public:
  void SendEvent(const std::string& eventName, const std::optional<engine::BoxedMap>& eventData) override;
};

// The engine's JSON utility: compact JSON of the payload's members.
class DefaultDataSerializer : public IDataSerializer {
 public:
  engine::OrderedJson DeserializeTree(std::string_view dataString) override;
  std::string SerializeTree(const engine::OrderedJson& data) override;
  std::optional<std::string> SerializeWritten(const PayloadWriter& payload) override;
};

}  // namespace Quillfen::GameServices::SessionState::Internal

// The game's serializer: compact JSON with the members in the order the payload declares them.
// Empty or "null" text reads as none; anything that is not JSON throws.
class JsonDataSerializer : public Quillfen::GameServices::SessionState::IDataSerializer {
 public:
  engine::OrderedJson DeserializeTree(std::string_view dataString) override;
  std::string SerializeTree(const engine::OrderedJson& data) override;
  std::optional<std::string> SerializeWritten(const Quillfen::GameServices::SessionState::PayloadWriter& payload) override;
};
