/*
 * Keeps one process-wide manager and forwards the facade's static calls to it. The manager exists
 * from first use, so a call made before Init reaches an unconfigured manager rather than a null
 * pointer. Init turns the ZARP text into a boxed map, configures the manager with it and relays
 * the manager's profile event to the facade's own event, which is the one hosts subscribe to.
 */
#include "session_state/session_state_plugin.h"

#include "engine/support/json.h"
#include "engine/support/log.h"

namespace Quillfen::GameServices::SessionState {

namespace {

struct PluginState {
  std::unique_ptr<Internal::Manager> manager = std::make_unique<Internal::Manager>();
  engine::Event<> onProfileUpdated;
  engine::Subscription relay;
  bool isInitialized = false;
};

// Allocated once and not deleted, so the manager and the event stay usable while other statics are
// destroyed at exit.
PluginState& state() {
  static PluginState* s = new PluginState();
  return *s;
}

// Recurses through arrays and objects; null and the kinds not listed become a null box.
engine::Boxed ToBoxed(const engine::Json& j) {
  switch (j.type()) {
    case engine::Json::value_t::boolean: return j.get<bool>();
    case engine::Json::value_t::number_integer: {
      // A signed value that fits 32 bits is boxed as int32, any other as int64: -5 becomes int32,
      // -3000000000 stays int64.
      const auto v = j.get<std::int64_t>();
      if (v >= INT32_MIN && v <= INT32_MAX) return static_cast<std::int32_t>(v);
      return v;
    }
    // Boxed as int64 even when small. The mask clears the top bit, so the result can't be
    // negative; values up to INT64_MAX are unchanged.
    case engine::Json::value_t::number_unsigned: return static_cast<std::int64_t>(j.get<std::uint64_t>() & INT64_MAX);
    case engine::Json::value_t::number_float: return j.get<double>();
    case engine::Json::value_t::string: return j.get<std::string>();
    case engine::Json::value_t::array: {
      engine::BoxedList list;
      for (const auto& item : j) list.push_back(ToBoxed(item));
      return list;
    }
    case engine::Json::value_t::object: {
      engine::BoxedMap map;
      for (const auto& [key, value] : j.items()) map.set(key, ToBoxed(value));
      return map;
    }
    default: return nullptr;
  }
}

// The ZARP file's members; anything but a JSON object reads as an empty map.
engine::BoxedMap ParseZarpFile(std::string_view zarpFile) {
  auto parsed = engine::parse_json(zarpFile);
  if (!parsed || !parsed->is_object()) return {};
  // The object check above means as_map() has a map to give; it is moved out before the temporary
  // box dies at the end of the statement.
  return std::move(*ToBoxed(*parsed).as_map());
}

}  // namespace

void SessionStatePlugin::Init(const SessionStateConfig* sessionStateConfig, const engine::BoxedMap* remoteConfig,
                              std::string_view zarpFile) {
  PluginState& s = state();
  if (s.isInitialized) {
    engine::log::warning("[SessionStatePlugin] Already initialized. Subsequent calls to Init will be ignored.");
    return;
  }
  engine::BoxedMap zarp;
  if (zarpFile.empty())
    engine::log::warning("[SessionStatePlugin] ZARP file not found");
  else
    zarp = ParseZarpFile(zarpFile);
  s.manager->Init(sessionStateConfig, remoteConfig, zarp);
  // Subscribed after the manager is configured, so an update raised during its Init is not passed
  // on.
  s.relay = s.manager->OnProfileUpdated.subscribe([] {
    PluginState& st = state();
    if (!st.onProfileUpdated.empty()) st.onProfileUpdated.raise();
  });
  // Set last: if the manager's Init throws, the flag stays false and Init can be called again.
  s.isInitialized = true;
}

// The reference ends with the manager, so don't keep it across ResetForTests.
Internal::Manager& SessionStatePlugin::GetManager() { return *state().manager; }
bool SessionStatePlugin::IsInitialized() { return state().isInitialized; }
engine::Event<>& SessionStatePlugin::OnProfileUpdated() { return state().onProfileUpdated; }

bool SessionStatePlugin::IsTriggerEnabled(std::string_view triggerKey) { return GetManager().IsTriggerEnabled(triggerKey); }
bool SessionStatePlugin::IsCloudSaveEnabled() { return GetManager().IsCloudSaveEnabled(); }
void SessionStatePlugin::SwitchProfile(std::string_view templateName) { GetManager().SetProfile(templateName); }
void SessionStatePlugin::SwitchProfile(std::shared_ptr<IProfile> profile) { GetManager().SetProfile(std::move(profile)); }
void SessionStatePlugin::SwitchDataSerializer(std::shared_ptr<IDataSerializer> dataSerializer) {
  GetManager().SetDataSerializer(std::move(dataSerializer));
}
void SessionStatePlugin::Clear() { GetManager().Clear(); }
engine::Task<std::optional<std::string>> SessionStatePlugin::GetFromCloudAsync(const std::string& triggerKey) {
  return GetManager().GetFromCloudAsync(triggerKey);
}
void SessionStatePlugin::ClearCachedCloudData() { GetManager().ClearCachedCloudData(); }
void SessionStatePlugin::EnableCloudSave(bool enabled) { GetManager().EnableCloudSave(enabled); }

void SessionStatePlugin::ResetForTests() {
  PluginState& s = state();
  // The relay is tied to the old manager's event, so it is dropped before the assignment below
  // destroys that manager. Host subscribers are cleared too and must subscribe again.
  s.relay.reset();
  s.manager = std::make_unique<Internal::Manager>();
  s.onProfileUpdated.clear();
  s.isInitialized = false;
}

}  // namespace Quillfen::GameServices::SessionState
