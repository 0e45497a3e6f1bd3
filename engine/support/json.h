#pragma once
// JSON for the engine and the game: nlohmann::json (members sorted) and nlohmann::ordered_json
// (members kept in insertion order, for formats where the order binds). Parsing and writing
// through these helpers never throws.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace engine {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Arrays and objects nested deeper than this are refused: every reader of outside input walks
// the tree by recursion somewhere (writing it back, building objects from it), and a text of a
// few hundred kilobytes nested 100 000 deep would overflow the stack there.
inline constexpr std::size_t kJsonMaxDepth = 512;

// Parses a complete JSON text. Gives nullopt on any syntax error, trailing text, or nesting
// deeper than max_depth (json_too_deep tells that case apart for an error line).
std::optional<Json> parse_json(std::string_view text, std::size_t max_depth = kJsonMaxDepth);
std::optional<OrderedJson> parse_ordered_json(std::string_view text, std::size_t max_depth = kJsonMaxDepth);

// True when the text opens more than max_depth arrays or objects inside one another (strings
// are skipped, nothing is parsed). Costs one pass over the text and no memory.
bool json_too_deep(std::string_view text, std::size_t max_depth = kJsonMaxDepth);

// Writes JSON text (compact when indent is negative). Strings holding invalid UTF-8 are written
// with U+FFFD in place of the bad bytes instead of throwing.
std::string to_json_text(const Json& value, int indent = -1);
std::string to_json_text(const OrderedJson& value, int indent = -1);

// Writes compact JSON text straight from values, without building a tree: the text is byte for
// byte what to_json_text gives for the tree of the same values in the same order (the same
// escapes, the same shortest digits of a double, "null" for a non-finite one, U+FFFD for bytes
// that are not UTF-8). The caller writes a well-formed sequence: a key before each member value,
// every object and array closed.
class JsonTextWriter {
 public:
  JsonTextWriter() = default;
  // Writes on after what `out` already holds (a buffer reused from an earlier text); its spare
  // capacity is used before the writer asks for more.
  explicit JsonTextWriter(std::string out);

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(std::string_view name);
  void value(std::string_view text);
  void value(const char* text) { value(std::string_view(text)); }
  void value(std::int64_t number);
  void value(std::int32_t number) { value(static_cast<std::int64_t>(number)); }
  void value(double number);
  void value(bool flag);
  void null_value();

  // The text so far; valid until the next write.
  const std::string& text() const;
  std::string take() &&;

 private:
  // Where n more bytes go at the end of the text; the caller then counts them into used_.
  char* room(std::size_t n) {
    if (out_.size() - used_ < n) grow(n);
    return out_.data() + used_;
  }
  void grow(std::size_t n);
  void put(char c) {
    *room(1) = c;
    ++used_;
  }
  void append(std::string_view bytes);
  void separate() {
    if (after_value_) put(',');
  }
  void open(char bracket);
  void close(char bracket);
  void string(std::string_view text);
  void quoted(std::string_view text);

  // The text is out_[0, used_); the bytes after it are room made ahead of the writes.
  mutable std::string out_;
  std::size_t used_ = 0;
  bool after_value_ = false;
};

}  // namespace engine
