#pragma once
// Small pieces of the service layer that every wrapper uses: its own logger (which writes
// nothing), the reader of native message records, the streaming-assets reader, and the registry
// of the layer's types by name through which parts of the layer find each other at run time.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/support/boxed.h"
#include "engine/support/json.h"

namespace Wexmoor::QVPlugins {

// The layer's trace logger. Its lines are written nowhere.
class QVPLogger {
 public:
  static void Log(std::string_view message, const engine::BoxedMap* eventParams = nullptr);
};

// Native message records, read field by field. A text that is not a JSON object logs an error
// and gives none; a field that is missing or of another kind reads as its default.
class JsonUtilityWrapper {
 public:
  static std::optional<engine::Json> FromJson(std::string_view json);

  static bool Bool(const std::optional<engine::Json>& record, std::string_view field, bool fallback = false);
  static std::int64_t Int(const std::optional<engine::Json>& record, std::string_view field, std::int64_t fallback = 0);
  static double Double(const std::optional<engine::Json>& record, std::string_view field, double fallback = 0);
  static std::string Text(const std::optional<engine::Json>& record, std::string_view field, std::string_view fallback = {});
};

class QVPUtils {
 public:
  // The bytes of a file under the streaming-assets folder; none (with an error line) when the
  // path leaves that folder, or the file is missing or unreadable.
  static std::optional<std::vector<std::uint8_t>> ReadDataFromStreamingAssets(std::string_view path);
};

// The argument of a native message: the text the native side sent, or none.
std::optional<std::string> native_message_text(const engine::MethodArg& arg);

// Types of the layer by name, in place of run-time reflection: message receivers that can be
// added to an object, and static methods that can be called with an argument list.
class QVPTypeRegistry {
 public:
  using ComponentAdder = std::function<engine::Component*(engine::Object&)>;
  using StaticMethod = std::function<engine::Boxed(const engine::BoxedList&)>;

  static void AddComponentType(std::string name, ComponentAdder adder);
  static const ComponentAdder* FindComponentType(std::string_view name);

  static void AddStaticMethod(std::string type, std::string method, StaticMethod fn);
  static bool HasType(std::string_view type);
  static const StaticMethod* FindStaticMethod(std::string_view type, std::string_view method);

  // Forgets a type (a build without that service).
  static void RemoveType(std::string_view type);
  // Puts back the types this layer is built with.
  static void RestoreBuiltinTypes();
};

}  // namespace Wexmoor::QVPlugins
