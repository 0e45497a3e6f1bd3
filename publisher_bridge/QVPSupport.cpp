#include "publisher_bridge/QVPSupport.h"

#include <map>

#include "engine/storage/files.h"
#include "engine/storage/paths.h"
#include "engine/support/log.h"

namespace Wexmoor::QVPlugins {

void QVPLogger::Log(std::string_view, const engine::BoxedMap*) {}

namespace {
// The head of a message for a log line: a native message can be of any length.
std::string Excerpt(std::string_view text) {
  constexpr std::size_t kShown = 200;
  if (text.size() <= kShown) return std::string(text);
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole characters only
  return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}
}  // namespace

std::optional<engine::Json> JsonUtilityWrapper::FromJson(std::string_view json) {
  auto parsed = engine::parse_json(json);
  if (!parsed || !parsed->is_object()) {
    engine::log::error("JsonUtilityWrapper::FromJson: cannot read a record from \"" + Excerpt(json) + "\"");
    return std::nullopt;
  }
  return parsed;
}

namespace {
const engine::Json* field(const std::optional<engine::Json>& record, std::string_view name) {
  if (!record || !record->is_object()) return nullptr;
  auto it = record->find(name);
  return it == record->end() ? nullptr : &*it;
}
}  // namespace

bool JsonUtilityWrapper::Bool(const std::optional<engine::Json>& record, std::string_view name, bool fallback) {
  const engine::Json* f = field(record, name);
  return f && f->is_boolean() ? f->get<bool>() : fallback;
}

std::int64_t JsonUtilityWrapper::Int(const std::optional<engine::Json>& record, std::string_view name, std::int64_t fallback) {
  const engine::Json* f = field(record, name);
  if (f && f->is_number_integer()) {
    if (f->is_number_unsigned() && f->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return fallback;
    return f->get<std::int64_t>();
  }
  return fallback;
}

double JsonUtilityWrapper::Double(const std::optional<engine::Json>& record, std::string_view name, double fallback) {
  const engine::Json* f = field(record, name);
  return f && f->is_number() ? f->get<double>() : fallback;
}

std::string JsonUtilityWrapper::Text(const std::optional<engine::Json>& record, std::string_view name, std::string_view fallback) {
  const engine::Json* f = field(record, name);
  return f && f->is_string() ? f->get<std::string>() : std::string(fallback);
}

std::optional<std::vector<std::uint8_t>> QVPUtils::ReadDataFromStreamingAssets(std::string_view path) {
  auto base = engine::Paths::streaming_assets_path();
  auto full = engine::confine_path(base, path);
  if (!full) {
    engine::log::error("QVPUtils::ReadDataFromStreamingAssets: refusing the path \"" + std::string(path) +
                       "\": it leaves the streaming-assets folder");
    return std::nullopt;
  }
  if (!engine::file_exists(*full)) {
    engine::log::error("QVPUtils::ReadDataFromStreamingAssets: file not found: " + full->string());
    return std::nullopt;
  }
  auto bytes = engine::read_all_bytes(*full);
  if (!bytes) engine::log::error("QVPUtils::ReadDataFromStreamingAssets: cannot read " + full->string());
  return bytes;
}

std::optional<std::string> native_message_text(const engine::MethodArg& arg) {
  if (const auto* s = std::any_cast<std::string>(&arg)) return *s;
  if (const auto* c = std::any_cast<const char*>(&arg)) {
    if (*c) return std::string(*c);
  }
  return std::nullopt;
}

// ---- registry -----------------------------------------------------------------------------

void register_builtin_qvp_types();  // QVPTypes.cpp

namespace {
struct Registry {
  std::map<std::string, QVPTypeRegistry::ComponentAdder, std::less<>> components;
  std::map<std::string, std::map<std::string, QVPTypeRegistry::StaticMethod, std::less<>>, std::less<>> statics;
  bool builtins = false;
};
Registry& registry() {
  static Registry r;
  if (!r.builtins) {
    r.builtins = true;
    register_builtin_qvp_types();
  }
  return r;
}
}  // namespace

void QVPTypeRegistry::AddComponentType(std::string name, ComponentAdder adder) {
  registry().components[std::move(name)] = std::move(adder);
}

const QVPTypeRegistry::ComponentAdder* QVPTypeRegistry::FindComponentType(std::string_view name) {
  auto& r = registry();
  auto it = r.components.find(name);
  return it == r.components.end() ? nullptr : &it->second;
}

void QVPTypeRegistry::AddStaticMethod(std::string type, std::string method, StaticMethod fn) {
  registry().statics[std::move(type)][std::move(method)] = std::move(fn);
}

bool QVPTypeRegistry::HasType(std::string_view type) {
  auto& r = registry();
  return r.statics.find(type) != r.statics.end() || r.components.find(type) != r.components.end();
}

const QVPTypeRegistry::StaticMethod* QVPTypeRegistry::FindStaticMethod(std::string_view type, std::string_view method) {
  auto& r = registry();
  auto t = r.statics.find(type);
  if (t == r.statics.end()) return nullptr;
  auto m = t->second.find(method);
  return m == t->second.end() ? nullptr : &m->second;
}

void QVPTypeRegistry::RemoveType(std::string_view type) {
  auto& r = registry();
  if (auto t = r.statics.find(type); t != r.statics.end()) r.statics.erase(t);
  if (auto c = r.components.find(type); c != r.components.end()) r.components.erase(c);
}

void QVPTypeRegistry::RestoreBuiltinTypes() {
  auto& r = registry();
  r.components.clear();
  r.statics.clear();
  register_builtin_qvp_types();
}

}  // namespace Wexmoor::QVPlugins
