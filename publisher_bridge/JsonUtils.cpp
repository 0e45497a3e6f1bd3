/*
 * Writes boxed maps and lists as one line of text, the two functions calling each other for nested
 * values.
 */
#include "publisher_bridge/QVPManager.h"

// A key a displayed as 1 and a key b with the list 1, 2 give { "a": "1", "b": [ 1, 2 ] }: plain
// values are quoted in a map but not in a list. A null map gives NULL.
std::string JsonUtils::ToJsonString(const engine::BoxedMap* parameters) {
  if (!parameters) return "NULL";
  std::string out = "{ ";
  bool first = true;
  for (const auto& [key, value] : *parameters) {
    if (!first) out += ", ";
    first = false;
    out += "\"" + key + "\": ";
    if (const engine::BoxedMap* m = value.as_map()) out += ToJsonString(m);
    else if (const engine::BoxedList* l = value.as_list()) out += ToJsonString(*l);
    else out += "\"" + value.to_display_text() + "\"";
  }
  return out + " }";
}

std::string JsonUtils::ToJsonString(const engine::BoxedList& array) {
  std::string out = "[ ";
  for (std::size_t i = 0; i < array.size(); ++i) {
    if (i) out += ", ";
    const engine::Boxed& v = array[i];
    if (const engine::BoxedMap* m = v.as_map()) out += ToJsonString(m);
    else if (const engine::BoxedList* l = v.as_list()) out += ToJsonString(*l);
    else out += v.to_display_text();
  }
  return out + " ]";
}
