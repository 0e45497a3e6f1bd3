/*
 * Turns the saved record into JSON and back. Two writers, one building a tree and one streaming
 * text, emit the same members in the same order. The reader fills a local record, throws on a
 * wrong shape, brings the counters into range and only then replaces the caller's record. The
 * counter table also serves StoragePrefs, which checks integers taken from the engine's
 * preferences against it.
 */
#include "foundation/storage/StorageData.h"

#include <cmath>
#include <limits>

#include <stdexcept>

#include "engine/support/format.h"
#include "engine/support/log.h"

namespace Game::Storage {

namespace {
// A float is written in the shortest form that reads back as the same float; JSON has no form for
// the non-finite ones.
double StoredFloat(float v) { return std::isfinite(v) ? engine::float_to_shortest_double(v) : 0.0; }
}  // namespace

// Insertion order becomes the member order of the text, so a member added or moved here has to be
// added or moved in write_json too.
void to_json(engine::OrderedJson& j, const StorageData& data) {
  j = engine::OrderedJson::object();
  j["version"] = data.version;
  engine::OrderedJson ints = engine::OrderedJson::object();
  for (auto& [k, v] : data.intDatas) ints[k] = v;
  engine::OrderedJson floats = engine::OrderedJson::object();
  // A NaN or infinity is stored as 0; 0.1f goes out as 0.1 and not as the widened 0.10000000149.
  for (auto& [k, v] : data.floatDatas) floats[k] = StoredFloat(v);
  engine::OrderedJson strings = engine::OrderedJson::object();
  for (auto& [k, v] : data.stringDatas) strings[k] = v;
  j["intDatas"] = std::move(ints);
  j["floatDatas"] = std::move(floats);
  j["stringDatas"] = std::move(strings);
}

void write_json(engine::JsonTextWriter& out, const StorageData& data) {
  out.begin_object();
  out.key("version");
  out.value(data.version);
  out.key("intDatas");
  out.begin_object();
  for (auto& [k, v] : data.intDatas) {
    out.key(k);
    out.value(v);
  }
  out.end_object();
  out.key("floatDatas");
  out.begin_object();
  for (auto& [k, v] : data.floatDatas) {
    out.key(k);
    out.value(StoredFloat(v));
  }
  out.end_object();
  out.key("stringDatas");
  out.begin_object();
  for (auto& [k, v] : data.stringDatas) {
    out.key(k);
    out.value(std::string_view(v));
  }
  out.end_object();
  out.end_object();
}

// Results go to a local record until the last line, so a throw leaves data as it was. Members with
// other names are ignored.
void from_json(const engine::OrderedJson& j, StorageData& data) {
  // A record that does not have this shape is not this game's record: the error makes the
  // session state reject it (and fall back to an older backup) rather than load half of it.
  auto fail = [](const std::string& what) { throw std::invalid_argument("StorageData: " + what); };
  auto to_int32 = [&](const engine::OrderedJson& v, const std::string& what) {
    if (!v.is_number_integer()) fail(what + " is not an integer");
    // Reading 64 bits first lets 2147483648 fail the range test instead of wrapping to a negative
    // number in the cast.
    auto n = v.get<std::int64_t>();
    if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
      fail(what + " is out of range");
    return static_cast<std::int32_t>(n);
  };
  if (!j.is_object()) fail("not an object");
  StorageData out;
  // A missing or null version stays 0, which StorageManager takes as a record still to be
  // upgraded.
  if (auto it = j.find("version"); it != j.end() && !it->is_null()) out.version = to_int32(*it, "version");
  auto section = [&](const char* name) -> const engine::OrderedJson* {
    auto it = j.find(name);
    if (it == j.end() || it->is_null()) return nullptr;
    if (!it->is_object()) fail(std::string(name) + " is not an object");
    return &*it;
  };
  if (auto* ints = section("intDatas"))
    for (auto& [k, v] : ints->items()) out.intDatas.set(k, to_int32(v, k));
  if (auto* floats = section("floatDatas"))
    for (auto& [k, v] : floats->items()) {
      if (!v.is_number()) fail(k + " is not a number");
      const double d = v.get<double>();
      // A float cannot hold a number such as 1e39, and converting it would be undefined, so this
      // one entry is dropped while the rest of the record still loads.
      if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
        engine::log::warning("StorageManager: the stored float \"" + k + "\" is beyond float range; it is left out");
        continue;
      }
      out.floatDatas.set(k, static_cast<float>(d));
    }
  if (auto* strings = section("stringDatas"))
    for (auto& [k, v] : strings->items()) {
      if (!v.is_string()) fail(k + " is not a text");
      out.stringDatas.set(k, v.get<std::string>());
    }
  KeepCountersInRange(out);
  data = std::move(out);
}

namespace {
struct Counter {
  const char* key;
  std::int32_t defaultValue;
};
// Apart from level_match3, these defaults equal the ones SingletonClass passes when it reads the
// same keys; change both together.
constexpr Counter kCounters[] = {
    {"level_no", 1},           {"level_noOverall", 1},         {"soap_no", 1},
    {"level_noSoapMaker", 1},  {"level_noGlitterLevel", 0},    {"level_noGlitterLevelStarted", 0},
    {"LAST_MISSIONID_LEVEL", 0}, {"currency", 25},             {"keys_collected", 0},
    {"next_key_no", 0},        {"key_interval", 3},            {"level_match3", 0},
};
}  // namespace

// level_no = -5 becomes 1 and currency = 2000000000 becomes 25, while knife_cost = -5 passes
// through because it is not in the table.
std::int32_t CounterInRange(std::string_view key, std::int32_t value) {
  if (value >= 0 && value <= kMaxCounterValue) return value;
  for (const Counter& counter : kCounters) {
    if (key != counter.key) continue;
    engine::log::warning(engine::format_text("StorageManager: the stored counter \"{0}\" = {1} is out of range; using {2}",
                                             counter.key, value, counter.defaultValue));
    return counter.defaultValue;
  }
  return value;
}

// Counters absent from the record are not added, so a later read can still pick up the engine's
// stored preference.
void KeepCountersInRange(StorageData& data) {
  for (const Counter& counter : kCounters) {
    const std::int32_t* value = data.intDatas.find(counter.key);
    if (value != nullptr) data.intDatas.set(counter.key, CounterInRange(counter.key, *value));
  }
}

}  // namespace Game::Storage
