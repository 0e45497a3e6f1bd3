#pragma once
// The session state's public types: log levels, the injected sinks and serializer, the payload
// holder that a load returns, and the payload rules.
//
// Payload types. The record operations are generic over the payload type T. A payload type plugs
// in with the JSON conversions of the serializers' tree type, found by argument lookup:
//     void to_json(engine::OrderedJson& j, const T& value);
//     void from_json(const engine::OrderedJson& j, T& value);
// (NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE and friends write these too). to_json sets the members in
// the order they are to be written. Payloads are held by value, so a copy is a deep copy: a
// payload type must not share state through pointers.
//
// "Absent": a record type (the default) is absent only when there is none at all; a value type
// (numbers, enumerations, or a type that specializes PayloadTraits with is_value_type = true) is
// absent also when it equals its default value T{}.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/support/boxed.h"
#include "engine/support/json.h"

namespace Quillfen::GameServices::SessionState {

enum class LogLevel : int { Debug = 0, Info = 1, Warning = 2, Error = 3 };
const char* LogLevelName(LogLevel level);

class ILogger {
 public:
  virtual ~ILogger() = default;
  virtual void Log(LogLevel level, const std::string& message) = 0;
  // False when a line of this level would reach no one just now: callers then skip building it.
  // A logger that cannot tell says true (the default).
  virtual bool IsLogged(LogLevel /*level*/) const { return true; }
};

// True when the logger exists and takes lines of the level.
inline bool IsLogged(const ILogger* logger, LogLevel level) { return logger != nullptr && logger->IsLogged(level); }

class IEventReporter {
 public:
  virtual ~IEventReporter() = default;
  // eventData: the parameters in the order they are to be sent; none for an event without a map.
  virtual void SendEvent(const std::string& eventName, const std::optional<engine::BoxedMap>& eventData) = 0;
};

template <class T>
concept WritesJsonText = requires(engine::JsonTextWriter& out, const T& value) { write_json(out, value); };

// A payload that writes its own JSON text, as the serializer's text path receives it.
class PayloadWriter {
 public:
  template <WritesJsonText T>
  explicit PayloadWriter(const T& payload)
      : _payload(&payload),
        _write([](engine::JsonTextWriter& out, const void* p) { write_json(out, *static_cast<const T*>(p)); }) {}
  void operator()(engine::JsonTextWriter& out) const { _write(out, _payload); }

 private:
  const void* _payload;
  void (*_write)(engine::JsonTextWriter&, const void*);
};

// Turns payloads into text and back. Implementations work on the JSON tree of the payload;
// Serialize<T> and Deserialize<T> convert between T and that tree. Beside the tree there is a
// text path for payloads that write their own JSON: a serializer whose text is the compact JSON
// of the tree takes it (SerializeWritten), and Serialize<T> then builds no tree.
class IDataSerializer {
 public:
  virtual ~IDataSerializer() = default;

  // The tree of a text; a null tree means "none". Throws on text it cannot read.
  virtual engine::OrderedJson DeserializeTree(std::string_view dataString) = 0;
  // The text of a tree.
  virtual std::string SerializeTree(const engine::OrderedJson& data) = 0;
  // The text path: the text of a payload written straight by its writer, or none when this
  // serializer's text is not that compact JSON (the default; Serialize<T> then takes the tree).
  // It must give what SerializeTree gives for the payload's tree, so a serializer that changes
  // the one changes the other too.
  virtual std::optional<std::string> SerializeWritten(const PayloadWriter& /*payload*/) { return std::nullopt; }

  template <class T>
  std::optional<T> Deserialize(std::string_view dataString) {
    engine::OrderedJson tree = DeserializeTree(dataString);
    if (tree.is_null()) return std::nullopt;
    return tree.template get<T>();
  }
  template <class T>
  std::string Serialize(const T& data) {
    if constexpr (WritesJsonText<T>) {
      if (std::optional<std::string> text = SerializeWritten(PayloadWriter(data))) return std::move(*text);
    }
    return SerializeTree(ToTree(data));
  }
  // The tree form of a payload, for whoever needs the tree rather than its text.
  template <class T>
  static engine::OrderedJson ToTree(const T& data) {
    engine::OrderedJson tree = data;
    return tree;
  }
};

template <class T>
struct PayloadTraits {
  static constexpr bool is_value_type = std::is_arithmetic_v<T> || std::is_enum_v<T>;
};

// A payload is present when it exists and, for a value type, differs from its default value.
template <class T>
bool IsPayloadValid(const T* payload) {
  if (payload == nullptr) return false;
  if constexpr (PayloadTraits<T>::is_value_type) {
    return !(*payload == T{});
  } else {
    return true;
  }
}
template <class T>
bool IsDataValid(const std::optional<T>& data) {
  return IsPayloadValid(data ? &*data : nullptr);
}

// (record read from a file or to be saved, record to compare with) -> order
template <class T>
using Comparison = std::function<int(const T&, const T&)>;

// What a load hands back: the payload and, when it came from a file, its text.
template <class T>
class IDataInfo {
 public:
  virtual ~IDataInfo() = default;
  virtual const std::optional<T>& Data() const = 0;
  virtual const std::optional<std::string>& DataString() const = 0;
};

}  // namespace Quillfen::GameServices::SessionState
