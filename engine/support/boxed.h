#pragma once
// Boxed: the dynamic value of the system. Analytics parameters, remote configuration maps and
// everything the service layer's JSON reader gives back are Boxed values.
//
// A Boxed holds exactly one of: null, bool, 32-bit int, 64-bit int, float, double, text (UTF-8),
// a list of Boxed, or a map from text to Boxed. Maps keep their insertion order, because the
// order of parameters is part of what gets written; setting a key that exists replaces its value
// in place.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

class Boxed;

using BoxedList = std::vector<Boxed>;

// Insertion-ordered map from text keys to Boxed values. Lookups are linear: these maps are small.
class BoxedMap {
 public:
  using Entry = std::pair<std::string, Boxed>;
  using iterator = std::vector<Entry>::iterator;
  using const_iterator = std::vector<Entry>::const_iterator;

  BoxedMap() = default;
  // A later duplicate key replaces the earlier value, keeping the earlier position.
  BoxedMap(std::initializer_list<Entry> entries);

  const Boxed* find(std::string_view key) const;
  Boxed* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  // Replaces the value of an existing key in place, or appends a new entry at the end.
  void set(std::string key, Boxed value);
  // The value of `key`, appending a null entry at the end when the key is missing.
  Boxed& operator[](std::string_view key);
  // Removes the key; true when it was there. The order of the others is kept.
  bool erase(std::string_view key);

  // Defined below Boxed: the vector's members need the complete entry type.
  std::size_t size() const;
  bool empty() const;
  void clear();
  void reserve(std::size_t count);

  iterator begin();
  iterator end();
  const_iterator begin() const;
  const_iterator end() const;

  // Same entries in the same order.
  bool operator==(const BoxedMap& other) const;

 private:
  std::vector<Entry> entries_;
};

class Boxed {
 public:
  enum class Kind { Null, Bool, Int32, Int64, Float, Double, Text, List, Map };

  Boxed() = default;
  Boxed(std::nullptr_t) {}

  // Only a real bool becomes a bool (a pointer never does).
  template <class T>
    requires std::same_as<T, bool>
  Boxed(T value) : value_(value) {}

  // Signed integers of 32 bits or less become Int32, wider ones and unsigned ones up to 32 bits
  // become Int64. Unsigned 64-bit values do not fit every value: cast them first.
  template <class T>
    requires(std::is_integral_v<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
             !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> &&
             !std::same_as<T, char16_t> && !std::same_as<T, char32_t>)
  Boxed(T value) {
    static_assert(std::is_signed_v<T> || sizeof(T) < sizeof(std::int64_t),
                  "an unsigned 64-bit value may not fit a Boxed: cast it to std::int64_t first");
    if constexpr (std::is_signed_v<T> && sizeof(T) <= sizeof(std::int32_t)) {
      value_ = static_cast<std::int32_t>(value);
    } else {
      value_ = static_cast<std::int64_t>(value);
    }
  }

  Boxed(float value) : value_(value) {}
  Boxed(double value) : value_(value) {}

  // A null pointer gives a null Boxed.
  Boxed(const char* text) {
    if (text != nullptr) value_ = std::string(text);
  }
  Boxed(std::string text) : value_(std::move(text)) {}
  Boxed(std::string_view text) : value_(std::string(text)) {}

  Boxed(BoxedList list) : value_(std::move(list)) {}
  Boxed(BoxedMap map) : value_(std::move(map)) {}

  Kind kind() const { return static_cast<Kind>(value_.index()); }

  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_int32() const { return kind() == Kind::Int32; }
  bool is_int64() const { return kind() == Kind::Int64; }
  bool is_float() const { return kind() == Kind::Float; }
  bool is_double() const { return kind() == Kind::Double; }
  bool is_text() const { return kind() == Kind::Text; }
  bool is_list() const { return kind() == Kind::List; }
  bool is_map() const { return kind() == Kind::Map; }
  // Int32 or Int64.
  bool is_integer() const { return is_int32() || is_int64(); }
  // Any of the four number kinds.
  bool is_number() const { return is_integer() || is_float() || is_double(); }

  // Exact-kind accessors: empty (or null) unless the value is of that kind.
  std::optional<bool> as_bool() const { return get<bool>(); }
  std::optional<std::int32_t> as_int32() const { return get<std::int32_t>(); }
  std::optional<std::int64_t> as_int64() const { return get<std::int64_t>(); }
  std::optional<float> as_float() const { return get<float>(); }
  std::optional<double> as_double() const { return get<double>(); }
  const std::string* as_text() const { return std::get_if<std::string>(&value_); }
  std::string* as_text() { return std::get_if<std::string>(&value_); }
  const BoxedList* as_list() const { return std::get_if<BoxedList>(&value_); }
  BoxedList* as_list() { return std::get_if<BoxedList>(&value_); }
  const BoxedMap* as_map() const { return std::get_if<BoxedMap>(&value_); }
  BoxedMap* as_map() { return std::get_if<BoxedMap>(&value_); }

  // Widening accessors: an Int32 or Int64 as 64-bit; any number kind as a double.
  std::optional<std::int64_t> as_integer() const;
  std::optional<double> as_number() const;

  // The value as text, the way the rest of the system prints values: booleans "True" / "False",
  // integers in decimal, floats and doubles as format_float / format_double print them (the
  // shortest form that reads back exactly: "0.1", "5", "1E+20", "NaN"), text as it is, null as
  // empty text, lists as "[a, b]" and maps as "{key: value, ...}" of their items' texts.
  std::string to_display_text() const;

  // Same kind and same value (an Int32 1 is not an Int64 1; maps compare in order).
  bool operator==(const Boxed& other) const;

 private:
  template <class T>
  std::optional<T> get() const {
    if (const T* v = std::get_if<T>(&value_)) return *v;
    return std::nullopt;
  }

  // Alternatives are in the order of Kind.
  std::variant<std::monostate, bool, std::int32_t, std::int64_t, float, double, std::string,
               BoxedList, BoxedMap>
      value_;
};

inline std::size_t BoxedMap::size() const { return entries_.size(); }
inline bool BoxedMap::empty() const { return entries_.empty(); }
inline void BoxedMap::clear() { entries_.clear(); }
inline void BoxedMap::reserve(std::size_t count) { entries_.reserve(count); }
inline BoxedMap::iterator BoxedMap::begin() { return entries_.begin(); }
inline BoxedMap::iterator BoxedMap::end() { return entries_.end(); }
inline BoxedMap::const_iterator BoxedMap::begin() const { return entries_.begin(); }
inline BoxedMap::const_iterator BoxedMap::end() const { return entries_.end(); }

}  // namespace engine
