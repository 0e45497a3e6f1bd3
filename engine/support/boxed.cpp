/*
 * Implements the insertion-ordered map and the readings of a dynamic value that depend on its
 * kind. The map's set and operator[] search for the key before appending, so neither adds a second
 * entry for it. Display text and equality recurse through nested lists and maps.
 */
#include "engine/support/boxed.h"

#include <algorithm>

#include "engine/support/format.h"

namespace engine {

// ---- BoxedMap ---------------------------------------------------------------------------------

BoxedMap::BoxedMap(std::initializer_list<Entry> entries) {
  entries_.reserve(entries.size());
  // Goes through set() instead of copying the list, so {a:1, b:2, a:3} ends as a:3, b:2.
  for (const Entry& e : entries) set(e.first, e.second);
}

// The pointer leads into the entry vector, so a later append or erase can invalidate it.
const Boxed* BoxedMap::find(std::string_view key) const {
  for (const Entry& e : entries_) {
    if (e.first == key) return &e.second;
  }
  return nullptr;
}

Boxed* BoxedMap::find(std::string_view key) {
  for (Entry& e : entries_) {
    if (e.first == key) return &e.second;
  }
  return nullptr;
}

void BoxedMap::set(std::string key, Boxed value) {
  if (Boxed* existing = find(key)) {
    *existing = std::move(value);
    return;
  }
  entries_.emplace_back(std::move(key), std::move(value));
}

Boxed& BoxedMap::operator[](std::string_view key) {
  if (Boxed* existing = find(key)) return *existing;
  // Appending may reallocate the vector, which invalidates references handed out earlier.
  entries_.emplace_back(std::string(key), Boxed());
  return entries_.back().second;
}

bool BoxedMap::erase(std::string_view key) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.first == key; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

bool BoxedMap::operator==(const BoxedMap& other) const { return entries_ == other.entries_; }

// ---- Boxed ------------------------------------------------------------------------------------

std::optional<std::int64_t> Boxed::as_integer() const {
  if (auto v = as_int32()) return *v;
  return as_int64();
}

std::optional<double> Boxed::as_number() const {
  switch (kind()) {
    case Kind::Int32: return static_cast<double>(*as_int32());
    // Integers beyond 2^53 in magnitude may round to a nearby double.
    case Kind::Int64: return static_cast<double>(*as_int64());
    // Widening keeps the float's exact value, so 0.1f becomes 0.10000000149011612 although its
    // display text is "0.1".
    case Kind::Float: return static_cast<double>(*as_float());
    case Kind::Double: return *as_double();
    default: return std::nullopt;
  }
}

std::string Boxed::to_display_text() const {
  switch (kind()) {
    case Kind::Null: return {};
    case Kind::Bool: return format_bool(*as_bool());
    case Kind::Int32: return std::to_string(*as_int32());
    case Kind::Int64: return std::to_string(*as_int64());
    case Kind::Float: return format_float(*as_float());
    case Kind::Double: return format_double(*as_double());
    // Text gets no quotes or escapes even inside a list, so the one item "a, b" prints like two.
    case Kind::Text: return *as_text();
    case Kind::List: {
      std::string out = "[";
      bool first = true;
      // A null item adds empty text but keeps its separator: 1, null, 2 prints as "[1, , 2]".
      for (const Boxed& item : *as_list()) {
        if (!first) out += ", ";
        first = false;
        out += item.to_display_text();
      }
      out += "]";
      return out;
    }
    case Kind::Map: {
      std::string out = "{";
      bool first = true;
      for (const auto& [key, item] : *as_map()) {
        if (!first) out += ", ";
        first = false;
        out += key;
        out += ": ";
        out += item.to_display_text();
      }
      out += "}";
      return out;
    }
  }
  return {};
}

// The variant compares the held alternative first, then the value. A NaN is therefore unequal even
// to itself.
bool Boxed::operator==(const Boxed& other) const { return value_ == other.value_; }

}  // namespace engine
