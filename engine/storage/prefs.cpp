/*
 * Holds typed key-value settings in memory and stores them as one JSON document. The first access
 * loads the file under the lock; after that, reads and changes touch only the map, and a change
 * sets the dirty flag. Nothing reaches the disk until save() or flush_on_shutdown() runs, and then
 * the whole map is written anew. The path is fixed at load time, so moving the persistent-data
 * folder later does not redirect a save until the state is reset.
 */
#include "engine/storage/prefs.h"

#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <variant>

#include "engine/storage/files.h"
#include "engine/storage/paths.h"
#include "engine/support/format.h"
#include "engine/support/json.h"
#include "engine/support/log.h"

namespace engine {

namespace {

constexpr const char* kFileName = "prefs.json";
constexpr int kFormat = 1;
// 4 MiB, or 4194304 bytes; a file of exactly this size is still read.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{4} << 20;

using Value = std::variant<int, float, std::string>;

struct PrefsState {
  // Recursive because flush_on_shutdown() calls save() while already holding it.
  std::recursive_mutex mutex;
  bool loaded = false;
  bool dirty = false;
  std::filesystem::path path;  // where the values were loaded from
  // The transparent comparison lets find() take a string_view without building a string.
  std::map<std::string, Value, std::less<>> values;
};

PrefsState& state() {
  static PrefsState* s = new PrefsState();
  return *s;
}

// JSON has no number for NaN or the infinities, so they are written as strings that
// float_from_json() turns back.
OrderedJson float_json(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
  return float_to_shortest_double(v);
}

std::optional<float> float_from_json(const Json& j) {
  if (j.is_number()) {
    const double d = j.get<double>();
    // Converting a double beyond float's range is undefined, so a value such as 1e39 (the limit is
    // about 3.4e38) is refused first.
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(d);
  }
  if (j.is_string()) {
    const auto& s = j.get_ref<const std::string&>();
    if (s == "NaN") return std::numeric_limits<float>::quiet_NaN();
    if (s == "Infinity") return std::numeric_limits<float>::infinity();
    if (s == "-Infinity") return -std::numeric_limits<float>::infinity();
  }
  return std::nullopt;
}

// Moves the file to the same name with ".damaged" added, so that the next save does not replace
// it. An earlier file of that name is overwritten, so only the latest one is kept.
void set_aside(const std::filesystem::path& path) {
  std::filesystem::path aside = path;
  aside += ".damaged";
  if (move_file(path, aside, /*overwrite=*/true))
    log::error("Prefs: kept the damaged file as " + aside.string());
  else
    log::error("Prefs: could not move the damaged file aside (" + file_system().last_error() + ")");
}

// Reads the file into s.values. Caller holds the lock.
void load(PrefsState& s) {
  // Set before anything is read: each early return below leaves an empty but loaded state, so a
  // bad file is handled and logged once, not on every access.
  s.loaded = true;
  s.dirty = false;
  s.values.clear();
  s.path = Prefs::file_path();
  if (!file_exists(s.path)) return;
  // A preferences file is a few kilobytes; one far larger is no preferences file.
  if (const auto size = file_size_of(s.path); size && *size > kMaxFileBytes) {
    log::error("Prefs: " + s.path.string() + " is larger than " + std::to_string(kMaxFileBytes) +
               " bytes; starting with no stored preferences");
    set_aside(s.path);
    return;
  }
  auto text = read_all_text(s.path);
  if (!text) {
    log::error("Prefs: could not read " + s.path.string() + " (" + file_system().last_error() +
               "); starting with no stored preferences");
    set_aside(s.path);  // a later save must not write over what could not be read
    return;
  }
  auto doc = parse_json(*text);
  if (!doc || !doc->is_object() || !doc->contains("values") || !(*doc)["values"].is_object()) {
    log::error("Prefs: " + s.path.string() + " is damaged; starting with no stored preferences");
    set_aside(s.path);
    return;
  }
  // A document without a format entry is accepted; one with 2 or the string "1" is set aside.
  if (auto fmt = doc->find("format"); fmt != doc->end() && (!fmt->is_number_integer() || *fmt != kFormat)) {
    log::error("Prefs: " + s.path.string() + " has an unknown format; starting with no stored preferences");
    set_aside(s.path);
    return;
  }
  // From here on a bad entry costs only itself, and the remaining entries are still loaded.
  int skipped = 0;
  for (const auto& [key, entry] : (*doc)["values"].items()) {
    if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string() || !entry.contains("value")) {
      ++skipped;
      continue;
    }
    const auto& type = entry["type"].get_ref<const std::string&>();
    const Json& v = entry["value"];
    if (type == "int" && v.is_number_integer()) {
      // Read as 64 bits so the range can be checked before narrowing: 3000000000 is skipped, not
      // wrapped to a negative int.
      const auto n = v.get<std::int64_t>();
      if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
        ++skipped;
        continue;
      }
      s.values[key] = static_cast<int>(n);
    } else if (type == "float") {
      auto f = float_from_json(v);
      if (!f) {
        ++skipped;
        continue;
      }
      s.values[key] = *f;
    } else if (type == "string" && v.is_string()) {
      s.values[key] = v.get<std::string>();
    } else {
      ++skipped;
    }
  }
  if (skipped > 0)
    log::error("Prefs: skipped " + std::to_string(skipped) + " damaged entries in " + s.path.string());
}

// The caller passes in an empty lock and keeps it for as long as it uses the returned reference,
// so the load, the lookup and any change happen as one step.
PrefsState& loaded_state(std::unique_lock<std::recursive_mutex>& lock) {
  auto& s = state();
  lock = std::unique_lock(s.mutex);
  if (!s.loaded) load(s);
  return s;
}

// A key stored with another type counts as absent: an int 5 asked for as a float gives the
// default, not 5.0.
template <class T>
T get_typed(std::string_view key, T default_value) {
  std::unique_lock<std::recursive_mutex> lock;
  auto& s = loaded_state(lock);
  auto it = s.values.find(key);
  if (it == s.values.end()) return default_value;
  if (const T* v = std::get_if<T>(&it->second)) return *v;
  return default_value;
}

void set_value(std::string_view key, Value value) {
  std::unique_lock<std::recursive_mutex> lock;
  auto& s = loaded_state(lock);
  auto it = s.values.find(key);
  if (it != s.values.end()) {
    // Storing an equal value again leaves the flag alone and so causes no write. Variants of
    // different types are never equal, so replacing int 1 with float 1 does count as a change.
    if (it->second == value) return;
    it->second = std::move(value);
  } else {
    s.values.emplace(std::string(key), std::move(value));
  }
  s.dirty = true;
}

}  // namespace

std::filesystem::path Prefs::file_path() { return Paths::persistent_data_path() / kFileName; }

int Prefs::get_int(std::string_view key, int default_value) { return get_typed<int>(key, default_value); }
float Prefs::get_float(std::string_view key, float default_value) { return get_typed<float>(key, default_value); }
std::string Prefs::get_string(std::string_view key, std::string_view default_value) {
  return get_typed<std::string>(key, std::string(default_value));
}

void Prefs::set_int(std::string_view key, int value) { set_value(key, value); }
void Prefs::set_float(std::string_view key, float value) { set_value(key, value); }
void Prefs::set_string(std::string_view key, std::string_view value) { set_value(key, std::string(value)); }

bool Prefs::has_key(std::string_view key) {
  std::unique_lock<std::recursive_mutex> lock;
  auto& s = loaded_state(lock);
  return s.values.find(key) != s.values.end();
}

void Prefs::delete_key(std::string_view key) {
  std::unique_lock<std::recursive_mutex> lock;
  auto& s = loaded_state(lock);
  auto it = s.values.find(key);
  if (it == s.values.end()) return;
  s.values.erase(it);
  s.dirty = true;
}

void Prefs::delete_all() {
  std::unique_lock<std::recursive_mutex> lock;
  auto& s = loaded_state(lock);
  if (s.values.empty()) return;
  s.values.clear();
  s.dirty = true;
}

bool Prefs::save() {
  std::unique_lock<std::recursive_mutex> lock;
  auto& s = loaded_state(lock);
  if (!s.dirty) return true;
  OrderedJson values = OrderedJson::object();
  for (const auto& [key, value] : s.values) {
    OrderedJson entry = OrderedJson::object();
    // The type is stored beside each value because a JSON number alone does not say whether it was
    // an int or a float. A float 0.5 becomes an object with type "float" and value 0.5.
    if (const int* i = std::get_if<int>(&value)) {
      entry["type"] = "int";
      entry["value"] = *i;
    } else if (const float* f = std::get_if<float>(&value)) {
      entry["type"] = "float";
      entry["value"] = float_json(*f);
    } else {
      entry["type"] = "string";
      entry["value"] = std::get<std::string>(value);
    }
    values[key] = std::move(entry);
  }
  OrderedJson doc = OrderedJson::object();
  doc["format"] = kFormat;
  doc["values"] = std::move(values);
  const std::string text = to_json_text(doc, 1);
  // write_file_atomic() needs an existing folder, and on a first run there may be none.
  if (!ensure_directory(s.path.parent_path())) {
    log::error("Prefs: could not create the folder of " + s.path.string() + " (" + file_system().last_error() + ")");
    return false;
  }
  FileResult r = write_file_atomic(s.path, text);
  if (!r) {
    log::error("Prefs: could not save " + s.path.string() + ": " + r.error);
    return false;
  }
  // Cleared only after the write succeeded, so a failed save can be tried again. The lock is held
  // throughout, so another thread cannot slip in a change that this line would mark as saved.
  s.dirty = false;
  return true;
}

void Prefs::flush_on_shutdown() {
  // Uses state() instead of loaded_state(), so a program that never touched its preferences does
  // not load them just to shut down.
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.loaded && s.dirty) save();
}

// Drops unsaved changes. The next access loads again, from whatever folder is set by then.
void Prefs::reset_for_tests() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.loaded = false;
  s.dirty = false;
  s.values.clear();
  s.path.clear();
}

}  // namespace engine
