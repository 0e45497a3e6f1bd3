/*
 * Holds builders and type-erased values in two process-wide maps keyed by name, kept apart so that
 * one name may serve in both. Instantiating looks up a builder, runs it and, in the placed form,
 * then moves the result. Registering a name again replaces the earlier entry.
 */
#include "engine/core/resources.h"

#include <map>

#include "engine/core/engine.h"
#include "engine/support/log.h"

namespace engine {

namespace {
std::map<std::string, Resources::TemplateBuilder, std::less<>>& templates() {
  static std::map<std::string, Resources::TemplateBuilder, std::less<>> t;
  return t;
}
std::map<std::string, std::any, std::less<>>& assets() {
  static std::map<std::string, std::any, std::less<>> a;
  return a;
}
}  // namespace

void Resources::add_template(std::string name, TemplateBuilder builder) { templates()[std::move(name)] = std::move(builder); }

bool Resources::has_template(std::string_view name) { return templates().find(name) != templates().end(); }

Object* Resources::instantiate(std::string_view name, Object* parent) {
  auto it = templates().find(name);
  if (it == templates().end()) {
    log::error("The template '" + std::string(name) + "' does not exist");
    return nullptr;
  }
  // The copy keeps the running function alive even if the builder replaces or clears its own
  // entry.
  TemplateBuilder builder = it->second;
  return builder(parent);
}

Object* Resources::instantiate(std::string_view name, glm::vec3 position, glm::quat rotation, Object* parent) {
  Object* o = instantiate(name, parent);
  // A builder may return null. Position and rotation are applied in world space once it has run,
  // so they override what it set.
  if (o) {
    o->transform().set_position(position);
    o->transform().set_rotation(rotation);
  }
  return o;
}

void Resources::add_asset_any(std::string name, std::any asset) { assets()[std::move(name)] = std::move(asset); }

const std::any* Resources::find_asset(std::string_view name) {
  auto it = assets().find(name);
  return it == assets().end() ? nullptr : &it->second;
}

void Resources::remove_asset(std::string_view name) {
  auto it = assets().find(name);
  if (it != assets().end()) assets().erase(it);
}

void Resources::clear() {
  templates().clear();
  assets().clear();
}

}  // namespace engine
