#include "stand_ins/native/native_settings.h"

#include "engine/storage/files.h"
#include "engine/support/log.h"

namespace stand_ins {

using engine::OrderedJson;

// Scans for an exact key and returns null when there is none. The pointer refers into
// remote_values, so a later set_remote_value that appends an entry may invalidate it.
const std::string* NativeSettings::remote_value(std::string_view key) const {
  for (const auto& [k, v] : remote_values)
    if (k == key) return &v;
  return nullptr;
}

// Overwrites the value in place when the key exists, which keeps its position and avoids a second
// entry; remote_value would return only the first of two equal keys.
void NativeSettings::set_remote_value(std::string key, std::string value) {
  for (auto& [k, v] : remote_values)
    if (k == key) {
      v = std::move(value);
      return;
    }
  remote_values.emplace_back(std::move(key), std::move(value));
}

// Sets both addresses together, so game services and the forced-update check use the same server.
// Other members of an existing section are kept.
void NativeSettings::point_at_game_server(const std::string& url) {
  OrderedJson& section = configurations["gameServices"];
  // The lookup yields null for a missing section, and a configuration may also be given as text;
  // either is replaced by an empty object so that members can be set on it.
  if (!section.is_object()) section = OrderedJson::object();
  section["gameServicesUrl"] = url;
  section["forceUpdateServiceUrl"] = url;
}

// Each value is itself JSON held as text, and it names a file from default_files. For example
// fileConfig_coupons leads to standin_coupons.json, so a file renamed here must be renamed there
// too.
std::vector<std::pair<std::string, std::string>> NativeSettings::default_remote_values() {
  return {{"fileConfig_coupons", R"({"coupons":"standin_coupons.json"})"},
          {"fileConfig_calendar_override", R"({"calendar":"standin_calendar.json"})"},
          {"fileConfig_cloud", R"({"sessionState.json":"standin_sessionState.json"})"}};
}

std::vector<std::pair<std::string, std::string>> NativeSettings::default_files() {
  return {{"standin_coupons.json", R"({"coupons":[]})"},
          {"standin_calendar.json", R"({"events":[]})"},
          {"standin_sessionState.json", R"({"enablePlayerData":false})"}};
}

OrderedJson NativeSettings::default_configurations() {
  OrderedJson sections = OrderedJson::object();
  sections["global"] = OrderedJson::object();
  OrderedJson game_services = OrderedJson::object();
  game_services["gameServicesUrl"] = "http://127.0.0.1:8470/";
  game_services["forceUpdateServiceUrl"] = "http://127.0.0.1:8470/";
  game_services["cognitoClientId"] = "frothwick-standin-client";
  game_services["cognitoUserPoolId"] = "frothwick-standin-pool";
  game_services["optInByDefault"] = false;
  sections["gameServices"] = game_services;
  sections["additionalConfig"] = OrderedJson::object();
  return sections;
}

namespace {

class Reader {
 public:
  explicit Reader(std::string_view origin) : origin_(origin) {}

  // Only logs. The read methods leave their output untouched after calling it, so the field keeps
  // whatever it held before, which during a timeline change is the current value.
  void wrong(std::string_view field, std::string_view expected) const {
    engine::log::warning("NativeStandIn: settings " + origin_ + ": '" + std::string(field) + "' is not " +
                         std::string(expected) + "; using the default");
  }

  // A missing key is silent and changes nothing; only a present value of the wrong type is
  // reported. The other read methods follow the same rule.
  void read_bool(const OrderedJson& obj, const char* key, bool& out, std::string_view path) const {
    auto it = obj.find(key);
    if (it == obj.end()) return;
    if (it->is_boolean()) out = it->get<bool>();
    else wrong(std::string(path) + key, "a boolean");
  }
  void read_int(const OrderedJson& obj, const char* key, int& out, std::string_view path) const {
    auto it = obj.find(key);
    if (it == obj.end()) return;
    // The range is tested in 64 bits before narrowing, so 2147483648 is refused instead of
    // wrapping. A number written as 3.0 is not an integer here and is refused too.
    if (it->is_number_integer() && it->get<std::int64_t>() >= INT32_MIN && it->get<std::int64_t>() <= INT32_MAX)
      out = static_cast<int>(it->get<std::int64_t>());
    else wrong(std::string(path) + key, "a 32-bit integer");
  }
  void read_text(const OrderedJson& obj, const char* key, std::string& out, std::string_view path) const {
    auto it = obj.find(key);
    if (it == obj.end()) return;
    if (it->is_string()) out = it->get<std::string>();
    else wrong(std::string(path) + key, "a text");
  }
  // Returns a pointer into obj, valid only while obj lives unchanged. Null means either absent or,
  // after a warning, not an object, so callers simply skip the section.
  const OrderedJson* section(const OrderedJson& obj, const char* key) const {
    auto it = obj.find(key);
    if (it == obj.end()) return nullptr;
    if (it->is_object()) return &*it;
    wrong(key, "an object");
    return nullptr;
  }
  // A bare number means frames, and fractions are cut off: 2.9 becomes 2 frames, while {"seconds":
  // 2.9} stays 2.9 seconds. Accepted amounts run from 0 up to but not including 1000000, which
  // also keeps the cast to int in range.
  void read_delay(const OrderedJson& obj, const char* key, NativeDelay& out, std::string_view path = "delays.") const {
    auto it = obj.find(key);
    if (it == obj.end()) return;
    const std::string name = std::string(path) + key;
    if (it->is_number()) {
      double frames = it->get<double>();
      if (frames >= 0 && frames < 1e6) {
        out = NativeDelay::frames(static_cast<int>(frames));
        return;
      }
    } else if (it->is_object() && it->size() == 1) {
      // The object must have exactly one member, so giving both frames and seconds is refused
      // rather than one being preferred.
      if (auto f = it->find("frames"); f != it->end() && f->is_number() && f->get<double>() >= 0 && f->get<double>() < 1e6) {
        out = NativeDelay::frames(static_cast<int>(f->get<double>()));
        return;
      }
      if (auto s = it->find("seconds"); s != it->end() && s->is_number() && s->get<double>() >= 0 && s->get<double>() < 1e6) {
        out = NativeDelay::seconds(s->get<double>());
        return;
      }
    }
    wrong(name, "a delay (frames, {\"frames\": n} or {\"seconds\": s}, not negative)");
  }

 private:
  std::string origin_;
};

}  // namespace

namespace {

// The members a timeline may change as well as the file may set.
void apply_members(const OrderedJson& root, NativeSettings& s, const Reader& r) {
  if (const OrderedJson* values = r.section(root, "remote_values")) {
    for (const auto& [key, value] : values->items()) {
      // A text is stored as it is, without quotes; anything else is stored as its JSON text, so
      // true becomes the four letters true.
      s.set_remote_value(key, value.is_string() ? value.get<std::string>() : engine::to_json_text(value));
      // Removing the key first keeps remote_object_keys free of duplicates and drops a key whose
      // new value is no longer an object.
      std::erase(s.remote_object_keys, key);
      if (value.is_object()) s.remote_object_keys.push_back(key);
    }
  }
  // File content may be written as text or directly as JSON, which is then turned into text.
  if (const OrderedJson* files = r.section(root, "files")) {
    for (const auto& [name, content] : files->items())
      s.files.emplace_back(name, content.is_string() ? content.get<std::string>() : engine::to_json_text(content));
  }
  r.read_bool(root, "fetch_succeeded", s.fetch_succeeded, "");
  r.read_bool(root, "remote_at_start", s.remote_at_start, "");
  r.read_text(root, "installation_id", s.installation_id, "");
  // Sections are replaced whole, not merged: a given gameServices object drops members it does not
  // repeat. Null removes the section.
  if (const OrderedJson* sections = r.section(root, "configurations")) {
    for (const auto& [name, body] : sections->items()) {
      if (body.is_object() || body.is_string()) s.configurations[name] = body;
      else if (body.is_null()) s.configurations.erase(name);
      else r.wrong("configurations." + name, "an object, a text or null");
    }
  }
  r.read_bool(root, "connected", s.connected, "");
  // Must come after the configurations, so that this address wins over one set in the gameServices
  // section of the same object.
  if (root.contains("game_server_url")) {
    if (root["game_server_url"].is_string()) s.point_at_game_server(root["game_server_url"].get<std::string>());
    else r.wrong("game_server_url", "a text");
  }
  r.read_bool(root, "remote_config_enabled", s.remote_config_enabled, "");
  r.read_int(root, "session_number", s.session_number, "");
  r.read_text(root, "package_info", s.package_info, "");
  r.read_bool(root, "back_key_consumed", s.back_key_consumed, "");
  // Null clears the consent text, whereas leaving the member out keeps the present one.
  if (auto it = root.find("consent"); it != root.end()) {
    if (it->is_null()) s.consent.reset();
    else if (it->is_string()) s.consent = it->get<std::string>();
    else r.wrong("consent", "a text or null");
  }
  r.read_bool(root, "popup_should_show", s.popup_should_show, "");
  if (const OrderedJson* o = r.section(root, "rewarded")) {
    r.read_bool(*o, "ready", s.rewarded.ready, "rewarded.");
    r.read_bool(*o, "refuse_show", s.rewarded.refuse_show, "rewarded.");
    r.read_bool(*o, "reward", s.rewarded.reward, "rewarded.");
  }
  if (const OrderedJson* o = r.section(root, "interstitial")) {
    r.read_bool(*o, "ready", s.interstitial.ready, "interstitial.");
    r.read_bool(*o, "refuse_show", s.interstitial.refuse_show, "interstitial.");
  }
  if (const OrderedJson* o = r.section(root, "banner")) {
    r.read_bool(*o, "refuse_show", s.banner.refuse_show, "banner.");
    r.read_int(*o, "height", s.banner.height, "banner.");
  }
  if (const OrderedJson* o = r.section(root, "promotion")) {
    r.read_bool(*o, "ready", s.promotion.ready, "promotion.");
    r.read_bool(*o, "refuse_show", s.promotion.refuse_show, "promotion.");
  }
  if (const OrderedJson* o = r.section(root, "native_campaign")) {
    r.read_bool(*o, "ready", s.native_campaign.ready, "native_campaign.");
    r.read_text(*o, "video_id", s.native_campaign.video_id, "native_campaign.");
    r.read_text(*o, "path", s.native_campaign.path, "native_campaign.");
    r.read_bool(*o, "local_file", s.native_campaign.local_file, "native_campaign.");
  }
  if (const OrderedJson* o = r.section(root, "delays")) {
    r.read_delay(*o, "start", s.delays.start);
    r.read_delay(*o, "shown", s.delays.shown);
    r.read_delay(*o, "closed", s.delays.closed);
    r.read_delay(*o, "popup_closed", s.delays.popup_closed);
  }
}

// Appends the valid entries in file order and skips a faulty one as a whole. An entry may carry
// both send and set; it is stored only after both have passed, so a bad set also discards a good
// send.
void read_timeline(const OrderedJson& root, NativeSettings& s, const Reader& r) {
  auto it = root.find("timeline");
  if (it == root.end()) return;
  if (!it->is_array()) return r.wrong("timeline", "an array");
  for (std::size_t i = 0; i < it->size(); ++i) {
    const OrderedJson& e = (*it)[i];
    const std::string name = "timeline[" + std::to_string(i) + "]";
    if (!e.is_object() || !e.contains("at") || (!e.contains("send") && !e.contains("set"))) {
      r.wrong(name, "an object with \"at\" and \"send\" or \"set\"");
      continue;
    }
    NativeTimelineEntry entry;
    OrderedJson at = OrderedJson::object();
    at["at"] = e["at"];
    // Negative seconds serve as a marker: read_delay never accepts a negative amount, so finding
    // it afterwards means that "at" was refused.
    entry.at = NativeDelay::seconds(-1);
    r.read_delay(at, "at", entry.at, "timeline.");
    if (entry.at.in_seconds && entry.at.amount < 0) continue;  // logged by read_delay
    if (auto send = e.find("send"); send != e.end()) {
      if (!send->is_string() || send->get<std::string>().empty()) {
        r.wrong(name + ".send", "a message name");
        continue;
      }
      entry.send = send->get<std::string>();
      // An arg is read only together with send, and one that is not text is passed on as JSON
      // text.
      if (auto arg = e.find("arg"); arg != e.end()) entry.arg = arg->is_string() ? arg->get<std::string>() : engine::to_json_text(*arg);
    }
    if (auto set = e.find("set"); set != e.end()) {
      // Only the shape and the two barred members are checked here. Wrong types inside set are
      // reported when the change is applied, not while the file is read.
      if (!set->is_object() || set->contains("platform") || set->contains("timeline")) {
        r.wrong(name + ".set", "an object of settings other than platform and timeline");
        continue;
      }
      entry.set = *set;
    }
    s.timeline.push_back(std::move(entry));
  }
}

}  // namespace

// Changes only the members present in changes and leaves the rest as they are. It does not read
// platform or timeline, and a value that is not an object is ignored without a log line.
void apply_native_settings(const OrderedJson& changes, NativeSettings& settings, std::string_view origin) {
  if (!changes.is_object()) return;
  apply_members(changes, settings, Reader(origin));
}

// Does not report failure to the caller: text that cannot be used is logged as an error and gives
// the default settings. origin serves only to name the source in log lines.
NativeSettings parse_native_settings(std::string_view text, std::string_view origin) {
  NativeSettings s;
  auto parsed = engine::parse_ordered_json(text);
  if (!parsed || !parsed->is_object()) {
    const char* why = engine::json_too_deep(text) ? " is nested deeper than 512 levels" : " is not a JSON object";
    engine::log::error("NativeStandIn: settings " + std::string(origin) + why + "; using the stand-in's defaults");
    return s;
  }
  const OrderedJson& root = *parsed;
  Reader r(origin);
  if (auto it = root.find("platform"); it != root.end()) {
    // An unknown platform is reported and leaves the desktop flag at its default.
    if (it->is_string() && (*it == "native" || *it == "desktop")) s.desktop = *it == "desktop";
    else r.wrong("platform", "\"native\" or \"desktop\"");
  }
  apply_members(root, s, r);
  read_timeline(root, s, r);
  return s;
}

// An empty path is a normal case and is logged as information, while a path that cannot be read is
// logged as an error; both give the default settings.
NativeSettings load_native_settings(const std::filesystem::path& path) {
  if (path.empty()) {
    engine::log::info("NativeStandIn: no settings file given; using the stand-in's defaults");
    return {};
  }
  auto text = engine::read_all_text(path);
  if (!text) {
    engine::log::error("NativeStandIn: settings file " + path.string() +
                       " is missing or unreadable; using the stand-in's defaults");
    return {};
  }
  return parse_native_settings(*text, path.string());
}

}  // namespace stand_ins
