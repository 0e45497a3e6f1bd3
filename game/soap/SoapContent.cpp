/*
 * Turns the JSON fields of a bar template into components. register_soap_content hands
 * ComponentFactory one maker per type name; a maker adds its component to the given object and
 * fills it through the small field readers, which fall back to a default or null when a value is
 * absent or has the wrong type. Object paths are resolved through the current BundleContext, so
 * makers that read them must run while a bundle is being built.
 */
#include "game/soap/SoapContent.h"

#include <string>

#include "engine/anim/animator_controller.h"
#include "engine/core/bundle.h"
#include "engine/render/renderer.h"
#include "engine/support/log.h"
#include "game/knife/Key.h"
#include "game/knife/Slicing.h"
#include "game/soap/Bone.h"
#include "game/soap/HandleCuttedSoap.h"
#include "game/soap/LayerChangeDetector.h"
#include "game/soap/LayerSwapper.h"
#include "game/soap/MeshCheck.h"
#include "game/soap/Peeling.h"
#include "game/soap/SoapCollider.h"

namespace {

using engine::Json;

// An object of the template being built, by its path from the template's root.
engine::Object* object_field(const Json& f, const char* key, const char* type, engine::Object* from = nullptr) {
  // A missing key counts as optional and returns null silently; a value that is not a path, or a
  // path that finds nothing, is logged as well.
  auto it = f.find(key);
  if (it == f.end()) return nullptr;
  const engine::BundleContext* ctx = engine::BundleContext::current();
  if (!it->is_string() || !ctx) {
    engine::log::error(std::string(type) + ": '" + key + "' is not a path");
    return nullptr;
  }
  engine::Object* o = ctx->find(it->get<std::string>(), from);
  if (!o) engine::log::error(std::string(type) + ": '" + key + "' names no object ('" + it->get<std::string>() + "')");
  return o;
}

float number_field(const Json& f, const char* key, float fallback) {
  auto it = f.find(key);
  return it != f.end() && it->is_number() ? it->get<float>() : fallback;
}

int int_field(const Json& f, const char* key, int fallback) {
  auto it = f.find(key);
  // A number written with a decimal point, such as 1.0, is not an integer to the JSON library and
  // yields the fallback, whereas number_field accepts both forms.
  return it != f.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

glm::vec3 vec3_field(const Json& f, const char* key, glm::vec3 fallback) {
  auto it = f.find(key);
  // All or nothing: a list of the wrong length or with one entry that is not a number gives the
  // whole fallback, never a mix of both.
  if (it == f.end() || !it->is_array() || it->size() != 3) return fallback;
  for (const Json& v : *it)
    if (!v.is_number()) return fallback;
  return {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
}

std::vector<engine::Ref<engine::Object>> object_list(const Json& f, const char* key, const char* type) {
  std::vector<engine::Ref<engine::Object>> out;
  auto it = f.find(key);
  if (it == f.end()) return out;
  if (!it->is_array()) {
    engine::log::error(std::string(type) + ": '" + key + "' is not a list");
    return out;
  }
  const engine::BundleContext* ctx = engine::BundleContext::current();
  for (const Json& p : *it) {
    engine::Object* o = ctx && p.is_string() ? ctx->find(p.get<std::string>()) : nullptr;
    if (!o) engine::log::error(std::string(type) + ": an entry of '" + key + "' names no object");
    // An entry that was not found is still added as null, so later entries keep their positions.
    // Peeling::start relies on the first one being the tip.
    out.emplace_back(o);
  }
  return out;
}

engine::Component* make_handle_cutted_soap(engine::Object& o, const Json& f) {
  // Makes sure the "SoapFace" controller is registered before the template's face animator is
  // built.
  ensure_soap_face_controller();
  auto* h = o.add_component<HandleCuttedSoap>();
  const char* t = "HandleCuttedSoap";
  h->obj_layer1 = object_field(f, "obj_layer1", t);
  h->obj_layer2 = object_field(f, "obj_layer2", t);
  h->obj_layer3 = object_field(f, "obj_layer3", t);
  h->obj_layer4 = object_field(f, "obj_layer4", t);
  h->obj_layer5 = object_field(f, "obj_layer5", t);
  h->obj_layer6 = object_field(f, "obj_layer6", t);
  h->plane1 = object_field(f, "plane1", t);
  h->plane2 = object_field(f, "plane2", t);
  h->plane3 = object_field(f, "plane3", t);
  h->plane4 = object_field(f, "plane4", t);
  h->plane5 = object_field(f, "plane5", t);
  h->plane6 = object_field(f, "plane6", t);
  h->soapBody = object_field(f, "soapBody", t);
  h->slice_layer = object_list(f, "slice_layer", t);
  h->target_rotx = number_field(f, "target_rotx", 0.0f);
  h->rot_speed = number_field(f, "rot_speed", 0.6f);
  // The face's animator is made after this component: it is looked up once the tree is built.
  h->set_face(object_field(f, "smiley_anim", t));
  if (auto it = f.find("finalSoapColor"); it != f.end() && it->is_string()) {
    h->finalSoapColor = engine::BundleContext::current()->material(it->get<std::string>());
    if (!h->finalSoapColor) engine::log::error("HandleCuttedSoap: no material '" + it->get<std::string>() + "'");
  }
  return h;
}

engine::Component* make_peeling(engine::Object& o, const Json& f) {
  // The component is added first so that its own initial values serve as fallbacks below; a key
  // left out of the template keeps the default from the class.
  auto* p = o.add_component<Peeling>();
  const char* t = "Peeling";
  p->bone_list = object_list(f, "bone_list", t);
  p->speed = number_field(f, "speed", p->speed);
  p->boxCollider_Center = vec3_field(f, "boxCollider_Center", p->boxCollider_Center);
  p->boxCollider_Size = vec3_field(f, "boxCollider_Size", p->boxCollider_Size);
  p->Random = number_field(f, "Random", p->Random);
  p->collider_value = number_field(f, "collider_value", p->collider_value);
  p->fluid_speed = number_field(f, "fluid_speed", p->fluid_speed);
  p->fluid_range = number_field(f, "fluid_range", p->fluid_range);
  p->fluid_type = int_field(f, "fluid_type", p->fluid_type);
  p->target_rotx = number_field(f, "target_rotx", p->target_rotx);
  p->target_roty = number_field(f, "target_roty", p->target_roty);
  p->target_rotz = number_field(f, "target_rotz", p->target_rotz);
  p->inverse = int_field(f, "inverse", p->inverse);
  p->soap_dir = int_field(f, "soap_dir", p->soap_dir);
  p->Plane = object_field(f, "Plane", t);
  p->rot_speed = number_field(f, "rot_speed", p->rot_speed);
  // Unlike the face above, this component is fetched right away, so HandleCuttedSoap must already
  // be on its object when the strip is made. The same holds for the audio source below.
  if (engine::Object* h = object_field(f, "handleCuttedSoap", t)) p->handleCuttedSoap = h->get_component<HandleCuttedSoap>();
  if (engine::Object* a = object_field(f, "peelingAudio", t)) p->peelingAudio = a->get_component<engine::AudioSource>();
  return p;
}

engine::Component* make_key(engine::Object& o, const Json& f) {
  auto* k = o.add_component<Key>();
  if (auto it = f.find("key_template"); it != f.end() && it->is_string()) k->key_template = it->get<std::string>();
  // Both paths start from the key's own object instead of the template's root, so copies of a key
  // can each find their own parts.
  k->obj = object_field(f, "obj", "Key", &o);
  k->particleEffect = object_field(f, "particleEffect", "Key", &o);
  return k;
}

// Makes a maker that ignores the JSON, so the component keeps its initial values until other code
// sets them, as Peeling::configure_segment does for Bone.
template <class T>
engine::ComponentFactory::Fn plain() {
  return [](engine::Object& o, const Json&) -> engine::Component* { return o.add_component<T>(); };
}

}  // namespace

void ensure_soap_face_controller() {
  // An existing controller is kept, which makes repeated calls harmless.
  if (engine::AnimatorController::load("SoapFace")) return;
  auto c = std::make_shared<engine::AnimatorController>("SoapFace");
  c->add_bool("smiley");
  c->add_state("Idle", 1.0f, true);
  c->add_state("Smile", 1.0f, true);
  // The boolean alone switches the face: true leads from Idle to Smile, false leads back. The
  // trailing 0 is a threshold that a boolean condition has no use for.
  c->add_transition("Idle", "Smile").conditions.push_back({"smiley", engine::ConditionMode::If, 0});
  c->add_transition("Smile", "Idle").conditions.push_back({"smiley", engine::ConditionMode::IfNot, 0});
  engine::AnimatorController::register_asset(c);
}

void register_soap_content() {
  using engine::ComponentFactory;
  ComponentFactory::add("HandleCuttedSoap", make_handle_cutted_soap);
  ComponentFactory::add("Peeling", make_peeling);
  ComponentFactory::add("Bone", plain<Bone>());
  ComponentFactory::add("LayerSwapper", plain<LayerSwapper>());
  ComponentFactory::add("LayerChangeDetector", plain<LayerChangeDetector>());
  ComponentFactory::add("SoapCollider", plain<SoapCollider>());
  ComponentFactory::add("MeshCheck", plain<MeshCheck>());
  // A maker already registered for "Key" stays in place; the one from this file is used only when
  // there is none.
  if (!ComponentFactory::has("Key")) ComponentFactory::add("Key", make_key);
  ensure_soap_face_controller();
}
