#pragma once
// The game's saved record: a layout version and three maps of values by text key.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/support/json.h"

namespace Game::Storage {

// A map that keeps its keys in insertion order, as the record's JSON text lists them.
template <class V>
class OrderedMap {
 public:
  OrderedMap() = default;
  OrderedMap(const OrderedMap&) = default;
  OrderedMap(OrderedMap&&) noexcept = default;
  OrderedMap& operator=(OrderedMap&&) noexcept = default;
  // A copy over a map holding the same keys in the same order (a record copied over the previous
  // save's copy: its values change far more often than its keys) assigns the values alone; the
  // index already says where each key is.
  OrderedMap& operator=(const OrderedMap& other) {
    if (this == &other) return *this;
    if (same_keys(other)) {
      for (std::size_t i = 0; i < entries_.size(); ++i) entries_[i].second = other.entries_[i].second;
    } else {
      entries_ = other.entries_;
      index_ = other.index_;
    }
    return *this;
  }

  const V* find(std::string_view key) const {
    auto it = index_.find(std::string(key));
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  void set(std::string_view key, V value) {
    auto it = index_.find(std::string(key));
    if (it != index_.end()) {
      entries_[it->second].second = std::move(value);
      return;
    }
    index_.emplace(std::string(key), entries_.size());
    entries_.emplace_back(std::string(key), std::move(value));
  }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() {
    entries_.clear();
    index_.clear();
  }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a.entries_ == b.entries_; }

 private:
  bool same_keys(const OrderedMap& other) const {
    if (entries_.size() != other.entries_.size()) return false;
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].first != other.entries_[i].first) return false;
    return true;
  }

  std::vector<std::pair<std::string, V>> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

struct StorageData {
  std::int32_t version = 0;
  OrderedMap<std::int32_t> intDatas;
  OrderedMap<float> floatDatas;
  OrderedMap<std::string> stringDatas;

  friend bool operator==(const StorageData&, const StorageData&) = default;
};

// JSON members in declaration order: version, intDatas, floatDatas, stringDatas.
void to_json(engine::OrderedJson& j, const StorageData& data);
// The same JSON written straight to text (the save's path): the text of to_json's tree, byte for
// byte.
void write_json(engine::JsonTextWriter& out, const StorageData& data);
// Reads what it can: a member of the wrong kind, or a value out of range, is skipped.
void from_json(const engine::OrderedJson& j, StorageData& data);

// The largest value a progress counter may hold when it is read: far above any real progress,
// and far enough below the integer limit that the game can always advance it.
inline constexpr std::int32_t kMaxCounterValue = 1'000'000'000;
// A progress counter's value, or its default (with a warning) when the value is negative or
// above kMaxCounterValue; a key that is no counter keeps any value.
std::int32_t CounterInRange(std::string_view key, std::int32_t value);
// Applies CounterInRange to every counter of the record; the rest stays as it is. from_json
// applies it.
void KeepCountersInRange(StorageData& data);

}  // namespace Game::Storage
