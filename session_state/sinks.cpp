/*
 * Supplies the default logger, event reporter and serializer, plus the game's own JSON serializer.
 * Both serializers share the same helpers, so they read and write identical text: ParseTree for
 * reading, WriteTree for a ready tree and WriteText for a payload that writes itself. The logger
 * and the reporter both end in the engine log.
 */
#include "session_state/sinks.h"

#include <stdexcept>

#include "engine/support/log.h"

namespace Quillfen::GameServices::SessionState {

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "Debug";
    case LogLevel::Info: return "Info";
    case LogLevel::Warning: return "Warning";
    case LogLevel::Error: return "Error";
  }
  // Reached only by a value outside the enum, such as a cast integer.
  return "Unknown";
}

namespace {

engine::OrderedJson ParseTree(std::string_view text) {
  // Empty text gives a null tree, the same result as the text "null".
  if (text.empty()) return nullptr;
  // Depth is checked before parsing, so text nested too deep is refused before a tree is built
  // from it.
  if (engine::json_too_deep(text))
    throw std::invalid_argument("JSON text nested deeper than " + std::to_string(engine::kJsonMaxDepth) + " levels");
  // Parse errors carry their position, which is what a failed load line should show.
  return engine::OrderedJson::parse(text.begin(), text.end());
}

std::string WriteTree(const engine::OrderedJson& tree) {
  // Indent -1 gives compact output and false keeps non-ASCII characters as they are. With the
  // replace handler, invalid UTF-8 becomes the replacement character instead of making dump throw.
  return tree.dump(-1, ' ', false, engine::OrderedJson::error_handler_t::replace);
}

// The same compact JSON as WriteTree, from the payload's own writer.
std::string WriteText(const PayloadWriter& payload) {
  // Room for a text a little longer than the last one, so that it is not grown step by step.
  thread_local std::size_t lastSize = 0;
  std::string buffer;
  // After an 800-byte text this reserves 800 + 100 + 64 = 964 bytes; a thread's first call
  // reserves 64.
  buffer.reserve(lastSize + lastSize / 8 + 64);
  engine::JsonTextWriter out(std::move(buffer));
  payload(out);
  // The size is read before take() moves the text out. If the payload throws, the previous size
  // stays in use.
  lastSize = out.text().size();
  return std::move(out).take();
}

}  // namespace

namespace Internal {

void DefaultLogger::Log(LogLevel level, const std::string& message) {
  switch (level) {
    case LogLevel::Error: engine::log::error("[SessionState] [Error] " + message); break;
    case LogLevel::Warning: engine::log::warning("[SessionState] [Warning] " + message); break;
    // Debug and Info share the engine's info level, so the level name in the text is what tells
    // them apart.
    default: engine::log::info(std::string("[SessionState] [") + LogLevelName(level) + "] " + message); break;
  }
}

bool DefaultLogger::IsLogged(LogLevel /*level*/) const { return engine::log::has_output(); }

void DefaultEventReporter::SendEvent(const std::string& eventName, const std::optional<engine::BoxedMap>& eventData) {
  std::string text = "[[SessionState]] DefaultEventReporter: send event: " + eventName + " - {\n";
  // Without event data the braces are still written, with nothing between them.
  if (eventData) {
    for (const auto& [key, value] : *eventData) {
      text += '\t';
      text += key;
      text += ": ";
      text += value.to_display_text();
      text += '\n';
    }
  }
  text += '}';
  engine::log::info(text);
}

engine::OrderedJson DefaultDataSerializer::DeserializeTree(std::string_view dataString) { return ParseTree(dataString); }
std::string DefaultDataSerializer::SerializeTree(const engine::OrderedJson& data) { return WriteTree(data); }
std::optional<std::string> DefaultDataSerializer::SerializeWritten(const PayloadWriter& payload) {
  return WriteText(payload);
}

}  // namespace Internal
}  // namespace Quillfen::GameServices::SessionState

engine::OrderedJson JsonDataSerializer::DeserializeTree(std::string_view dataString) {
  // The helper sits in an unnamed namespace, yet the enclosing namespace's name reaches it from
  // here because both are in one translation unit.
  return Quillfen::GameServices::SessionState::ParseTree(dataString);
}
std::string JsonDataSerializer::SerializeTree(const engine::OrderedJson& data) {
  return Quillfen::GameServices::SessionState::WriteTree(data);
}
std::optional<std::string> JsonDataSerializer::SerializeWritten(
    const Quillfen::GameServices::SessionState::PayloadWriter& payload) {
  return Quillfen::GameServices::SessionState::WriteText(payload);
}
